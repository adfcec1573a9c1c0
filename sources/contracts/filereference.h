// The durable identity of an image file, which a folder asset carries as its
// uri: "fileref:<device>:<inode>[:<birth time in ns>]". It survives renames
// and moves of the file on its file system. The birth time (where the file
// system keeps one) tells a file from a later one that reuses a freed inode
// number, so a new photo never inherits an old photo's decisions.
//
// A reference is turned back into a readable path with the stored path as
// the guide: the path is taken when it still holds that very file, else the
// file is looked for by its identity in the path's folder (a rename), and
// then the stored path serves on its own (a copy on another machine, a
// backup put back).
//
// No state; safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "kit/date.h"

namespace pq::sources {

struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    std::optional<long long> birthNanoseconds;

    bool operator==(const FileIdentity&) const = default;
};

// What one stat of a listed file tells.
struct FileFacts {
    FileIdentity identity;
    bool isRegularFile = false;
    bool isDirectory = false;
    kit::Date modificationDate;
    // Exactly, for telling a file unchanged.
    std::int64_t modifiedNanoseconds = 0;
    // The status change time: moves with every write and every change of
    // name, owner or permissions, and cannot be set back by hand.
    std::int64_t changedNanoseconds = 0;
    std::uint64_t size = 0;
};

// Links are not followed. `directoryFd` is an open folder, or AT_FDCWD for
// a path.
std::optional<FileFacts> fileFactsAt(int directoryFd, const char* name);
std::optional<FileFacts> fileFacts(const QString& path);

std::string fileReferenceURI(const FileIdentity& identity);
// None when nothing is at the path.
std::optional<std::string> fileReferenceURI(const QString& filePath);
// None for text that is no file reference.
std::optional<FileIdentity> parseFileReferenceURI(std::string_view uri);

// A readable file for a stored reference (or plain file URL) and path: the
// first candidate that is a readable file, else the first that exists, else
// none.
std::optional<QString> resolveReadableFileURL(const std::string& uri, const QString& storedPath);

} // namespace pq::sources
