// The thin seam through which file writes, syncs, renames, copies and
// removals go, so that a test can make any step fail, or stop the work there
// as a crash would. Calls follow POSIX: -1 and errno on failure.
#pragma once

#include <cstddef>
#include <sys/types.h>

struct timespec;

namespace pq::platform {

class FileOps {
public:
    virtual ~FileOps() = default;

    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t read(int fd, void* data, std::size_t size);
    virtual ssize_t write(int fd, const void* data, std::size_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const char* from, const char* to);
    // A rename that fails with EEXIST rather than replace a file; EINVAL
    // (or ENOSYS) where the file system cannot promise that.
    virtual int renameNoReplace(const char* from, const char* to);
    virtual int link(const char* from, const char* to);
    virtual int unlink(const char* path);
    virtual int mkdir(const char* path, mode_t mode);
    virtual int futimens(int fd, const struct timespec times[2]);
    // ENOTSUP (or EOPNOTSUPP) where the file system keeps no extended
    // attributes.
    virtual int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags);

    // The real file system.
    static FileOps& system();
};

} // namespace pq::platform
