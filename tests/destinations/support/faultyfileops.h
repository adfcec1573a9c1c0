// A file-operations seam for fault tables: it counts every call and, at the
// chosen call, either fails it with EIO or "kills the process" there, after
// which every later call fails too, so nothing the code would still do
// (cleaning up included) reaches the disk. A write at the chosen call puts
// half its data into the file first, as a write cut short does.
#pragma once

#include <algorithm>
#include <cerrno>

#include "platform/core/fileops.h"

namespace pq::test {

class FaultyFileOps : public platform::FileOps {
public:
    enum class Mode { fail, die };

    // failAt 0: no call fails; the seam only counts.
    explicit FaultyFileOps(int failAt = 0, Mode mode = Mode::fail) : m_failAt(failAt), m_mode(mode) {}

    int calls() const { return m_calls; }
    bool died() const { return m_dead; }

    // File systems that cannot rename without replacing (some network and
    // FUSE file systems) answer EINVAL; the code must fall back.
    void refuseRenameNoReplace() { m_noRenameNoReplace = true; }

    int open(const char* path, int flags, mode_t mode) override
    {
        return trips() ? -1 : FileOps::open(path, flags, mode);
    }
    ssize_t read(int fd, void* data, std::size_t size) override
    {
        return trips() ? -1 : FileOps::read(fd, data, size);
    }
    ssize_t write(int fd, const void* data, std::size_t size) override
    {
        if (m_dead) {
            errno = EIO;
            return -1;
        }
        if (m_calls + 1 == m_failAt && size > 1)
            FileOps::write(fd, data, std::max<std::size_t>(1, size / 2));
        return trips() ? -1 : FileOps::write(fd, data, size);
    }
    int fsync(int fd) override { return trips() ? -1 : FileOps::fsync(fd); }
    int close(int fd) override
    {
        // A dead process leaks nothing: its descriptors close with it.
        if (trips()) {
            FileOps::close(fd);
            return -1;
        }
        return FileOps::close(fd);
    }
    int rename(const char* from, const char* to) override { return trips() ? -1 : FileOps::rename(from, to); }
    int renameNoReplace(const char* from, const char* to) override
    {
        if (trips())
            return -1;
        if (m_noRenameNoReplace) {
            errno = EINVAL;
            return -1;
        }
        return FileOps::renameNoReplace(from, to);
    }
    int link(const char* from, const char* to) override { return trips() ? -1 : FileOps::link(from, to); }
    int unlink(const char* path) override { return trips() ? -1 : FileOps::unlink(path); }
    int mkdir(const char* path, mode_t mode) override { return trips() ? -1 : FileOps::mkdir(path, mode); }
    int futimens(int fd, const struct timespec times[2]) override
    {
        return trips() ? -1 : FileOps::futimens(fd, times);
    }

private:
    // Counts the call; true when it must fail (errno is then EIO).
    bool trips()
    {
        ++m_calls;
        if (!m_dead && m_calls != m_failAt)
            return false;
        if (m_mode == Mode::die)
            m_dead = true;
        errno = EIO;
        return true;
    }

    int m_failAt;
    Mode m_mode;
    int m_calls = 0;
    bool m_dead = false;
    bool m_noRenameNoReplace = false;
};

} // namespace pq::test
