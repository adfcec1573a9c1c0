// What an image file in a folder tells about its photo, read from the file's
// metadata without decoding pixels: the upright pixel size, the capture
// date, the capture position and the camera model. Also the small decode of
// a folder photo for the thumbnail loader.
//
// A file is opened once for all of it. A file whose metadata was read before
// (in this run, or in an earlier one as the catalog remembers it) and whose
// size, modification time and change time have not changed since is not
// opened at all:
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

// A file as it was when its metadata was read: its file reference uri, size,
// modification time and change time, and what was read.
struct KnownFolderFile {
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    FolderImageMetadata metadata;
    // 0: not known (kept before change times were); the file is then taken
    // by its size and modification time, and the change time it has next is
    // kept.
    std::int64_t changedNanoseconds = 0;

    bool operator==(const KnownFolderFile&) const = default;
};

// What a photo's analysis was made of: its file's change time then and a
// hash of the file's bytes (none for an analysis made before hashes were
// kept).
struct AnalysedContent {
    std::int64_t changedNanoseconds = 0;
    std::optional<std::string> hash;

    bool operator==(const AnalysedContent&) const = default;
};

// The hash of a file's bytes, as AnalysedContent holds it; none when the
// file cannot be read.
std::optional<std::string> fileContentHash(const QString& filePath);
// The file's content as it is now: its change time and hash. A file written
// while it was read has no hash: what was read may be neither picture.
std::optional<AnalysedContent> currentContent(const QString& filePath);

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
    using StoredContents = std::vector<std::pair<std::string, AnalysedContent>>;
    void finishLoad(std::uint64_t load, Stored stored, StoredContents contents = {});

    // The metadata remembered for the uri when the file still has that size,
    // modification time and change time: a file written in place with its
    // time set back keeps the first two, never the last.
    std::optional<FolderImageMetadata> lookup(const std::string& uri, std::uint64_t size,
                                              std::int64_t modifiedNanoseconds,
                                              std::optional<std::int64_t> changedNanoseconds = std::nullopt);
    void remember(const std::string& uri, KnownFolderFile file);
    // The entry of the uri that the catalog does not hold yet; none when
    // there is none or it is stored.
    std::optional<KnownFolderFile> unstoredEntry(const std::string& uri) const;
    // The catalog holds this entry now (unless a newer read replaced it).
    void markStored(const std::string& uri, const KnownFolderFile& file);
    void forget(const std::string& uri);
    void clear();

    // A file rewritten in place may keep its uri, size and modification time
    // (a copy tool that sets the time back): only its change time tells.
    // What the photo's analysis was made of; an older entry is replaced.
    void rememberContent(const std::string& uri, AnalysedContent content);
    // Waits for the catalog's load.
    std::optional<AnalysedContent> analysedContent(const std::string& uri);
    // Whether the file at the path no longer holds what the photo's analysis
    // was made of: its change time moved since, and its bytes differ or
    // cannot be compared (no hash was kept, or the file cannot be read). A
    // change of permissions or owner alone moves the change time but not
    // the bytes: the analysis stands, and the memo holds the new change time
    // until it is stored. False for a photo without an analysed content,
    // and when no file is at the path. Waits for the catalog's load.
    bool isContentReplaced(const std::string& uri, const QString& filePath);
    // The same, with the change time of the walk's own stat.
    bool isContentReplaced(const std::string& uri, const QString& filePath, std::int64_t changedNanoseconds);
    // The analysed content of the uri that the catalog does not hold yet.
    std::optional<AnalysedContent> unstoredContent(const std::string& uri) const;
    void markContentStored(const std::string& uri, const AnalysedContent& content);

private:
    struct Held {
        KnownFolderFile file;
        bool stored = false;
    };
    struct HeldContent {
        AnalysedContent content;
        bool stored = false;
        // The change time at which the file was last found replaced: asked
        // again at that time, it is not hashed again.
        std::optional<std::int64_t> replacedAt;
    };
    void waitForLoad(std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_lock;
    std::condition_variable m_loaded;
    bool m_loading = false;
    std::uint64_t m_loadSerial = 0;
    std::unordered_map<std::string, Held> m_files;
    std::unordered_map<std::string, HeldContent> m_contents;
};

// The photo upright, scaled so that its long side is at most the size
// (raised to 1 when below); none when it cannot be decoded.
std::optional<vision::Bitmap> folderThumbnail(const QString& filePath, double maxPixelSize);

} // namespace pq::sources
