// The thin seam through which writes into the cloud container go: folders
// are walked with openat() so that no link inside the container is ever
// followed, and a test can make any step fail, or stop there as a crash
// would. Calls follow POSIX: -1 and errno on failure.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace pq::storage {

class ContainerFileOps {
public:
    virtual ~ContainerFileOps() = default;

    virtual int openat(int folderFd, const char* name, int flags, mode_t mode);
    virtual int mkdirat(int folderFd, const char* name, mode_t mode);
    virtual ssize_t write(int fd, const void* data, std::size_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int renameat(int folderFd, const char* from, const char* to);
    virtual int unlinkat(int folderFd, const char* name);
    virtual int flock(int fd, int operation);

    // The real file system.
    static ContainerFileOps& system();
};

} // namespace pq::storage
