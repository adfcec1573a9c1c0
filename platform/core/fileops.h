// The thin seam through which file writes, syncs and renames go, so that a
// test can make any step fail, or stop the write there as a crash would.
// Calls follow POSIX: -1 and errno on failure.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace pq::platform {

class FileOps {
public:
    virtual ~FileOps() = default;

    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t write(int fd, const void* data, std::size_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);

    // The real file system.
    static FileOps& system();
};

} // namespace pq::platform
