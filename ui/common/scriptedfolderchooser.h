// The folder chooser of tests and in-memory worlds: it answers from a script
// instead of a dialog.
//
// Threads: main thread only.
#pragma once

#include <deque>
#include <optional>

#include <QString>
#include <QStringList>

#include "ui/common/folderchooser.h"

namespace pq::ui {

// Answers from a script instead of a dialog, and remembers what it was asked.
class ScriptedFolderChooser final : public FolderChooser {
    Q_OBJECT
    QML_ANONYMOUS

public:
    using FolderChooser::FolderChooser;

    // The answers in order; none means cancel. An empty script cancels.
    void enqueue(std::optional<QString> answer) { m_script.push_back(std::move(answer)); }
    const QStringList& titles() const { return m_titles; }
    const QStringList& acceptLabels() const { return m_acceptLabels; }

    QCoro::Task<std::optional<QString>> chooseFolder(QString title, QString startFolder, QString acceptLabel = {}) override;

private:
    std::deque<std::optional<QString>> m_script;
    QStringList m_titles;
    QStringList m_acceptLabels;
};

} // namespace pq::ui
