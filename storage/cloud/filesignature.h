// What identifies one version of a file on disk: device, inode, size and
// modification time. A sync client that replaces a file under the same name
// changes the inode; one that rewrites it in place changes size or time.
#pragma once

#include <cstdint>
#include <optional>

#include <QString>

namespace pq::storage {

struct FileSignature {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;

    friend bool operator==(const FileSignature&, const FileSignature&) = default;

    // The regular file at the path itself (a link is not followed); none for
    // anything else or nothing.
    static std::optional<FileSignature> ofPath(const QString& path);
    // The open file.
    static std::optional<FileSignature> ofDescriptor(int fd);
};

} // namespace pq::storage
