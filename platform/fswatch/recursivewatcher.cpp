#include "platform/fswatch/recursivewatcher.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pq::fswatch {

namespace fs = std::filesystem;

namespace {

// What counts as a change. IN_MODIFY is left out on purpose: it fires for
// every write of a file being copied, and IN_CLOSE_WRITE follows anyway.
constexpr std::uint32_t kChangeMask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO
                                      | IN_DELETE_SELF | IN_MOVE_SELF;

bool isSameOrBelow(const std::string& path, const std::string& folder)
{
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0
           && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The watch whose thread this is, so that stop() knows it is called from
// inside that watch's handler.
thread_local const void* t_runningState = nullptr;

} // namespace

struct RecursiveWatcher::State {
    int inotifyFd = -1;
    int wakeFd = -1;
    fs::path root;
    std::chrono::milliseconds latency{0};
    Handler handler;
    FolderFilter filter;
    std::string threadName;
    std::atomic<bool> stopRequested{false};
    // The folders below the root are watched (the thread walks them first).
    std::atomic<bool> setUp{false};

    // Guards folders, which watchCount() reads from the owner's thread.
    mutable std::mutex mutex;
    std::unordered_map<int, std::string> folders;

    ~State()
    {
        if (inotifyFd >= 0)
            ::close(inotifyFd);
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    // Watches the folder alone.
    bool watchFolder(const fs::path& folder, bool isRoot)
    {
        const std::uint32_t mask = kChangeMask | IN_ONLYDIR | (isRoot ? 0 : IN_DONT_FOLLOW);
        const int wd = ::inotify_add_watch(inotifyFd, folder.c_str(), mask);
        if (wd < 0)
            return false;
        const std::lock_guard lock(mutex);
        folders[wd] = folder.native();
        return true;
    }

    // Watches, through the filter, the folders below one already watched.
    // Each is watched before it is read, so a folder made meanwhile is
    // either read or told by an event. Links are never followed below the
    // root, so a link loop cannot trap the walk; a stop ends it.
    void watchBelow(const fs::path& folder)
    {
        for (const fs::path& child : subfolders(folder)) {
            if (stopRequested)
                return;
            if (filter && !filter(child))
                continue;
            if (watchFolder(child, false))
                watchBelow(child);
        }
    }

    void watchTree(const fs::path& folder, bool isRoot)
    {
        if (watchFolder(folder, isRoot))
            watchBelow(folder);
    }

    // The folders right below, links left out. Read with readdir's own
    // entry types: a folder of 50,000 photos made as many paths, and its
    // walk held the window for a tenth of a second.
    static std::vector<fs::path> subfolders(const fs::path& folder)
    {
        std::vector<fs::path> found;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            return found;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            bool isFolder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                // Some file systems do not tell the type here.
                struct stat info {};
                isFolder = ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
                           && S_ISDIR(info.st_mode);
            }
            if (isFolder)
                found.push_back(folder / name);
        }
        ::closedir(dir);
        return found;
    }

    void unwatchTree(const std::string& folder)
    {
        const std::lock_guard lock(mutex);
        for (auto it = folders.begin(); it != folders.end();) {
            if (isSameOrBelow(it->second, folder)) {
                ::inotify_rm_watch(inotifyFd, it->first);
                it = folders.erase(it);
            } else {
                ++it;
            }
        }
    }

    void unwatchAll()
    {
        const std::lock_guard lock(mutex);
        for (const auto& [wd, path] : folders)
            ::inotify_rm_watch(inotifyFd, wd);
        folders.clear();
    }

    std::optional<std::string> folderOf(int wd) const
    {
        const std::lock_guard lock(mutex);
        const auto it = folders.find(wd);
        if (it == folders.end())
            return std::nullopt;
        return it->second;
    }

    // Wakes the thread, which ends before any further handler call.
    void requestStop()
    {
        stopRequested = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
    }

    // Reads what is queued; true when any of it is a change.
    bool readEvents()
    {
        alignas(inotify_event) char buffer[16384];
        bool changed = false;
        for (;;) {
            const ssize_t length = ::read(inotifyFd, buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                changed = handle(*event) || changed;
            }
        }
        return changed;
    }

    bool handle(const inotify_event& event)
    {
        if (event.mask & IN_Q_OVERFLOW) {
            // Events were lost, new folders among them perhaps: watch the
            // whole tree again (watching a folder twice keeps one watch).
            watchTree(root, true);
            return true;
        }
        if (event.mask & IN_IGNORED) {
            // The folder is gone, or we removed the watch ourselves.
            const std::lock_guard lock(mutex);
            folders.erase(event.wd);
            return false;
        }
        if ((event.mask & IN_ISDIR) && event.len > 0) {
            if (const auto parent = folderOf(event.wd)) {
                const fs::path child = fs::path(*parent) / event.name;
                if (event.mask & IN_MOVED_FROM)
                    unwatchTree(child.native());
                if ((event.mask & (IN_CREATE | IN_MOVED_TO)) && (!filter || filter(child)))
                    watchTree(child, false);
            }
        }
        return true;
    }

    void run()
    {
        t_runningState = this;
        if (!threadName.empty())
            ::pthread_setname_np(::pthread_self(), threadName.substr(0, 15).c_str());
        // Here rather than in start(): reading a folder of a hundred
        // thousand photos to find its subfolders held the caller's thread
        // for a tenth of a second.
        watchBelow(root);
        setUp = true;
        using Clock = std::chrono::steady_clock;
        std::optional<Clock::time_point> due;
        for (;;) {
            int timeout = -1;
            if (due) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()).count();
                timeout = left > 0 ? int(left) : 0;
            }
            pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            const int ready = ::poll(fds, 2, timeout);
            if (ready < 0 && errno != EINTR)
                break;
            if (ready > 0 && fds[1].revents)
                break;
            if (ready > 0 && (fds[0].revents & POLLIN) && readEvents() && !due)
                due = Clock::now() + latency;
            if (ready > 0 && (fds[0].revents & (POLLERR | POLLNVAL)))
                break;
            if (stopRequested)
                break;
            if (due && Clock::now() >= *due) {
                due.reset();
                try {
                    if (handler)
                        handler();
                } catch (...) {
                    // A failing handler must not take the process down.
                }
            }
        }
        unwatchAll();
    }
};

RecursiveWatcher::RecursiveWatcher(std::string threadName)
    : m_threadName(std::move(threadName))
{
}

RecursiveWatcher::~RecursiveWatcher()
{
    stop();
    // Destroyed from inside its own handler: the thread cannot join itself
    // and ends by itself after the handler, holding its own state.
    const std::lock_guard lock(m_mutex);
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
}

bool RecursiveWatcher::start(const fs::path& root, std::chrono::milliseconds latency, Handler handler,
                             FolderFilter filter)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_state && t_runningState == m_state.get())
            return false;
    }
    stop();
    auto state = std::make_shared<State>();
    state->inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    state->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (state->inotifyFd < 0 || state->wakeFd < 0)
        return false;
    state->root = root;
    state->latency = latency;
    state->handler = std::move(handler);
    state->filter = std::move(filter);
    state->threadName = m_threadName;
    if (!state->watchFolder(root, true))
        return false;
    // The handle and the state are in place before the thread can call a
    // handler that stops it: such a stop waits for the lock.
    const std::lock_guard lock(m_mutex);
    m_state = state;
    m_thread = std::thread([state] { state->run(); });
    return true;
}

void RecursiveWatcher::stop()
{
    std::unique_lock lock(m_mutex);
    if (!m_state)
        return;
    m_state->requestStop();
    // From inside the handler of this watch only the request: the thread
    // cannot join itself, and the owner joins it.
    if (t_runningState == m_state.get())
        return;
    std::thread thread = std::move(m_thread);
    const std::shared_ptr<State> state = std::move(m_state);
    // Unlocked while joining: a handler running now may call stop() too.
    lock.unlock();
    if (thread.joinable())
        thread.join();
}

bool RecursiveWatcher::isRunning() const
{
    const std::lock_guard lock(m_mutex);
    return m_state && !m_state->stopRequested;
}

bool RecursiveWatcher::isSetUp() const
{
    const std::lock_guard lock(m_mutex);
    return m_state && !m_state->stopRequested && m_state->setUp;
}

std::size_t RecursiveWatcher::watchCount() const
{
    const std::lock_guard lock(m_mutex);
    if (!m_state || m_state->stopRequested)
        return 0;
    const std::lock_guard folderLock(m_state->mutex);
    return m_state->folders.size();
}

} // namespace pq::fswatch
