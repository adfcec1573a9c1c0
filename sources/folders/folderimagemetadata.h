// What an image file in a folder tells about its photo, read from the file's
// metadata without decoding pixels: the upright pixel size, the capture
// date, the capture position and the camera model. Also the small decode of
// a folder photo for the thumbnail loader.
//
// A file is opened once for all of it. A file whose metadata was read before
// (in this run, or in an earlier one as the catalog remembers it) and whose
// size and modification time have not changed since is not opened at all:
// its metadata comes from the FolderMetadataMemo the walk is given (the one
// the session's catalog fills).
//
// State: none of its own (the capture zone is the kit calendar's); safe on
// any thread, also at the same time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QString>

#include "kit/date.h"
#include "sources/contracts/filereference.h"
#include "platform/vision/bitmap.h"

namespace pq::sources {

class FolderMetadataMemo;

struct FolderImageMetadata {
    // After the orientation is applied; both above zero.
    kit::PixelSize pixelSize;
    // The EXIF moment of capture (or, only when the file has none, of
    // digitising) read as a clock time in the capture zone
    // (kit/captureclock.h); any recorded offset is not applied.
    std::optional<kit::Date> captureDate;
    std::optional<kit::GeoLocation> location;
    // As written in the file.
    std::optional<QString> cameraModel;
    std::optional<QString> cameraMake;

    // None when the file cannot be read as an image or has no pixel size.
    // Through `memo` when given: a file it knows unchanged is not opened,
    // and what is read is remembered there.
    static std::optional<FolderImageMetadata> read(const QString& filePath, FolderMetadataMemo* memo = nullptr);
    // The same after the walk's own stat of the file (links not followed):
    // the memo is asked without a second one.
    static std::optional<FolderImageMetadata> read(const QString& filePath, FolderMetadataMemo* memo,
                                                   const FileFacts& facts);

    bool operator==(const FolderImageMetadata&) const = default;
};

// A file as it was when its metadata was read: its file reference uri, size
// and modification time, and what was read.
struct KnownFolderFile {
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    FolderImageMetadata metadata;

    bool operator==(const KnownFolderFile&) const = default;
};

// The metadata of the files read so far, by file reference uri, shared by
// the folder walks and the catalog it is handed to. A file read while its modification time was
// near the read's (within freshWindow either way) is not remembered: a later
// write in the same tick of the file system's clock could leave size and time
// as they were.
//
// The catalog loads what it stored at start-up: between beginLoad() and
// finishLoad() a lookup waits (at most loadPatience), so that the first walk
// uses what the catalog knows rather than opening every file.
class FolderMetadataMemo {
public:
    static constexpr std::chrono::seconds freshWindow{2};
    static constexpr std::chrono::seconds loadPatience{10};

    // Returns the load's number for finishLoad().
    std::uint64_t beginLoad();
    // Entries already in the memo stay (a read of this run is newer). Ends
    // the wait when no later load began; also to give up on a load (empty).
    // A list, not a map: the memo's own map is the only one made of a
    // library's files.
    using Stored = std::vector<std::pair<std::string, KnownFolderFile>>;
    void finishLoad(std::uint64_t load, Stored stored);

    // The metadata remembered for the uri when the file still has that size
    // and modification time.
    std::optional<FolderImageMetadata> lookup(const std::string& uri, std::uint64_t size,
                                              std::int64_t modifiedNanoseconds);
    void remember(const std::string& uri, KnownFolderFile file);
    // The entry of the uri that the catalog does not hold yet; none when
    // there is none or it is stored.
    std::optional<KnownFolderFile> unstoredEntry(const std::string& uri) const;
    // The catalog holds this entry now (unless a newer read replaced it).
    void markStored(const std::string& uri, const KnownFolderFile& file);
    void forget(const std::string& uri);
    void clear();

private:
    struct Held {
        KnownFolderFile file;
        bool stored = false;
    };
    void waitForLoad(std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_lock;
    std::condition_variable m_loaded;
    bool m_loading = false;
    std::uint64_t m_loadSerial = 0;
    std::unordered_map<std::string, Held> m_files;
};

// The photo upright, scaled so that its long side is at most the size
// (raised to 1 when below); none when it cannot be decoded.
std::optional<vision::Bitmap> folderThumbnail(const QString& filePath, double maxPixelSize);

} // namespace pq::sources
