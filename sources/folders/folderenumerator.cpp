/*
 * Builds the tree of scan nodes for a folder root, going from directory to directory through open
 * descriptors. scanFolderTree() opens the root and puts the caller's budget, the spare threads and
 * the memo into one WalkShared; walk() then lists, sorts and visits each folder, calling itself
 * for the subfolders, and makeAsset() turns an image file's metadata into an asset. Subfolder
 * walks may run on pool threads, so each writes into a slot of its own, and the parent joins them
 * all before it reads a slot. makeFolderAsset() makes the asset of a single file without a walk.
 */
#include "sources/folders/folderenumerator.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QThread>
#include <QUrl>

#include "platform/core/executors.h"
#include "platform/core/forkedwork.h"
#include "platform/imageio/contenttype.h"
#include "sources/contracts/filereference.h"
#include "sources/folders/folderimagemetadata.h"
#include "sources/folders/folderrootpolicyerror.h"
#include "sources/folders/folderwalkrules.h"

namespace pq::sources {

namespace {

// One collator per thread (a collator is not shared across threads). The C
// locale's collation compares code points only; natural order needs a real
// one, so English stands in for it.
const QCollator& naturalOrder()
{
    // Built at a thread's first use and kept until the thread ends, so a default locale set later
    // does not reach a thread that already has its collator.
    thread_local const QCollator collator = [] {
        QLocale locale;
        if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator made(locale);
        made.setNumericMode(true);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator;
}

// The raw bytes go to the system calls, the decoded name to collation, paths and titles; decoding
// need not be reversible, so one cannot stand in for the other.
struct Entry {
    QByteArray nativeName;
    QString name;
    unsigned char type = DT_UNKNOWN;
};

// Stable natural order; the byte order first makes ties come out the same
// whatever order the file system lists them in.
void sortEntries(std::vector<Entry>& entries)
{
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.nativeName < b.nativeName; });
    const QCollator& collator = naturalOrder();
    // Each name is turned into a sort key once, rather than collated anew in every comparison. The
    // index leads from a key back to its entry, and since it occurs once, the entry can be moved
    // out below.
    std::vector<std::pair<QCollatorSortKey, std::size_t>> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        keys.emplace_back(collator.sortKey(entries[i].name), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    for (const auto& [key, index] : keys)
        sorted.push_back(std::move(entries[index]));
    entries = std::move(sorted);
}

// Owns the descriptor through the DIR stream: closedir() closes both. Not copyable, since two
// owners would close the same stream twice.
class Directory {
public:
    // Takes the descriptor; -1 gives an empty listing.
    explicit Directory(int fd)
        : m_dir(fd >= 0 ? ::fdopendir(fd) : nullptr)
    {
        // A failed fdopendir() does not take the descriptor over, so it is closed here or it would
        // leak.
        if (fd >= 0 && !m_dir)
            ::close(fd);
    }
    ~Directory()
    {
        if (m_dir)
            ::closedir(m_dir);
    }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    // Borrowed, for calls relative to this folder; valid only while the Directory lives.
    int fd() const { return m_dir ? ::dirfd(m_dir) : -1; }

    // The visible entries; hidden ones are not listed at all.
    std::vector<Entry> list()
    {
        std::vector<Entry> entries;
        if (!m_dir)
            return entries;
        while (const dirent* entry = ::readdir(m_dir)) {
            // This also drops "." and "..", without which the walk would enter the same folder
            // again and climb to its parent.
            if (entry->d_name[0] == '.')
                continue;
            // Copied, because the next readdir() may overwrite the entry.
            QByteArray native(entry->d_name);
            QString name = QFile::decodeName(native);
            entries.push_back({std::move(native), std::move(name), entry->d_type});
        }
        return entries;
    }

private:
    DIR* m_dir;
};

// Opens relative to the parent's descriptor. O_NOFOLLOW and O_DIRECTORY make the open fail if the
// entry has become a link or a file since it was listed; the -1 then reads as an empty Directory.
int openFolder(int parentFd, const char* name)
{
    return ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// What the walks of one root share: the budget, and how many more threads
// may walk subfolders beside the ones walking now.
struct WalkShared {
    std::atomic<int> budget;
    std::atomic<int> spareThreads;
    FolderMetadataMemo* memo = nullptr;
};

// fetch_sub() gives the value before the subtraction, so the unit that takes the budget from 1 to
// 0 is still granted and the next one throws. A folder with two entries needs a budget of 3: one
// for itself, two for the entries.
void spend(WalkShared& shared)
{
    if (shared.budget.fetch_sub(1, std::memory_order_relaxed) - 1 < 0)
        throw FolderRootPolicyException(FolderRootPolicyError::tooLarge);
}

// Takes one thread only while the count is above zero. A failed exchange reloads `spare`, so two
// walks cannot both take the last one. Whoever gets true owes the count one back, which
// joinSubfolders pays.
bool takeSpareThread(WalkShared& shared)
{
    int spare = shared.spareThreads.load(std::memory_order_relaxed);
    while (spare > 0) {
        if (shared.spareThreads.compare_exchange_weak(spare, spare - 1, std::memory_order_relaxed))
            return true;
    }
    return false;
}

// `facts`: the walk's stat of the file, none when it made none.
FolderAssetRef makeAsset(const QString& filePath, const QString& fileName, const QString& rootId,
                         const QString& relativePath, std::optional<kit::Date> modificationDate,
                         const std::optional<FileFacts>& facts, FolderMetadataMemo* memo)
{
    const auto metadata =
        facts ? FolderImageMetadata::read(filePath, memo, *facts) : FolderImageMetadata::read(filePath, memo);
    if (!metadata)
        return nullptr;
    FolderDedupAsset::Fields fields;
    fields.rootId = rootId;
    fields.sourceFilePath = filePath;
    // The walk's stat already holds the identity, which saves another look at the file. Without it
    // the path is asked, and if that gives no reference the plain file URL serves as the uri.
    if (facts)
        fields.fileReferenceURI = fileReferenceURI(facts->identity);
    else if (auto uri = fileReferenceURI(filePath))
        fields.fileReferenceURI = std::move(*uri);
    else
        fields.fileReferenceURI = QUrl::fromLocalFile(filePath).toString(QUrl::FullyEncoded).toStdString();
    fields.relativePath = relativePath;
    fields.fileName = fileName;
    fields.capturedDate = metadata->captureDate.value_or(modificationDate.value_or(kit::Date::epoch()));
    fields.pixelSize = metadata->pixelSize;
    fields.gps = metadata->location;
    fields.camera = metadata->cameraModel;
    fields.cameraMake = metadata->cameraMake;
    if (facts)
        fields.changedNanoseconds = facts->changedNanoseconds;
    return FolderDedupAsset::make(std::move(fields));
}

// Takes over `folderFd`, also when it throws. A descriptor of -1 gives a node without assets.
FolderScanNode walk(int folderFd, const QString& folderPath, const QString& rootId, const QString& relativePath,
                    const QString& title, WalkShared& shared)
{
    Directory directory(folderFd);
    // Spent only after the Directory owns the descriptor, so that running out here still closes
    // it.
    spend(shared);
    std::vector<Entry> entries = directory.list();
    sortEntries(entries);

    FolderScanNode node;
    node.relativePath = relativePath;
    node.title = title;
    // Subfolders are forked onto the pool while spare threads are left (a
    // library's years at once), else walked here; their nodes are taken in
    // listing order whichever ends first.
    struct Subfolder {
        // After the child's walk exactly one of node and failure is set; `walking` is set only for
        // a forked walk not yet joined.
        std::optional<FolderScanNode> node;
        std::exception_ptr failure;
        std::unique_ptr<platform::ForkedWork> walking;
    };
    // Held by pointer: the vector may grow while forked walks write into their slots, and the
    // slots must not move.
    std::vector<std::unique_ptr<Subfolder>> subfolders;
    // Can be called twice: a joined walk is reset and skipped the next time. The thread goes back
    // to the count at the join, not when the child's walk ends.
    const auto joinSubfolders = [&subfolders, &shared] {
        for (const auto& subfolder : subfolders) {
            if (subfolder->walking) {
                subfolder->walking->join();
                subfolder->walking.reset();
                shared.spareThreads.fetch_add(1, std::memory_order_relaxed);
            }
        }
    };
    // Joins when an exception leaves the loop below. Declared after `subfolders`, it is destroyed
    // first, so no forked walk is left writing into a freed slot or using `shared` after its end.
    struct Joiner {
        const std::function<void()> join;
        ~Joiner() { join(); }
    } joiner{joinSubfolders};
    for (const Entry& entry : entries) {
        // Spent before the type is looked at, so links and files that are no images count too.
        spend(shared);
        unsigned char type = entry.type;
        if (type == DT_UNKNOWN) {
            // Some file systems leave the type out of the listing.
            struct stat info {};
            if (::fstatat(directory.fd(), entry.nativeName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            // Whatever is neither folder nor regular file becomes DT_LNK, a type that no branch
            // below takes.
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_LNK;
        }
        // The root may come with an empty path, and its children must not start with a slash:
        // "2019", then "2019/May".
        const QString childPath = relativePath.isEmpty() ? entry.name : relativePath + u'/' + entry.name;
        const bool representable = isRepresentableName(entry.nativeName);
        if (type == DT_DIR) {
            if (!isWalkedFolderName(entry.name))
                continue;
            // The folder is not entered and counts as one name, however much it holds.
            if (!representable) {
                ++node.unrepresentableNames;
                continue;
            }
            const int childFd = openFolder(directory.fd(), entry.nativeName.constData());
            auto subfolder = std::make_unique<Subfolder>();
            Subfolder& slot = *subfolder;
            subfolders.push_back(std::move(subfolder));
            // The slot is captured by reference, the strings by value: a forked walk may still run
            // when the loop has moved on to the next entry.
            const auto walkChild = [&slot, &shared, childFd, childFolder = folderPath + u'/' + entry.name, rootId,
                                    childPath, name = entry.name] {
                // An exception must not escape on a pool thread. The walk made here stores its own
                // as well, so both kinds are handled alike after the join.
                try {
                    slot.node = walk(childFd, childFolder, rootId, childPath, name, shared);
                } catch (...) {
                    slot.failure = std::current_exception();
                }
            };
            if (takeSpareThread(shared)) {
                slot.walking = std::make_unique<platform::ForkedWork>(
                    platform::workerPool(platform::TaskPriority::userInitiated), 1,
                    [walkChild](std::size_t) { walkChild(); });
            } else {
                walkChild();
            }
            continue;
        }
        // The name is checked before the stat below, so files of other kinds cost no further
        // system call.
        if (type != DT_REG || contentKindOfName(entry.name) != FolderEntryValues::ContentKind::image)
            continue;
        if (!representable) {
            ++node.unrepresentableNames;
            continue;
        }
        // Looked up again by descriptor: a file that has vanished or changed its type since the
        // listing is dropped without being counted.
        const auto facts = fileFactsAt(directory.fd(), entry.nativeName.constData());
        if (!facts || !facts->isRegularFile)
            continue;
        if (auto asset = makeAsset(folderPath + u'/' + entry.name, entry.name, rootId, childPath,
                                   facts->modificationDate, facts, shared.memo))
            node.assets.push_back(std::move(asset));
        else
            ++node.unreadableFiles;
    }
    // Must come before the slots are read. The Joiner then finds nothing left to join.
    joinSubfolders();
    // All failures are looked for before any node is used, since a failed slot has no node. With
    // several, the first in listing order is thrown.
    for (const auto& subfolder : subfolders) {
        if (subfolder->failure)
            std::rethrow_exception(subfolder->failure);
    }
    for (const auto& subfolder : subfolders) {
        FolderScanNode& child = *subfolder->node;
        if (assetCount(child) > 0) {
            node.children.push_back(std::move(child));
        } else {
            // A child without assets is dropped, but its counts move up to this node. If it left
            // out 5 files, 2 of them for their names, this node gains 2 unrepresentable names and
            // 3 unreadable files.
            node.unrepresentableNames += unrepresentableNameCount(child);
            node.unreadableFiles += leftOutFileCount(child) - unrepresentableNameCount(child);
        }
    }
    return node;
}

// Pool threads that may walk subfolders beside the one the walk was called
// on.
int spareWalkThreads()
{
    // One core gives 0, so everything is walked on the calling thread; four give 3, and so do
    // sixteen.
    return std::clamp(QThread::idealThreadCount() - 1, 0, 3);
}

// Works on the text of the path alone: it is made absolute and "." and ".." are folded, but links
// are not resolved.
QString standardized(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

FolderEntryValues::ContentKind contentKindOfName(const QString& name)
{
    // Only the last dot counts: "a.b.jpg" gives "jpg". A name without a dot, one that starts with
    // its only dot (".jpg") and one that ends in a dot ("photo.") are other files.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return FolderEntryValues::ContentKind::other;
    const std::string extension = QStringView(name).mid(dot + 1).toUtf8().toStdString();
    return imageio::contentTypeFromExtension(extension) ? FolderEntryValues::ContentKind::image
                                                        : FolderEntryValues::ContentKind::other;
}

bool isImageFile(const std::optional<FolderEntryValues>& values)
{
    if (!values || !values->contentKind)
        return true;
    return *values->contentKind == FolderEntryValues::ContentKind::image;
}

void sortEntriesByFileName(std::vector<QString>& paths)
{
    const QCollator& collator = naturalOrder();
    // SectionSkipEmpty makes a trailing slash harmless: "/a/b/" is sorted as "b". There is no sort
    // by bytes first, unlike in sortEntries(), so ties keep the caller's order.
    std::vector<std::pair<QCollatorSortKey, std::size_t>> keys;
    keys.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        keys.emplace_back(collator.sortKey(paths[i].section(u'/', -1, -1, QString::SectionSkipEmpty)), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    std::vector<QString> sorted;
    sorted.reserve(paths.size());
    for (const auto& [key, index] : keys)
        sorted.push_back(std::move(paths[index]));
    paths = std::move(sorted);
}

FolderScanNode scanFolderTree(const QString& folderPath, const QString& rootId, const QString& relativePath,
                              const QString& title, int& budget, FolderMetadataMemo* memo)
{
    const QString path = standardized(folderPath);
    // Opened without O_NOFOLLOW, unlike the folders below it, so a root that is itself a link is
    // walked. If the open fails, the tree comes out empty and one unit is spent.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    WalkShared shared{budget, spareWalkThreads(), memo};
    // What was spent is spent, also when the walk is refused.
    struct Settle {
        // Writes the remainder back on return and on a throw. walk() has joined its forked walks
        // by then, so the value is final; after a refusal it is below zero.
        int& budget;
        WalkShared& shared;
        ~Settle() { budget = shared.budget.load(); }
    } settle{budget, shared};
    FolderScanNode tree = walk(fd, path, rootId, relativePath, title, shared);
    logUnrepresentableNames(path, unrepresentableNameCount(tree));
    return tree;
}

// No stat is handed on here, so the asset's change time is not filled in and the modification date
// is the one the caller gives.
FolderAssetRef makeFolderAsset(const QString& filePath, const QString& rootId, const QString& relativePath,
                               std::optional<kit::Date> modificationDate, FolderMetadataMemo* memo)
{
    const QString path = standardized(filePath);
    return makeAsset(path, QFileInfo(path).fileName(), rootId, relativePath, modificationDate, std::nullopt, memo);
}

} // namespace pq::sources
