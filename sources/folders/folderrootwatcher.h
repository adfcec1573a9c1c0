// Watches one folder root and every folder below it, and calls a handler
// without arguments when files change there. Changes are gathered for 0.4 s
// from the first one, so a copy of many photos gives one call. The handler
// does not learn what changed: its owner reads the whole root again.
//
// Threads: start() and stop() are called on the main thread; the handler
// runs on the watcher's own thread ("pq.folder-watch"), one call at a time,
// and must hop to the main thread before it touches shared state. When
// stop() returns, no handler call runs any more and every watch is gone.
#pragma once

#include <chrono>
#include <functional>

#include <QString>

#include "platform/fswatch/recursivewatcher.h"

namespace pq::sources {

class FolderRootWatcher {
public:
    using Handler = std::function<void()>;

    static constexpr std::chrono::milliseconds latency{400};

    FolderRootWatcher();
    ~FolderRootWatcher();
    FolderRootWatcher(const FolderRootWatcher&) = delete;
    FolderRootWatcher& operator=(const FolderRootWatcher&) = delete;

    // Replaces any earlier watch. When the folder cannot be watched nothing
    // is reported: the handler is kept but never called.
    void start(const QString& folderPath, Handler onEvent);
    // Without a watch it does nothing (a handler left by a failed start
    // stays).
    void stop();

    bool isWatching() const;
    // Watching, with every folder below the root found at the start: those
    // are looked for on the watcher's own thread after start().
    bool isSetUp() const;
    // Folders under watch (0 when idle).
    std::size_t watchedFolderCount() const;

private:
    fswatch::RecursiveWatcher m_watcher;
    Handler m_onEvent;
};

} // namespace pq::sources
