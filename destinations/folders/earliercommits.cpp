// What a folder commit cut short (the process ended part way) left done:
// staged photos that are no longer at their place but in a Trash, beside an
// info file of ours, or in the reject folder, moved there or copied there
// across file systems. A photo counts only as the very file the staged photo
// names (device, inode and, where the file system keeps one, birth time), or
// as a copy of ours of that very file: a file that merely has its name is
// another photo.
#include <sys/sysmacros.h>
#include <unistd.h>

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
std::vector<QString> trashesFor(const QString& originalPath, const sources::FileIdentity& identity)
{
    const QString home = FreedesktopTrash::homeTrashPath();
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
    for (const auto& asset : staged) {
        const auto* file = dynamic_cast<const sources::FolderDedupAsset*>(asset.get());
        const auto identity = file ? sources::parseFileReferenceURI(file->fileReferenceURI()) : std::nullopt;
        if (!identity || file->sourceFilePath().isEmpty() || isInPlace(*file, *identity))
            continue;
        std::optional<QString> trashed;
        for (const QString& trash : trashesFor(file->sourceFilePath(), *identity)) {
            if ((trashed = trashedFile(trash, file->fileName(), *identity, trashIndexes)))
                break;
        }
        if (trashed) {
            found.push_back({asset->uri(), *trashed, PhotosCommitDisposition::trashed()});
            continue;
        }
        if (!folder)
            continue;
        // Its root's own name, or that name told apart from a second root of
        // the same name; the photo of a stored decision knows no root id.
        const QString rootName = rootFolderName(*file);
        std::set<QString> names{rootName};
        if (const auto own = displayNames.find(file->rootId()); own != displayNames.end())
            names.insert(own->second);
        for (const auto& [id, name] : displayNames) {
            if (name == rootName || name.startsWith(rootName + u' '))
                names.insert(name);
        }
        if (const auto moved = movedFile(*folder, names, *file, *identity))
            found.push_back({asset->uri(), *moved, *relocated});
    }
    return found;
}

} // namespace pq::destinations
