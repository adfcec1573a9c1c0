/*
 * Each operation makes one system call and hands back its result with errno untouched, so short
 * reads, short writes and EINTR are left to the caller.
 */
#include "platform/core/fileops.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace pq::platform {

int FileOps::open(const char* path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}

ssize_t FileOps::read(int fd, void* data, std::size_t size)
{
    return ::read(fd, data, size);
}

ssize_t FileOps::write(int fd, const void* data, std::size_t size)
{
    return ::write(fd, data, size);
}

int FileOps::fsync(int fd)
{
    return ::fsync(fd);
}

int FileOps::close(int fd)
{
    return ::close(fd);
}

int FileOps::rename(const char* from, const char* to)
{
    return ::rename(from, to);
}

int FileOps::renameNoReplace(const char* from, const char* to)
{
    // AT_FDCWD resolves relative paths against the working directory, as rename() does. The
    // existence check and the rename are one atomic step, so no other process can create the
    // target in between.
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int FileOps::link(const char* from, const char* to)
{
    return ::link(from, to);
}

int FileOps::unlink(const char* path)
{
    return ::unlink(path);
}

int FileOps::mkdir(const char* path, mode_t mode)
{
    return ::mkdir(path, mode);
}

int FileOps::fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags)
{
    return ::fsetxattr(fd, name, value, size, flags);
}

int FileOps::futimens(int fd, const struct timespec times[2])
{
    return ::futimens(fd, times);
}

FileOps& FileOps::system()
{
    // Made on first use, which C++ makes thread-safe; it has no state for callers to share.
    static FileOps ops;
    return ops;
}

} // namespace pq::platform
