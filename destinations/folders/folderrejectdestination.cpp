/*
 * Carries out the user's choice for rejected folder photos, either the Trash or a chosen folder,
 * and supplies the wording shown around it. commit() hops to the main thread, keeps the folder
 * assets and hands them to moveFilesToTrash() or moveFilesIntoFolder(). Both check each file's
 * identity before moving it, collect failures while going on with the rest, and throw once at the
 * end with the files already committed. The preferences store holds the kind, while the folder
 * store holds the chosen folder, whose record takes precedence when the target is read. The same
 * folder record decides which photos hiddenFolder() and visibleAssets() leave out of a scope.
 */
#include "destinations/folders/folderrejectdestination.h"

#include <cerrno>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "destinations/folders/filesteps.h"
#include "destinations/folders/freedesktoptrash.h"
#include "destinations/folders/rejectfilemover.h"
#include "platform/core/mainthread.h"
#include "sources/contracts/filereference.h"
#include "sources/contracts/sourceids.h"

namespace pq::destinations {

namespace {

// Only exactly one is singular, so zero reads "0 photos".
QString countPhrase(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 photo") : QStringLiteral("%1 photos").arg(count);
}

// Works on the text of the path and follows no links, so it also serves paths that do not exist
// yet: "/a/b/../c/" becomes "/a/c". isAtOrBelow() relies on the trailing slash being gone.
QString standardized(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Both paths must already be in standard form. The slash is part of the comparison so that
// "/p/Rejects2" does not count as below "/p/Rejects".
bool isAtOrBelow(const QString& path, const QString& folder)
{
    // The file system root already ends in a slash; adding another would look for "//" and match
    // nothing.
    if (folder == QLatin1String("/"))
        return path.startsWith(u'/');
    return path == folder || path.startsWith(folder + u'/');
}

// At or below the folder by the paths as given, or where both really are
// once links are followed (a folder chosen through a link).
bool liesInside(const QString& path, const QString& folder, const QString& realFolder)
{
    if (isAtOrBelow(path, folder))
        return true;
    // canonicalFilePath() is empty for something that does not exist. An empty path on either side
    // therefore means "not inside" rather than a match by accident.
    const QString realPath = QFileInfo(path).canonicalFilePath();
    return !realPath.isEmpty() && !realFolder.isEmpty() && isAtOrBelow(realPath, realFolder);
}

QStringList pieces(const QString& relativePath)
{
    return relativePath.split(u'/', Qt::SkipEmptyParts);
}

// The root folder as the file's own path shows it.
QString rootPathOf(const sources::FolderDedupAsset& asset, const QString& filePath)
{
    QString path = filePath;
    // Climbs one folder for each piece of the relative path: "/media/card/DCIM/100CANON/IMG_1.JPG"
    // with "DCIM/100CANON/IMG_1.JPG" goes up three times to "/media/card". An empty relative path
    // still climbs once, from the file to its folder.
    const auto count = std::max<qsizetype>(1, pieces(asset.relativePath()).size());
    for (qsizetype i = 0; i < count; ++i)
        path = QFileInfo(path).path();
    return standardized(path);
}

// Whether the file at the path is still the one the reference names; a uri
// that is no file reference can only be trusted by its path.
bool isSameFile(const std::string& uri, const QString& path)
{
    const auto identity = sources::parseFileReferenceURI(uri);
    if (!identity)
        return true;
    const auto facts = sources::fileFacts(path);
    if (!facts || !facts->isRegularFile)
        return false;
    // Device and inode together name a file on a running system, whatever path it has now. A
    // different file saved under the old name fails here.
    if (facts->identity.device != identity->device || facts->identity.inode != identity->inode)
        return false;
    // An inode number can be given out again after a file is deleted; the birth time tells the two
    // files apart. It counts only when both sides know it, as not every file system records one.
    if (identity->birthNanoseconds && facts->identity.birthNanoseconds)
        return *identity->birthNanoseconds == *facts->identity.birthNanoseconds;
    return true;
}

// Gives the path where the asset's file can be read now, which may differ from the path the asset
// remembers. No path and a path that leads to another file end in the same missingFile error, told
// with the remembered path.
QString resolvedSameFile(const sources::FolderDedupAsset& asset)
{
    const auto url = sources::resolveReadableFileURL(asset.fileReferenceURI(), asset.sourceFilePath());
    if (!url || !isSameFile(asset.fileReferenceURI(), *url))
        throw FolderCommitError::missingFile(asset.sourceFilePath());
    return *url;
}

// Assets of other sources are dropped without an error, so they do not appear among the committed
// files either. A list with none left makes commit() throw the empty error.
FolderAssetList folderAssets(const sources::DedupAssetList& assets)
{
    FolderAssetList folders;
    for (const auto& asset : assets) {
        if (auto folder = std::dynamic_pointer_cast<sources::FolderDedupAsset>(asset))
            folders.push_back(std::move(folder));
    }
    return folders;
}

// Used for complete commits as well as for the part carried by an error.
PhotosCommitResult partial(const std::vector<std::string>& uris, PhotosCommitDisposition disposition)
{
    return PhotosCommitResult{uris, std::move(disposition), {}};
}

// The files of a commit that could not be dealt with: one file's trouble
// never keeps the others where they are.
class FileFailures {
public:
    // Keeps the first error whole and only counts the later ones: three failures leave the first
    // in m_first and 2 in m_others.
    void add(const FolderCommitError& error)
    {
        if (!m_first)
            m_first = error;
        else
            ++m_others;
    }
    // Throws the first failure, told with the others and carrying what was
    // committed, when there was any.
    void throwIfAny(const std::vector<std::string>& committed, const PhotosCommitDisposition& disposition) const
    {
        if (!m_first)
            return;
        FolderCommitError error = FolderCommitError::firstOf(*m_first, m_others);
        // Set after firstOf(), because that copies the committed list of the single file's error,
        // which knows nothing of the other files.
        error.setCommitted(partial(committed, disposition));
        throw error;
    }

private:
    std::optional<FolderCommitError> m_first;
    qsizetype m_others = 0;
};

} // namespace

FolderRejectDestination::FolderRejectDestination(SourceRejectDestinationStore store,
                                                 RejectFolderDestinationStore& destBookmarks,
                                                 sources::FolderRootLookup* folderRoots)
    : m_sourceId(sources::foldersSourceId)
    , m_store(std::move(store))
    , m_destBookmarks(destBookmarks)
    , m_folderRoots(folderRoots)
{
}

// m_ownedDestBookmarks is declared before m_destBookmarks and so is ready when the reference is
// taken from it; swapping the two members in the class would break this. The pointer must not be
// null.
FolderRejectDestination::FolderRejectDestination(SourceRejectDestinationStore store,
                                                 std::shared_ptr<RejectFolderDestinationStore> destBookmarks,
                                                 sources::FolderRootLookup* folderRoots)
    : m_sourceId(sources::foldersSourceId)
    , m_store(std::move(store))
    , m_ownedDestBookmarks(std::move(destBookmarks))
    , m_destBookmarks(*m_ownedDestBookmarks)
    , m_folderRoots(folderRoots)
{
}

FolderRejectDestination::Factory
FolderRejectDestination::factory(platform::DefaultsStore& defaults,
                                 std::shared_ptr<RejectFolderDestinationStore> destBookmarks,
                                 std::optional<QString> homeTrash)
{
    // The lambda keeps its own copies of the store pointer and the trash path and copies them
    // again on each call, so one factory can make several destinations. With a store given they
    // all share it; without one each gets a store object of its own.
    return [&defaults, destBookmarks = std::move(destBookmarks),
            homeTrash = std::move(homeTrash)](sources::FolderRootLookup& folderRoots) {
        auto store = destBookmarks ? destBookmarks : std::make_shared<RejectFolderDestinationStore>();
        auto destination = std::make_unique<FolderRejectDestination>(
            SourceRejectDestinationStore(sources::foldersSourceId, defaults), std::move(store), &folderRoots);
        if (homeTrash)
            destination->setHomeTrash(*homeTrash);
        return std::unique_ptr<RejectDestinationControlling>(std::move(destination));
    };
}

RejectDestinationCapabilities FolderRejectDestination::fixedCapabilities()
{
    RejectDestinationCapabilities c;
    c.recoverableDeleteCardTitle = QStringLiteral("Move to Trash");
    c.recoverableDeleteCardDetail = QStringLiteral("Move files to Trash. Recoverable from the file manager.");
    c.recoverableDeleteStatus = QStringLiteral("Trash — recoverable in the file manager");
    c.recoverableDeleteConfirmSurface = QStringLiteral("Trash");
    c.recoverableDeleteConfirmMessage = QStringLiteral("You can restore them from Trash in the file manager.");
    c.recoverableDeleteSuccessMessage = QStringLiteral("They are in Trash and can be restored from the file manager.");
    c.relocateCardTitle = QStringLiteral("Move to Folder");
    c.relocateCardDetail = QStringLiteral(
        "Move the files into a folder you choose. Camera folder names are kept so IMG_1234 files don’t collide.");
    c.relocateNoun = QStringLiteral("folder");
    c.defaultRelocateTitle = QStringLiteral("Pelloquint-Duplicates");
    c.relocatePicker = RelocatePickerKind::localFolder;
    return c;
}

QString FolderRejectDestination::sourceId() const
{
    return m_sourceId;
}

bool FolderRejectDestination::isConfigured() const
{
    return m_store.isConfigured();
}

RejectDestinationKind FolderRejectDestination::kind() const
{
    return m_store.kind();
}

// The folder store's record comes first because it describes the folder that commit() will use.
// The preferences answer only when there is no record.
RejectDestinationTarget FolderRejectDestination::currentTarget() const
{
    if (const auto record = m_destBookmarks.record(m_sourceId))
        return {record->id, record->displayTitle};
    return m_store.target();
}

RejectDestinationCapabilities FolderRejectDestination::capabilities() const
{
    return fixedCapabilities();
}

// Writes the preferences alone. A folder record that exists stays as it is and still decides what
// currentTarget() returns.
void FolderRejectDestination::save(RejectDestinationKind kind, std::optional<QString> targetID,
                                   std::optional<QString> targetTitle)
{
    m_store.save(kind, targetID, targetTitle);
}

void FolderRejectDestination::setRelocateFolder(const QString& folderPath, std::optional<QString> title)
{
    // The folder store goes first: it settles the id and the display title, which the preferences
    // then repeat so that both stores name the same folder.
    const auto record = m_destBookmarks.setFolder(folderPath, title, m_sourceId);
    m_store.saveRelocate(record.id, record.displayTitle);
}

// Nothing to fetch, as currentTarget() asks the stores each time.
void FolderRejectDestination::refreshTarget() {}

// A target without an id is a title only, with no folder chosen behind it, hence "New folder".
QString FolderRejectDestination::folderLabel() const
{
    const auto target = currentTarget();
    if (target.targetID && !target.targetID->isEmpty())
        return QStringLiteral("Folder “%1”").arg(target.targetTitle);
    return QStringLiteral("New folder “%1”").arg(target.targetTitle);
}

QString FolderRejectDestination::homeTrash() const
{
    return m_homeTrash.value_or(FreedesktopTrash::homeTrashPath());
}

QString FolderRejectDestination::statusSummary() const
{
    if (!isConfigured())
        return QStringLiteral("Choose where rejected photos go");
    if (kind() == RejectDestinationKind::recoverableDelete)
        return QStringLiteral("Trash — recoverable in the file manager");
    return folderLabel();
}

QString FolderRejectDestination::confirmTitle(qsizetype count) const
{
    if (kind() == RejectDestinationKind::recoverableDelete)
        return QStringLiteral("Move %1 to Trash?").arg(countPhrase(count));
    // Both values are filled in by one arg() call, so a "%1" in the folder's title is not taken
    // for a placeholder.
    return QStringLiteral("Add %1 to %2?").arg(countPhrase(count), folderLabel());
}

QString FolderRejectDestination::confirmDetail() const
{
    if (kind() == RejectDestinationKind::recoverableDelete)
        return QStringLiteral("You can restore them from Trash in the file manager.");
    const auto target = currentTarget();
    if (target.targetID && !target.targetID->isEmpty())
        return QStringLiteral("Photos stay available and go to this folder (not deleted).");
    return QStringLiteral("Creates the folder if needed. Photos are not deleted.");
}

QString FolderRejectDestination::successTitle(qsizetype count) const
{
    if (kind() == RejectDestinationKind::recoverableDelete)
        return QStringLiteral("Removed %1").arg(countPhrase(count));
    return QStringLiteral("Moved %1").arg(countPhrase(count));
}

QString FolderRejectDestination::successDetail(const std::optional<QString>& targetTitle) const
{
    if (kind() == RejectDestinationKind::recoverableDelete)
        return QStringLiteral("They are in Trash and can be restored from the file manager.");
    // The title passed in wins, since the target may have changed after the commit that is being
    // reported.
    return QStringLiteral("They’re in the folder “%1”.").arg(targetTitle ? *targetTitle : currentTarget().targetTitle);
}

QCoro::Task<PhotosCommitResult> FolderRejectDestination::commit(sources::DedupAssetList assets)
{
    // Comes before any store is read or file is moved, as all of that belongs to the main thread.
    // The assets are taken by value so that they live on in the coroutine while it is suspended.
    co_await platform::resumeOnMainThread();
    const FolderAssetList folders = folderAssets(assets);
    if (folders.empty())
        throw FolderCommitError::empty();
    if (m_store.kind() == RejectDestinationKind::recoverableDelete) {
        PhotosCommitResult trashed = moveFilesToTrash(folders);
        co_return trashed;
    }
    const auto record = m_destBookmarks.record(m_sourceId);
    if (!record)
        throw FolderCommitError::destinationMissing();
    const auto folder = m_destBookmarks.resolvedFolderURL(record->id);
    if (!folder)
        throw FolderCommitError::destinationMissing();
    // Read afresh after resolving, so the title and id reported with the result are those the
    // store holds now, not those from before the lookup.
    const auto current = m_destBookmarks.record(m_sourceId);
    if (!current)
        throw FolderCommitError::destinationMissing();
    PhotosCommitResult moved =
        moveFilesIntoFolder(folders, *folder, current->displayTitle, current->id, rootDisplayNames());
    co_return moved;
}

PhotosCommitResult FolderRejectDestination::moveFilesToTrash(const FolderAssetList& assets) const
{
    if (assets.empty())
        throw FolderCommitError::empty();
    // One trash object serves the whole commit. It remembers which trash folders it has cleared of
    // leftovers, so that work is done once per folder and not once per photo.
    FreedesktopTrash trash(*m_ops, homeTrash());
    std::vector<std::string> committed;
    FileFailures failures;
    for (const auto& asset : assets) {
        try {
            const QString path = resolvedSameFile(*asset);
            const auto outcome = trash.moveToTrash(path);
            // Thrown only as far as the catch below, which gives a failed move and a missing file
            // the same treatment: noted, then on to the next asset.
            if (outcome.error)
                throw FolderCommitError::fileOperation(outcome.path, outcome.error, outcome.action);
            // Added only after the move succeeded, because the caller takes each URI in this list
            // for a file that has left its place.
            committed.push_back(asset->fileReferenceURI());
        } catch (const FolderCommitError& error) {
            failures.add(error);
        }
    }
    failures.throwIfAny(committed, PhotosCommitDisposition::trashed());
    return partial(committed, PhotosCommitDisposition::trashed());
}

PhotosCommitResult FolderRejectDestination::moveFilesIntoFolder(const FolderAssetList& assets,
                                                                const QString& destination, const QString& title,
                                                                const QString& persistentID,
                                                                const std::map<QString, QString>& rootNames) const
{
    if (assets.empty())
        throw FolderCommitError::empty();
    // Follows links, so a link to a folder is accepted as the destination. A missing folder is
    // created; anything else that exists is refused.
    const QFileInfo info(destination);
    if (!info.exists()) {
        if (const int error = filesteps::makePath(*m_ops, QFile::encodeName(standardized(destination))))
            throw FolderCommitError::fileOperation(destination, error, QStringLiteral("create"));
    } else if (!info.isDir()) {
        throw FolderCommitError::destinationNotDirectory();
    }
    const QString folder = standardized(destination);
    // Must come after the folder is created: for a missing folder the canonical path is empty, and
    // the link checks below would have nothing to compare with.
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    const auto disposition = PhotosCommitDisposition::relocated(title, persistentID);

    // A reject folder that holds a root would take every file of it as
    // already moved; refuse before touching anything.
    for (const auto& asset : assets) {
        const auto url = sources::resolveReadableFileURL(asset->fileReferenceURI(), asset->sourceFilePath());
        const QString path = url ? *url : asset->sourceFilePath();
        // Worked out from the file's path first, which is all there is without a lookup. The
        // lookup's answer replaces it when the root can be resolved.
        QString root = rootPathOf(*asset, standardized(path));
        if (m_folderRoots) {
            if (const auto resolved = m_folderRoots->resolvedURL(asset->rootId()))
                root = standardized(*resolved);
        }
        // The direction matters. With a root "/home/u/Photos", the destination "/home/u" is
        // refused, while "/home/u/Photos/Rejects" is fine because the root does not lie inside it.
        if (liesInside(root, folder, realFolder))
            throw FolderCommitError::destinationContainsRoot();
    }

    RejectFileMover mover(*m_ops);
    std::vector<std::string> committed;
    FileFailures failures;
    for (const auto& asset : assets) {
        try {
            const QString path = standardized(resolvedSameFile(*asset));
            // Already in the reject folder, so it counts as committed and stays put. Moving it
            // again would only nest it deeper or give it a number.
            if (liesInside(path, folder, realFolder)) {
                committed.push_back(asset->fileReferenceURI());
                continue;
            }
            const auto named = rootNames.find(asset->rootId());
            // The names from rootDisplayNames() keep roots of the same name apart. A root missing
            // there falls back to the name of its folder on disk.
            const QString rootName = named != rootNames.end() ? named->second : rootFolderName(*asset);
            // With the folder "/home/u/Rejects", the root name "Card" and the relative path
            // "DCIM/100CANON/IMG_1.JPG", this gives
            // "/home/u/Rejects/Card/DCIM/100CANON/IMG_1.JPG".
            const QString candidate = folder + u'/' + relativeDestinationPath(*asset, rootName);
            const QString parent = QFileInfo(candidate).path();
            if (const int error = filesteps::makePath(*m_ops, QFile::encodeName(parent)))
                throw FolderCommitError::fileOperation(parent, error, QStringLiteral("create"));
            // A link inside the chosen folder must not lead the file elsewhere.
            const QString realParent = QFileInfo(parent).canonicalFilePath();
            // Both sides are canonical here, so links are already followed. A parent that cannot
            // be resolved is treated as outside. No system call failed, so EXDEV is supplied to
            // give the error a number and a text.
            if (realParent.isEmpty() || !isAtOrBelow(realParent, realFolder))
                throw FolderCommitError::fileOperation(parent, EXDEV, QStringLiteral("move into"));
            const auto outcome = mover.move(path, candidate);
            if (outcome.error)
                throw FolderCommitError::fileOperation(outcome.path, outcome.error, outcome.action);
            committed.push_back(asset->fileReferenceURI());
        } catch (const FolderCommitError& error) {
            failures.add(error);
        }
    }
    failures.throwIfAny(committed, disposition);
    return partial(committed, disposition);
}

// Maps root ids to folder names, counting first so that each root of a shared name is marked,
// including the first one met. Two roots "Card" with ids "a1b2c3d4" and "f0e1d2c3" become "Card
// a1b2c3" and "Card f0e1d2"; a name used once stays plain. Without a lookup the map is empty and
// rootFolderName() steps in.
std::map<QString, QString> FolderRejectDestination::rootDisplayNames() const
{
    std::map<QString, QString> names;
    if (!m_folderRoots)
        return names;
    const auto roots = m_folderRoots->rootNames();
    std::map<QString, int> counts;
    for (const auto& root : roots)
        ++counts[root.displayName];
    for (const auto& root : roots) {
        if (counts[root.displayName] == 1)
            names[root.id] = root.displayName;
        else
            names[root.id] = root.displayName + u' ' + root.id.left(6);
    }
    return names;
}

QString FolderRejectDestination::rootFolderName(const sources::FolderDedupAsset& asset)
{
    const QString name = QFileInfo(rootPathOf(asset, asset.sourceFilePath())).fileName();
    // The file system root "/" has no name of its own.
    return name.isEmpty() ? QStringLiteral("folder") : name;
}

// Makes one path piece out of any text: " 2024/05: Trip " becomes "2024-05- Trip". A slash left in
// would add a folder level.
QString FolderRejectDestination::sanitizedPathComponent(const QString& component)
{
    QString cleaned = component.trimmed();
    cleaned.replace(u'/', u'-');
    cleaned.replace(u':', u'-');
    cleaned.remove(QChar(u'\0'));
    // An empty piece would vanish from the path, and ".." would climb out of the reject folder.
    // This test comes last because the removals above can leave nothing behind.
    if (cleaned.isEmpty() || cleaned == QLatin1String(".") || cleaned == QLatin1String(".."))
        return QStringLiteral("folder");
    return cleaned;
}

QString FolderRejectDestination::relativeDestinationPath(const sources::FolderDedupAsset& asset,
                                                         const QString& rootName)
{
    QStringList parts{sanitizedPathComponent(rootName)};
    const auto relative = pieces(asset.relativePath());
    // With no relative path the file goes directly below the root's folder, under its own name.
    if (relative.isEmpty()) {
        parts << sanitizedPathComponent(asset.fileName());
        return parts.join(u'/');
    }
    for (const auto& piece : relative)
        parts << sanitizedPathComponent(piece);
    return parts.join(u'/');
}

QString FolderRejectDestination::uniqueDestinationURL(const QString& candidatePath)
{
    // Uses lstat(), so a link whose target is gone still counts as taken.
    const auto taken = [](const QString& path) {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
    };
    if (!taken(candidatePath))
        return candidatePath;
    const QFileInfo info(candidatePath);
    // Joined, not formatted: a "%1" in a folder or file name is plain text.
    const QString folder = info.path() + u'/';
    // Starts at 2, the candidate itself being the first of its name.
    for (qint64 n = 2;; ++n) {
        const QString next = folder + filesteps::numberedName(info.fileName(), n);
        if (!taken(next))
            return next;
    }
}

std::optional<QString> FolderRejectDestination::hiddenFolder(const sources::PhotoLibraryScope& scope) const
{
    if (kind() == RejectDestinationKind::recoverableDelete)
        return std::nullopt;
    std::optional<QString> rejectPath;
    if (const auto record = m_destBookmarks.record(m_sourceId)) {
        const auto resolved = m_destBookmarks.resolvedFolderURL(record->id);
        // When the folder cannot be resolved just now, for instance on a drive that is not
        // mounted, its last known path keeps its photos hidden.
        rejectPath = resolved ? *resolved : record->lastResolvedPath;
    }
    if (!rejectPath || rejectPath->isEmpty())
        return std::nullopt;
    const QString reject = standardized(*rejectPath);
    if (scope.kind() == sources::PhotoLibraryScope::Kind::folder && m_folderRoots) {
        if (const auto root = m_folderRoots->resolvedURL(scope.rootId())) {
            QString scopePath = *root;
            if (!scope.relativePath().isEmpty())
                scopePath += u'/' + scope.relativePath();
            // Someone who opens the reject folder itself, or a folder in it, wants to see what is
            // there. With rejects in "/p/Rejects", the scope "/p/Rejects/Card" hides nothing,
            // while the scope "/p" hides "/p/Rejects".
            if (isAtOrBelow(standardized(scopePath), reject))
                return std::nullopt;
        }
    }
    return reject;
}

// The folder must be in standard form, as hiddenFolder() returns it. Assets that are not folder
// files are kept, and so is the order. Paths are compared as text, without following links.
sources::DedupAssetList FolderRejectDestination::photosOutside(const sources::DedupAssetList& assets,
                                                               const QString& folder)
{
    sources::DedupAssetList visible;
    visible.reserve(assets.size());
    for (const auto& asset : assets) {
        const auto* file = dynamic_cast<const sources::FolderDedupAsset*>(asset.get());
        if (file && isAtOrBelow(standardized(file->sourceFilePath()), folder))
            continue;
        visible.push_back(asset);
    }
    return visible;
}

sources::DedupAssetList FolderRejectDestination::visibleAssets(const sources::DedupAssetList& assets,
                                                               const sources::PhotoLibraryScope& scope) const
{
    const std::optional<QString> hidden = hiddenFolder(scope);
    return hidden ? photosOutside(assets, *hidden) : assets;
}

} // namespace pq::destinations
