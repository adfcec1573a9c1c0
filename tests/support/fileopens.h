// The opens of the files of one folder, as the kernel reports them
// (inotify), for tests of how often a file is opened. Reads and closes are
// watched as well, so that two opens of one file in a row are not merged into
// one report.
#pragma once

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include <sys/inotify.h>
#include <unistd.h>

namespace pq::test {

class FileOpens {
public:
    explicit FileOpens(const std::filesystem::path& folder) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd < 0 || ::inotify_add_watch(m_fd, folder.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE_NOWRITE) < 0)
            throw std::runtime_error("no inotify watch on " + folder.string());
    }
    ~FileOpens() { ::close(m_fd); }
    FileOpens(const FileOpens&) = delete;
    FileOpens& operator=(const FileOpens&) = delete;

    // How often the file of that name was opened since the last call for it.
    int of(const std::string& name)
    {
        alignas(inotify_event) char buffer[1 << 16];
        for (;;) {
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_OPEN) && event->len > 0)
                    ++m_opens[event->name];
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        const int opens = m_opens[name];
        m_opens.erase(name);
        return opens;
    }

private:
    int m_fd = -1;
    std::map<std::string, int> m_opens;
};

} // namespace pq::test
