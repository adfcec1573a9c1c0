// Watches a folder and every folder below it with inotify, on a thread of
// its own, and calls a handler without arguments when something changed.
// start() watches the folder itself; the thread then finds and watches the
// folders below it before it waits for changes (isSetUp() from then on).
// Changes are gathered from the first one over the latency and answered by
// one call, so a copy of many files gives one or a few calls. New subfolders
// are watched as they appear; folders moved away stop being watched.
//
// Threads: start(), stop() and the destructor belong to the owner's thread;
// the handler runs on the watcher's thread, one call at a time, and must hop
// to the owner's thread itself before touching shared state. After stop()
// returns on the owner's thread, no handler call runs and every watch is
// removed. The handler may call stop() too: that only asks the watch to end
// after the handler returns, and the owner's next stop(), start() or the
// destructor joins the thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace pq::fswatch {

class RecursiveWatcher {
public:
    using Handler = std::function<void()>;
    // Whether a folder below the root is watched; the root always is.
    using FolderFilter = std::function<bool(const std::filesystem::path& folder)>;

    // The thread's name is cut to the 15 characters Linux keeps.
    explicit RecursiveWatcher(std::string threadName = "pq.fswatch");
    ~RecursiveWatcher();
    RecursiveWatcher(const RecursiveWatcher&) = delete;
    RecursiveWatcher& operator=(const RecursiveWatcher&) = delete;

    // Stops any earlier watch, then watches `root`. False when inotify cannot
    // be set up or the root is no folder that can be watched; nothing runs
    // then. Refused (false, the watch goes on) from inside the handler.
    bool start(const std::filesystem::path& root, std::chrono::milliseconds latency, Handler handler,
               FolderFilter filter = {});
    void stop();

    // False from the moment a stop was asked for.
    bool isRunning() const;
    // Running, and every folder below the root found at the start is
    // watched.
    bool isSetUp() const;
    // Folders watched now (0 once a stop was asked for).
    std::size_t watchCount() const;

private:
    struct State;

    std::string m_threadName;
    // Guards m_state and m_thread, which a handler's stop() reads on the
    // watcher's thread.
    mutable std::mutex m_mutex;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace pq::fswatch
