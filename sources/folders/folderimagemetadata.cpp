/*
 * Reads a photo's metadata from its file and remembers it, so that an unchanged file need not be
 * opened again. Both read() overloads end in readThrough(), which asks the memo with the file's
 * state, falls back to readFromFile(), and remembers the result if the file held still. The memo
 * keeps two maps under one lock, both keyed by file reference uri: the metadata, and the content a
 * photo's analysis was made of. Entries carry a `stored` flag through which the catalog fetches
 * what it lacks and confirms what it has written. The end of the file hashes contents and decodes
 * thumbnails.
 */
#include "sources/folders/folderimagemetadata.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QFile>

#include "kit/captureclock.h"
#include "platform/imageio/imagedecoder.h"
#include "platform/imageio/imageproperties.h"
#include "sources/contracts/filereference.h"

namespace pq::sources {

namespace {

std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The clock reading in whole seconds, taken in the capture zone: the same
// reading of a library photo shows the same time.
kit::Date clockTimeInCaptureZone(const imageio::CaptureDate& date)
{
    imageio::CaptureDate whole = date;
    whole.fraction = 0.0;
    return kit::captureclock::fromClockReading(whole.wallClockSecondsSince1970());
}

// What one stat tells of a file, as the walk names it (links not followed).
struct FileState {
    // Equality covers all four fields, so readThrough() takes a file as unchanged only if
    // identity, size and both times agree.
    std::string uri;
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedNanoseconds = 0;
    bool operator==(const FileState&) const = default;
};

// None when the stat fails and for anything but a regular file; a link is not followed and so
// counts as none.
std::optional<FileState> fileState(const QByteArray& path)
{
    struct statx info {};
    if (::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_BTIME, &info)
            != 0
        || !S_ISREG(info.stx_mode))
        return std::nullopt;
    FileIdentity identity;
    // Major number in the upper 32 bits, minor in the lower: 8 and 1 give 34359738369. The uri
    // made from this must equal the one made from the walk's FileFacts, or readThrough() would see
    // a changed file and remember nothing.
    identity.device = (static_cast<unsigned long long>(info.stx_dev_major) << 32) | info.stx_dev_minor;
    identity.inode = info.stx_ino;
    // Not every file system reports a birth time; the mask tells whether the field was filled.
    if (info.stx_mask & STATX_BTIME)
        identity.birthNanoseconds = info.stx_btime.tv_sec * 1'000'000'000LL + info.stx_btime.tv_nsec;
    return FileState{fileReferenceURI(identity), info.stx_size,
                     info.stx_mtime.tv_sec * 1'000'000'000LL + info.stx_mtime.tv_nsec,
                     info.stx_ctime.tv_sec * 1'000'000'000LL + info.stx_ctime.tv_nsec};
}

// The system clock, since the result is compared with file times, which count from the same epoch.
std::int64_t nowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::optional<FolderImageMetadata> readFromFile(const QString& filePath)
{
    imageio::ImageProperties properties;
    // A file that cannot be read as an image is an ordinary case in a folder, so the exception
    // ends here as none.
    try {
        properties = imageio::readImageProperties(nativePath(filePath));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (properties.width <= 0 || properties.height <= 0)
        return std::nullopt;

    FolderImageMetadata metadata;
    metadata.pixelSize = {double(properties.uprightWidth()), double(properties.uprightHeight())};
    if (properties.captureDate)
        metadata.captureDate = clockTimeInCaptureZone(*properties.captureDate);
    if (properties.gps)
        metadata.location = kit::GeoLocation{properties.gps->latitude, properties.gps->longitude, 0.0};
    if (properties.cameraModel)
        metadata.cameraModel = QString::fromStdString(*properties.cameraModel);
    if (properties.cameraMake)
        metadata.cameraMake = QString::fromStdString(*properties.cameraMake);
    return metadata;
}

} // namespace

namespace {

std::optional<FolderImageMetadata> readThrough(const QString& filePath, FolderMetadataMemo& memo,
                                               const QByteArray& native, std::int64_t readAt,
                                               const std::optional<FileState>& before);

} // namespace

std::optional<FolderImageMetadata> FolderImageMetadata::read(const QString& filePath, FolderMetadataMemo* memo)
{
    if (!memo)
        return readFromFile(filePath);
    const QByteArray native = QFile::encodeName(filePath);
    // Taken before the file is read. With a 2 s window, a file modified at 10 s and read from 11 s
    // to 14 s must count as fresh: 11 - 2 = 9 says so, while a clock taken at the end, 14 - 2 =
    // 12, would call it old.
    const std::int64_t readAt = nowNanoseconds();
    return readThrough(filePath, *memo, native, readAt, fileState(native));
}

std::optional<FolderImageMetadata> FolderImageMetadata::read(const QString& filePath, FolderMetadataMemo* memo,
                                                             const FileFacts& facts)
{
    if (!memo)
        return readFromFile(filePath);
    const std::int64_t readAt = nowNanoseconds();
    // Stays none if the facts name no regular file: the memo is then neither asked nor filled, and
    // the file is simply read.
    std::optional<FileState> before;
    if (facts.isRegularFile)
        before = FileState{fileReferenceURI(facts.identity), facts.size, facts.modifiedNanoseconds,
                           facts.changedNanoseconds};
    return readThrough(filePath, *memo, QFile::encodeName(filePath), readAt, before);
}

namespace {

std::optional<FolderImageMetadata> readThrough(const QString& filePath, FolderMetadataMemo& memo,
                                               const QByteArray& native, std::int64_t readAt,
                                               const std::optional<FileState>& before)
{
    // Remembered metadata is used only if the stat matches and the analysed content was not
    // replaced; otherwise the file is opened.
    if (before) {
        auto known = memo.lookup(before->uri, before->size, before->modifiedNanoseconds, before->changedNanoseconds);
        // The same size and time may hold another picture, written in place.
        if (known && !memo.isContentReplaced(before->uri, filePath, before->changedNanoseconds))
            return known;
    }
    std::optional<FolderImageMetadata> metadata = readFromFile(filePath);
    // Remembered only when the file stood still while it was read, and its
    // time is far enough from now that a change to come would move it: old,
    // or ahead of the clock (a camera's clock set wrong).
    const auto fresh = std::chrono::duration_cast<std::chrono::nanoseconds>(FolderMetadataMemo::freshWindow).count();
    // Both bounds are strict. For a read at 100 s, times of 97 s and 103 s are settled, while 98
    // s, 99 s and 102 s are not.
    const bool settled = before && (before->modifiedNanoseconds < readAt - fresh || before->modifiedNanoseconds > readAt + fresh);
    // The second stat must equal the first, or the metadata may mix two versions of the file. A
    // file that gave no metadata is not remembered and is opened again next time.
    if (metadata && settled && fileState(native) == before)
        memo.remember(before->uri,
                      KnownFolderFile{before->size, before->modifiedNanoseconds, *metadata, before->changedNanoseconds});
    return metadata;
}

} // namespace

// The serial tells loads apart: if load 2 begins before load 1 finishes, finishing load 1 adds its
// entries but lookups go on waiting for load 2.
std::uint64_t FolderMetadataMemo::beginLoad()
{
    const std::lock_guard lock(m_lock);
    m_loading = true;
    return ++m_loadSerial;
}

void FolderMetadataMemo::finishLoad(std::uint64_t load, Stored stored, StoredContents contents)
{
    {
        const std::lock_guard lock(m_lock);
        m_files.reserve(m_files.size() + stored.size());
        // try_emplace() leaves an existing entry as it is. What comes in counts as stored, because
        // the catalog is where it came from.
        for (auto& [uri, file] : stored)
            m_files.try_emplace(std::move(uri), Held{std::move(file), true});
        m_contents.reserve(m_contents.size() + contents.size());
        for (auto& [uri, content] : contents)
            m_contents.try_emplace(std::move(uri), HeldContent{std::move(content), true, std::nullopt});
        if (load == m_loadSerial)
            m_loading = false;
    }
    // Notified after the lock is released, so that woken lookups can take it at once.
    m_loaded.notify_all();
}

// The caller holds the lock, but the wait lets go of it, so iterators into the maps must be taken
// afterwards. On a timeout the caller goes on with what the memo has; m_loading stays set, and the
// next caller waits again until finishLoad() is called.
void FolderMetadataMemo::waitForLoad(std::unique_lock<std::mutex>& lock)
{
    if (m_loading)
        m_loaded.wait_for(lock, loadPatience, [this] { return !m_loading; });
}

std::optional<FolderImageMetadata> FolderMetadataMemo::lookup(const std::string& uri, std::uint64_t size,
                                                              std::int64_t modifiedNanoseconds,
                                                              std::optional<std::int64_t> changedNanoseconds)
{
    std::unique_lock lock(m_lock);
    waitForLoad(lock);
    const auto it = m_files.find(uri);
    if (it == m_files.end() || it->second.file.size != size || it->second.file.modifiedNanoseconds != modifiedNanoseconds)
        return std::nullopt;
    KnownFolderFile& file = it->second.file;
    // Change times are compared only if both sides have one; an entry with 0 matches by size and
    // modification time alone.
    if (changedNanoseconds && file.changedNanoseconds != 0 && file.changedNanoseconds != *changedNanoseconds)
        return std::nullopt;
    // An entry kept without one takes the change time the file has now.
    if (changedNanoseconds && file.changedNanoseconds == 0) {
        file.changedNanoseconds = *changedNanoseconds;
        // Unstored again, so that the catalog also gets the change time just taken over.
        it->second.stored = false;
    }
    return file.metadata;
}

void FolderMetadataMemo::remember(const std::string& uri, KnownFolderFile file)
{
    const std::lock_guard lock(m_lock);
    Held& held = m_files[uri];
    // An equal entry that is already stored keeps its flag, which spares the catalog a needless
    // write. For a new uri the entry just made has `stored` false, so it always gets past this
    // check.
    if (held.file == file && held.stored)
        return;
    held = Held{std::move(file), false};
}

// Gives a copy, to be handed back to markStored() once it is written. Does not wait for a load.
std::optional<KnownFolderFile> FolderMetadataMemo::unstoredEntry(const std::string& uri) const
{
    const std::lock_guard lock(m_lock);
    const auto it = m_files.find(uri);
    if (it == m_files.end() || it->second.stored)
        return std::nullopt;
    return it->second.file;
}

void FolderMetadataMemo::markStored(const std::string& uri, const KnownFolderFile& file)
{
    const std::lock_guard lock(m_lock);
    // The whole entry is compared: if remember() put in a newer one while the catalog was writing,
    // the flag stays false and unstoredEntry() offers the newer one.
    if (const auto it = m_files.find(uri); it != m_files.end() && it->second.file == file)
        it->second.stored = true;
}

void FolderMetadataMemo::forget(const std::string& uri)
{
    const std::lock_guard lock(m_lock);
    m_files.erase(uri);
    m_contents.erase(uri);
}

// Leaves a load under way alone: its finishLoad() still adds its entries afterwards.
void FolderMetadataMemo::clear()
{
    const std::lock_guard lock(m_lock);
    m_files.clear();
    m_contents.clear();
}

void FolderMetadataMemo::rememberContent(const std::string& uri, AnalysedContent content)
{
    const std::lock_guard lock(m_lock);
    // Starts without a replacedAt, since an earlier finding was about the old content.
    m_contents.insert_or_assign(uri, HeldContent{std::move(content), false, std::nullopt});
}

std::optional<AnalysedContent> FolderMetadataMemo::analysedContent(const std::string& uri)
{
    std::unique_lock lock(m_lock);
    waitForLoad(lock);
    const auto it = m_contents.find(uri);
    if (it == m_contents.end())
        return std::nullopt;
    return it->second.content;
}

bool FolderMetadataMemo::isContentReplaced(const std::string& uri, const QString& filePath)
{
    {
        std::unique_lock lock(m_lock);
        waitForLoad(lock);
        // Checked first, so that a photo never analysed costs no stat. The lock's scope ends
        // before the other overload is called, which locks the same non-recursive mutex.
        if (!m_contents.contains(uri))
            return false;
    }
    const auto facts = fileFacts(filePath);
    // Gone, or not a file: nothing can act on it there.
    if (!facts || !facts->isRegularFile)
        return false;
    return isContentReplaced(uri, filePath, facts->changedNanoseconds);
}

// Works in three steps: a check under the lock, the hash without it, then the result noted under
// the lock again. Hashing is needed only if the change time differs from the analysed one and from
// the one last found replaced.
bool FolderMetadataMemo::isContentReplaced(const std::string& uri, const QString& filePath,
                                           std::int64_t changedNanoseconds)
{
    std::optional<std::string> analysedHash;
    {
        std::unique_lock lock(m_lock);
        waitForLoad(lock);
        const auto it = m_contents.find(uri);
        if (it == m_contents.end() || it->second.content.changedNanoseconds == changedNanoseconds)
            return false;
        if (it->second.replacedAt == changedNanoseconds)
            return true;
        analysedHash = it->second.content.hash;
    }
    // Read without the lock: a large file takes a while.
    std::optional<AnalysedContent> now;
    // Without a kept hash there is nothing to compare, so the file is not read and counts as
    // replaced.
    if (analysedHash)
        now = currentContent(filePath);
    // A file that cannot be read, or was written during the read, has no hash and so counts as
    // replaced too.
    const bool same = now && now->hash && now->hash == analysedHash;

    const std::lock_guard lock(m_lock);
    // Looked up anew, since the map may have changed while the lock was free. If the entry is gone
    // or holds another hash, the answer still goes out but nothing is noted.
    const auto it = m_contents.find(uri);
    if (it == m_contents.end() || it->second.content.hash != analysedHash)
        return !same;
    if (same) {
        // Takes the change time that belongs to the hash just made, not the caller's. The next
        // question with that time ends at the first check, without hashing.
        it->second.content.changedNanoseconds = now->changedNanoseconds;
        it->second.stored = false;
        it->second.replacedAt.reset();
    } else if (!now || now->changedNanoseconds == changedNanoseconds) {
        // Noted only if the finding belongs to the time asked about. Asked for 100 while the file
        // is already at 120, nothing is kept, and the next question hashes again.
        it->second.replacedAt = changedNanoseconds;
    }
    return !same;
}

std::optional<AnalysedContent> FolderMetadataMemo::unstoredContent(const std::string& uri) const
{
    const std::lock_guard lock(m_lock);
    const auto it = m_contents.find(uri);
    if (it == m_contents.end() || it->second.stored)
        return std::nullopt;
    return it->second.content;
}

void FolderMetadataMemo::markContentStored(const std::string& uri, const AnalysedContent& content)
{
    const std::lock_guard lock(m_lock);
    // Compared as a whole, as in markStored(): if isContentReplaced() has moved the change time
    // since the copy was taken, the entry stays unstored.
    if (const auto it = m_contents.find(uri); it != m_contents.end() && it->second.content == content)
        it->second.stored = true;
}

// SHA-256 as 64 lowercase hex digits. An empty file has a hash too; none means that it could not
// be opened or read.
std::optional<std::string> fileContentHash(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return std::nullopt;
    return hash.result().toHex().toStdString();
}

std::optional<AnalysedContent> currentContent(const QString& filePath)
{
    const auto before = fileFacts(filePath);
    if (!before || !before->isRegularFile)
        return std::nullopt;
    // Hashed between two stats. If the change time moved or the file is gone by the second, the
    // hash is dropped, but the first change time is still returned.
    AnalysedContent content{before->changedNanoseconds, fileContentHash(filePath)};
    const auto after = fileFacts(filePath);
    if (!after || after->changedNanoseconds != before->changedNanoseconds)
        content.hash.reset();
    return content;
}

// The size is capped before the cast, because converting a double beyond the range of int is
// undefined. Fractions are cut off: 256.9 asks for 256.
std::optional<vision::Bitmap> folderThumbnail(const QString& filePath, double maxPixelSize)
{
    // NaN and anything below 1 ask for one pixel.
    const int size = maxPixelSize >= 1.0 ? int(std::min(maxPixelSize, double(std::numeric_limits<int>::max()))) : 1;
    try {
        return imageio::decodeImage(nativePath(filePath), size);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace pq::sources
