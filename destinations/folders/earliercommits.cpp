// What a folder commit cut short (the process ended part way) left done:
// staged photos that are no longer at their place but in a Trash, beside an
// info file of ours, or in the reject folder, moved there or copied there
// across file systems. A photo counts only as the very file the staged photo
// names (device, inode and, where the file system keeps one, birth time), or
// as a copy of ours of that very file: a file that merely has its name is
// another photo. A staged photo at its place is one of them only as a copy
// put back of such a file: the same bytes and modification time, and a
// record of ours that names its path.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "destinations/folders/filesteps.h"
#include "destinations/folders/folderrejectdestination.h"
#include "destinations/folders/freedesktoptrash.h"
#include "sources/contracts/filereference.h"

namespace pq::destinations {

namespace {

// Info files are a few lines; ours carries the owner key near the top.
constexpr qint64 kOwnerCheckReadLimit = 64 * 1024;

bool sameFile(const sources::FileIdentity& stored, const sources::FileIdentity& found)
{
    if (stored.device != found.device || stored.inode != found.inode)
        return false;
    return !stored.birthNanoseconds || !found.birthNanoseconds || *stored.birthNanoseconds == *found.birthNanoseconds;
}

bool isFile(const QString& path, const sources::FileIdentity& identity)
{
    const auto facts = sources::fileFacts(path);
    return facts && facts->isRegularFile && sameFile(identity, facts->identity);
}

// Whether the photo is still where it was: at its path, or renamed in its
// folder.
bool isInPlace(const sources::FolderDedupAsset& asset, const sources::FileIdentity& identity)
{
    const auto url = sources::resolveReadableFileURL(asset.fileReferenceURI(), asset.sourceFilePath());
    return url && isFile(*url, identity);
}

bool isOurInfoFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(kOwnerCheckReadLimit);
    return head.contains(QByteArray("\n") + FreedesktopTrash::ownerKey + '=');
}

// A trash's files of ours, found through their info files: a file whose
// name was shortened for the Trash, or that took a free name after another
// program's leftovers, is found as surely as the first of its sequence.
using TrashIndex = std::vector<std::pair<sources::FileIdentity, QString>>;

TrashIndex indexTrash(const QString& trash)
{
    TrashIndex index;
    const QString infoFolder = trash + QStringLiteral("/info");
    const QString suffix = QString::fromLatin1(FreedesktopTrash::infoSuffix);
    QDirIterator it(infoFolder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString info = it.next();
        const QString name = it.fileName();
        if (!name.endsWith(suffix) || name.size() == suffix.size())
            continue;
        const QString file = trash + QStringLiteral("/files/") + name.chopped(suffix.size());
        const auto facts = sources::fileFacts(file);
        if (!facts || !facts->isRegularFile || !isOurInfoFile(info))
            continue;
        index.emplace_back(facts->identity, file);
    }
    return index;
}

// The trashed file of the photo in that trash: first along the names its
// file name takes there, then by the trash's info files (read once).
std::optional<QString> trashedFile(const QString& trash, const QString& fileName, const sources::FileIdentity& identity,
                                   std::map<QString, TrashIndex>& indexes)
{
    for (qint64 n = 1;; ++n) {
        const QByteArray name = FreedesktopTrash::trashedName(fileName, n);
        const QString file = trash + QStringLiteral("/files/") + QFile::decodeName(name);
        const auto facts = sources::fileFacts(file);
        if (!facts)
            break;
        if (facts->isRegularFile && sameFile(identity, facts->identity)
            && isOurInfoFile(trash + QStringLiteral("/info/") + QFile::decodeName(name)
                             + QString::fromLatin1(FreedesktopTrash::infoSuffix)))
            return file;
    }
    auto known = indexes.find(trash);
    if (known == indexes.end())
        known = indexes.emplace(trash, indexTrash(trash)).first;
    for (const auto& [found, file] : known->second) {
        if (sameFile(identity, found))
            return file;
    }
    return std::nullopt;
}

// The trashes a file of that device goes to: the home trash on its own file
// system, else the per-user trashes at the top of the file system, found
// from the folder the photo was in.
std::vector<QString> trashesFor(const QString& home, const QString& originalPath, const sources::FileIdentity& identity)
{
    const auto homeFacts = sources::fileFacts(QFileInfo(home).path());
    if (homeFacts && homeFacts->identity.device == identity.device)
        return {home};
    QString top = QFileInfo(QFileInfo(originalPath).path()).canonicalFilePath();
    if (top.isEmpty())
        return {};
    for (;;) {
        const QString parent = QFileInfo(top).path();
        const auto facts = sources::fileFacts(parent);
        if (parent == top || !facts || facts->identity.device != identity.device)
            break;
        top = parent;
    }
    const QString base = top == QLatin1String("/") ? QString() : top;
    const QString uid = QString::number(::getuid());
    return {base + QStringLiteral("/.Trash/") + uid, base + QStringLiteral("/.Trash-") + uid};
}

// Whether the copy-of tag names the photo's own file.
bool tagNames(const QByteArray& tag, const sources::FileIdentity& identity)
{
    const auto original = filesteps::parseOriginalTag(tag);
    if (!original)
        return false;
    // The tag keeps st_dev; an identity keeps the device's major and minor.
    const dev_t device = static_cast<dev_t>(original->device);
    const unsigned long long split =
        (static_cast<unsigned long long>(major(device)) << 32) | static_cast<unsigned long long>(minor(device));
    return split == identity.device && original->inode == identity.inode;
}

// The photo in one folder of the reject folder: the very file moved there
// under a name of its sequence, or a copy of ours made across file systems,
// known by the folder's record of it (name and size) or by the copy's own
// extended attribute.
std::optional<QString> movedFileIn(const QString& folder, const QString& fileName,
                                   const sources::FolderDedupAsset& asset, const sources::FileIdentity& identity)
{
    for (qint64 n = 1;; ++n) {
        const QString file = folder + u'/' + filesteps::numberedName(fileName, n);
        const auto facts = sources::fileFacts(file);
        if (!facts)
            break;
        if (facts->isRegularFile && sameFile(identity, facts->identity))
            return file;
    }
    const QByteArray nativeFolder = QFile::encodeName(folder);
    const auto records = filesteps::copyRecords(nativeFolder);
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        const auto original = filesteps::parseOriginalTag(record->tag);
        if (!original || !tagNames(record->tag, identity))
            continue;
        // An inode number is given again: the original's path must agree.
        const QString originalPath = QFile::decodeName(original->path);
        if (originalPath != asset.sourceFilePath() && QFileInfo(originalPath).fileName() != asset.fileName())
            continue;
        const QString file = folder + u'/' + record->name;
        const QFileInfo info(file);
        if (!info.isFile() || info.isSymLink() || info.size() != record->size)
            continue;
        const QByteArray attribute = filesteps::copyOfTag(QFile::encodeName(file));
        if (attribute.isEmpty() || attribute == record->tag)
            return file;
    }
    // Names off the sequence (a name in between given up meanwhile), and
    // copies made before the folder kept its record.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString file = it.next();
        const QByteArray name = QFile::encodeName(it.fileName());
        if (filesteps::isTemporaryName(name.toStdString()) || filesteps::isCopyJournalName(name.toStdString()))
            continue;
        const auto facts = sources::fileFacts(file);
        if (!facts || !facts->isRegularFile)
            continue;
        if (sameFile(identity, facts->identity) || tagNames(filesteps::copyOfTag(QFile::encodeName(file)), identity))
            return file;
    }
    return std::nullopt;
}

// The photo in the reject folder below one of the names its root may have
// there.
std::optional<QString> movedFile(const QString& folder, const std::set<QString>& rootNames,
                                 const sources::FolderDedupAsset& asset, const sources::FileIdentity& identity)
{
    for (const QString& rootName : rootNames) {
        const QFileInfo candidate(folder + u'/'
                                  + FolderRejectDestination::relativeDestinationPath(asset, rootName));
        if (auto found = movedFileIn(candidate.path(), candidate.fileName(), asset, identity))
            return found;
    }
    return std::nullopt;
}

// The original path an info file of ours names (absolute, the trash's top
// folder put before a relative one); empty when it names none.
QString infoFileOriginal(const QString& trash, const QString& info)
{
    QFile file(info);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray head = file.read(kOwnerCheckReadLimit);
    if (!head.contains(QByteArray("\n") + FreedesktopTrash::ownerKey + '='))
        return QString();
    const qsizetype at = head.indexOf("\nPath=");
    if (at < 0)
        return QString();
    const qsizetype start = at + 6;
    const qsizetype end = head.indexOf('\n', start);
    const QByteArray path = QByteArray::fromPercentEncoding(head.mid(start, end < 0 ? -1 : end - start));
    if (path.startsWith('/'))
        return QFile::decodeName(path);
    // A per-file-system trash ("<top>/.Trash-<uid>" or "<top>/.Trash/<uid>")
    // names the file below its top folder.
    QString top = QFileInfo(trash).path();
    if (QFileInfo(top).fileName() == QLatin1String(".Trash"))
        top = QFileInfo(top).path();
    return QDir::cleanPath(top + u'/' + QFile::decodeName(path));
}

bool namesPath(const QString& named, const QString& path)
{
    if (named.isEmpty())
        return false;
    if (named == path)
        return true;
    const QString real = QFileInfo(path).canonicalFilePath();
    return !real.isEmpty() && (named == real || QFileInfo(named).canonicalFilePath() == real);
}

// Whether `file` holds what the photo at `path` holds, to the byte, with its
// modification time: the photo is a copy of it, put back.
bool sameBytesAndTime(platform::FileOps& ops, const QString& path, const sources::FileFacts& photo,
                      const QString& file)
{
    const auto facts = sources::fileFacts(file);
    if (!facts || !facts->isRegularFile || facts->identity == photo.identity || facts->size != photo.size
        || facts->modifiedNanoseconds != photo.modifiedNanoseconds)
        return false;
    bool same = false;
    return filesteps::sameContent(ops, QFile::encodeName(path), QFile::encodeName(file), same) == 0 && same;
}

// The committed file in a trash that the photo at `path` is a copy of: one
// of ours along the names its file name takes there, whose info file names
// that very path.
std::optional<QString> trashedOriginal(platform::FileOps& ops, const QString& trash, const QString& fileName,
                                       const QString& path, const sources::FileFacts& photo)
{
    for (qint64 n = 1;; ++n) {
        const QString name = QFile::decodeName(FreedesktopTrash::trashedName(fileName, n));
        const QString file = trash + QStringLiteral("/files/") + name;
        if (!sources::fileFacts(file))
            return std::nullopt;
        const QString info =
            trash + QStringLiteral("/info/") + name + QString::fromLatin1(FreedesktopTrash::infoSuffix);
        if (namesPath(infoFileOriginal(trash, info), path) && sameBytesAndTime(ops, path, photo, file))
            return file;
    }
}

// Whether the tag describes the file itself (device, inode and change
// time): the original of a copy whose commit stopped before removing it.
bool tagDescribes(const QByteArray& tag, const struct stat& file)
{
    const QList<QByteArray> fields = tag.split(':');
    return fields.size() >= 5 && fields[0].toULongLong() == static_cast<qulonglong>(file.st_dev)
        && fields[1].toULongLong() == static_cast<qulonglong>(file.st_ino)
        && fields[3].toLongLong() == static_cast<qlonglong>(file.st_ctim.tv_sec) * 1000000000LL + file.st_ctim.tv_nsec;
}

// Whether the reject folder's copy `file` in `folder` is ours of a file
// that was at `path` and is not the one there now: the folder's record of
// the copy, or the copy's own attribute, names that path and another file.
bool copyRecordedFrom(const QString& folder, const QString& file, const QString& path)
{
    struct stat there {};
    if (::lstat(QFile::encodeName(path).constData(), &there) != 0)
        return false;
    const auto names = [&](const QByteArray& tag) {
        const auto original = filesteps::parseOriginalTag(tag);
        return original && namesPath(QFile::decodeName(original->path), path) && !tagDescribes(tag, there);
    };
    if (names(filesteps::copyOfTag(QFile::encodeName(file))))
        return true;
    const QString name = QFileInfo(file).fileName();
    const auto records = filesteps::copyRecords(QFile::encodeName(folder));
    return std::any_of(records.begin(), records.end(),
                       [&](const filesteps::CopyRecord& record) { return record.name == name && names(record.tag); });
}

// The committed file in one folder of the reject folder that the photo at
// `path` is a copy of: along the names of its sequence there; moved within
// the photo's file system (its place is its record), or copied from another
// with a record naming that very path.
std::optional<QString> movedOriginalIn(platform::FileOps& ops, const QString& folder, const QString& fileName,
                                       const QString& path, const sources::FileFacts& photo)
{
    const auto folderFacts = sources::fileFacts(folder);
    if (!folderFacts || !folderFacts->isDirectory)
        return std::nullopt;
    const bool sameFileSystem = folderFacts->identity.device == photo.identity.device;
    for (qint64 n = 1;; ++n) {
        const QString file = folder + u'/' + filesteps::numberedName(fileName, n);
        if (!sources::fileFacts(file))
            return std::nullopt;
        if ((sameFileSystem || copyRecordedFrom(folder, file, path)) && sameBytesAndTime(ops, path, photo, file))
            return file;
    }
}

} // namespace

std::vector<EarlierCommit> FolderRejectDestination::committedEarlier(const sources::DedupAssetList& staged)
{
    std::vector<EarlierCommit> found;
    std::optional<QString> folder;
    std::optional<PhotosCommitDisposition> relocated;
    if (const auto record = m_destBookmarks.record(m_sourceId)) {
        folder = m_destBookmarks.resolvedFolderURL(record->id);
        relocated = PhotosCommitDisposition::relocated(record->displayTitle, record->id);
    }
    const std::map<QString, QString> displayNames = rootDisplayNames();
    std::map<QString, TrashIndex> trashIndexes;
    // The names the photo's root may have in the reject folder: its root's
    // own name, or that name told apart from a second root of the same name;
    // the photo of a stored decision knows no root id.
    const auto rootNamesOf = [&](const sources::FolderDedupAsset& file) {
        const QString rootName = rootFolderName(file);
        std::set<QString> names{rootName};
        if (const auto own = displayNames.find(file.rootId()); own != displayNames.end())
            names.insert(own->second);
        for (const auto& [id, name] : displayNames) {
            if (name == rootName || name.startsWith(rootName + u' '))
                names.insert(name);
        }
        return names;
    };
    std::vector<sources::DedupAssetRef> inPlace;
    for (const auto& asset : staged) {
        const auto* file = dynamic_cast<const sources::FolderDedupAsset*>(asset.get());
        const auto identity = file ? sources::parseFileReferenceURI(file->fileReferenceURI()) : std::nullopt;
        if (!identity || file->sourceFilePath().isEmpty())
            continue;
        if (isInPlace(*file, *identity)) {
            inPlace.push_back(asset);
            continue;
        }
        std::optional<QString> trashed;
        for (const QString& trash : trashesFor(homeTrash(), file->sourceFilePath(), *identity)) {
            if ((trashed = trashedFile(trash, file->fileName(), *identity, trashIndexes)))
                break;
        }
        if (trashed) {
            found.push_back({asset->uri(), *trashed, PhotosCommitDisposition::trashed()});
            continue;
        }
        if (!folder)
            continue;
        if (const auto moved = movedFile(*folder, rootNamesOf(*file), *file, *identity))
            found.push_back({asset->uri(), *moved, *relocated});
    }

    // A photo at its place that is a copy put back of one committed from
    // that very place (cp -p after a commit was cut short): the same bytes
    // and times as a file this destination holds, whose record names the
    // photo's path. It is closed as that one, without going again; a file
    // found already for another staged photo (the decision of the photo put
    // back still names the first) is not given twice.
    std::set<QString> claimed;
    for (const EarlierCommit& earlier : found)
        claimed.insert(earlier.foundAt);
    for (const auto& asset : inPlace) {
        const auto* file = dynamic_cast<const sources::FolderDedupAsset*>(asset.get());
        const auto path = sources::resolveReadableFileURL(file->fileReferenceURI(), file->sourceFilePath());
        const auto photo = path ? sources::fileFacts(*path) : std::nullopt;
        if (!photo || !photo->isRegularFile)
            continue;
        std::optional<EarlierCommit> copyBack;
        for (const QString& trash : trashesFor(homeTrash(), *path, photo->identity)) {
            if (const auto original = trashedOriginal(*m_ops, trash, file->fileName(), *path, *photo)) {
                copyBack = EarlierCommit{asset->uri(), *original, PhotosCommitDisposition::trashed(), true};
                break;
            }
        }
        if (!copyBack && folder) {
            for (const QString& rootName : rootNamesOf(*file)) {
                const QFileInfo candidate(*folder + u'/' + relativeDestinationPath(*file, rootName));
                if (const auto original =
                        movedOriginalIn(*m_ops, candidate.path(), candidate.fileName(), *path, *photo)) {
                    copyBack = EarlierCommit{asset->uri(), *original, *relocated, true};
                    break;
                }
            }
        }
        if (copyBack && claimed.insert(copyBack->foundAt).second)
            found.push_back(std::move(*copyBack));
    }
    return found;
}

} // namespace pq::destinations
