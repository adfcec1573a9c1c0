/*
 * Forwards each call to the POSIX function of the same name and hands back its result with errno
 * untouched. The members are virtual, so a caller that takes a ContainerFileOps& can be given a
 * substitute.
 */
#include "storage/cloud/containerfileops.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pq::storage {

int ContainerFileOps::openat(int folderFd, const char* name, int flags, mode_t mode)
{
    // The leading :: matters: without it the member would call itself without end.
    return ::openat(folderFd, name, flags, mode);
}

int ContainerFileOps::mkdirat(int folderFd, const char* name, mode_t mode)
{
    return ::mkdirat(folderFd, name, mode);
}

ssize_t ContainerFileOps::write(int fd, const void* data, std::size_t size)
{
    return ::write(fd, data, size);
}

int ContainerFileOps::fsync(int fd)
{
    return ::fsync(fd);
}

int ContainerFileOps::close(int fd)
{
    return ::close(fd);
}

int ContainerFileOps::renameat(int folderFd, const char* from, const char* to)
{
    // One descriptor serves both names, so a rename stays within a single folder.
    return ::renameat(folderFd, from, folderFd, to);
}

int ContainerFileOps::unlinkat(int folderFd, const char* name)
{
    // Flags of 0 remove files only; a folder makes the call fail.
    return ::unlinkat(folderFd, name, 0);
}

int ContainerFileOps::flock(int fd, int operation)
{
    return ::flock(fd, operation);
}

ContainerFileOps& ContainerFileOps::system()
{
    static ContainerFileOps ops;
    return ops;
}

} // namespace pq::storage
