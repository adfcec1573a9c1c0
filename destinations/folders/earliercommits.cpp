// What a folder commit cut short (the process ended part way) left done:
// staged photos that are no longer at their place but in a Trash, beside an
// info file of ours, or in the reject folder at a name of their own
// sequence. A photo counts only as the very file the staged photo names
// (device, inode and, where the file system keeps one, birth time): a file
// that merely has its name is another photo.
#include <unistd.h>

#include <set>

#include <QDir>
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

// The trashed file of the photo in that trash: the names of its file name's
// sequence are taken in order, so the search ends at the first free one.
std::optional<QString> trashedFile(const QString& trash, const QString& fileName, const sources::FileIdentity& identity)
{
    for (qint64 n = 1;; ++n) {
        const QString name = filesteps::numberedName(fileName, n);
        const QString file = trash + QStringLiteral("/files/") + name;
        const auto facts = sources::fileFacts(file);
        if (!facts)
            return std::nullopt;
        if (facts->isRegularFile && sameFile(identity, facts->identity)
            && isOurInfoFile(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo")))
            return file;
    }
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

// The photo in the reject folder below one of the names its root may have
// there.
std::optional<QString> movedFile(const QString& folder, const std::set<QString>& rootNames,
                                 const sources::FolderDedupAsset& asset, const sources::FileIdentity& identity)
{
    for (const QString& rootName : rootNames) {
        const QFileInfo candidate(folder + u'/'
                                  + FolderRejectDestination::relativeDestinationPath(asset, rootName));
        for (qint64 n = 1;; ++n) {
            const QString file = candidate.path() + u'/' + filesteps::numberedName(candidate.fileName(), n);
            const auto facts = sources::fileFacts(file);
            if (!facts)
                break;
            if (facts->isRegularFile && sameFile(identity, facts->identity))
                return file;
        }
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
    for (const auto& asset : staged) {
        const auto* file = dynamic_cast<const sources::FolderDedupAsset*>(asset.get());
        const auto identity = file ? sources::parseFileReferenceURI(file->fileReferenceURI()) : std::nullopt;
        if (!identity || file->sourceFilePath().isEmpty() || isInPlace(*file, *identity))
            continue;
        std::optional<QString> trashed;
        for (const QString& trash : trashesFor(file->sourceFilePath(), *identity)) {
            if ((trashed = trashedFile(trash, file->fileName(), *identity)))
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
