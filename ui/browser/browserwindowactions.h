// The model operations the browser window starts without waiting for them,
// as values so that tests can watch them; their defaults (forModel) run
// the model's own.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace pq::ui::browser {

class LibraryBrowserModel;

// Each empty action does nothing.
struct BrowserWindowActions {
    // The start-up refresh of the sources' access and outlines.
    std::function<QCoro::Task<>(std::shared_ptr<LibraryBrowserModel>)> refreshSources;
    // Browse the scope of the sidebar node (nothing when no outline holds it).
    std::function<QCoro::Task<>(std::shared_ptr<LibraryBrowserModel>, QString nodeId)> selectNode;
    // Add the chosen folders in order; refusals are reported in one alert.
    std::function<QCoro::Task<>(std::shared_ptr<LibraryBrowserModel>, QStringList folders)> addFolders;
    // Remove the folder root with that id.
    std::function<QCoro::Task<>(std::shared_ptr<LibraryBrowserModel>, QString rootId)> removeFolder;

    // The model's own operations.
    static BrowserWindowActions forModel();
};

} // namespace pq::ui::browser
