/*
 * Turns a stat result into a comparable signature, taken either from a path or from an open
 * descriptor. Both ways yield a value for regular files only.
 */
#include "storage/cloud/filesignature.h"

#include <sys/stat.h>

#include <QFile>

namespace pq::storage {

namespace {

FileSignature fromStat(const struct stat& info)
{
    FileSignature s;
    s.device = static_cast<std::uint64_t>(info.st_dev);
    s.inode = static_cast<std::uint64_t>(info.st_ino);
    s.size = static_cast<std::int64_t>(info.st_size);
    // Whole seconds are scaled before the fraction is added: 2 s and 5 ns give 2'000'000'005.
    s.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return s;
}

} // namespace

std::optional<FileSignature> FileSignature::ofPath(const QString& path)
{
    struct stat info {};
    // lstat describes a link itself, so a link fails the S_ISREG test.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return fromStat(info);
}

std::optional<FileSignature> FileSignature::ofDescriptor(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return fromStat(info);
}

} // namespace pq::storage
