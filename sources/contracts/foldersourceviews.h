// The modal views the folder source needs; the window supplies them. Both
// answer asynchronously so a QML dialog can stay open while the event loop
// runs. Neither task may throw.
#pragma once

#include <functional>

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace pq::sources {

struct LocalFolderSourceViews {
    // A folder chooser with multiple selection: prompt, message, start folder
    // -> the chosen folders, empty when cancelled.
    std::function<QCoro::Task<QStringList>(QString prompt, QString message, QString startFolder)> chooseFolders;
    // A warning alert with one "OK": title, message; finishes when dismissed.
    std::function<QCoro::Task<>(QString title, QString message)> showInfoAlert;
};

} // namespace pq::sources
