/*
 * Puts the photo library's reject choice behind the destination interface: photos go either to
 * Recently Deleted or into an album. Every answer starts from m_store, so a saved choice shows in
 * the next text, filter or commit without a copy to refresh. commit() reads that choice and hands
 * the photos to one of two library tasks; the reject-album questions go to a RejectAlbumFilter
 * built from the choice at that moment. refreshTarget() closes the loop by writing a found album's
 * identifier back into the store, so later lookups go by identifier.
 */
#include "destinations/photos/photosrejectdestination.h"

#include "destinations/photos/rejectalbumcatalog.h"
#include "platform/core/mainthread.h"
#include "sources/contracts/sourceids.h"

namespace pq::destinations {

namespace {

// Used inside longer sentences, so it has no capital or full stop: 1 gives "1 photo", 0 gives "0
// photos", 12 gives "12 photos".
QString countPhrase(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 photo") : QStringLiteral("%1 photos").arg(count);
}

} // namespace

PhotosRejectDestination::PhotosRejectDestination(SourceRejectDestinationStore store, LibraryRef library)
    : m_sourceId(sources::photosSourceId)
    , m_store(std::move(store))
    , m_library(std::move(library))
{
    // Runs before any member reads the store, so a choice kept under the older keys is already in
    // place for the first isConfigured() or kind(). Later constructions over the same defaults
    // return early on the migration flag.
    SourceRejectDestinationStore::migrateLegacyPhotosKeys(m_store.defaults());
}

PhotosRejectDestination::Factory PhotosRejectDestination::factory(platform::DefaultsStore& defaults)
{
    // Only a reference to the defaults is captured, while the library is moved into each
    // destination made, which then shares its ownership.
    return [&defaults](LibraryRef library) {
        return std::make_unique<PhotosRejectDestination>(
            SourceRejectDestinationStore(sources::photosSourceId, defaults), std::move(library));
    };
}

const LibraryRef& PhotosRejectDestination::library() const
{
    return m_library;
}

QString PhotosRejectDestination::albumLabel() const
{
    const auto target = m_store.target();
    return albumDisplayLabel(target.targetID, target.targetTitle);
}

// Several texts here are repeated word for word in statusSummary(), confirmDetail() and
// successDetail(), and the default title also stands in
// SourceRejectDestinationStore::defaultTargetTitle. A change to one has to be made in the other.
RejectDestinationCapabilities PhotosRejectDestination::fixedCapabilities()
{
    RejectDestinationCapabilities c;
    c.recoverableDeleteCardTitle = QStringLiteral("Delete");
    c.recoverableDeleteCardDetail = QStringLiteral("Move to Recently Deleted. Recoverable in the Photo Library for about 30 days.");
    c.recoverableDeleteStatus = QStringLiteral("Recently Deleted — recoverable in the Photo Library");
    c.recoverableDeleteConfirmSurface = QStringLiteral("Recently Deleted");
    c.recoverableDeleteConfirmMessage =
        QStringLiteral("You can recover them from Recently Deleted in the Photo Library for about 30 days.");
    c.recoverableDeleteSuccessMessage = QStringLiteral("They’re in Recently Deleted.");
    c.relocateCardTitle = QStringLiteral("Place in Album");
    c.relocateCardDetail = QStringLiteral("Keep the photos in your library and add them to a user album.");
    c.relocateNoun = QStringLiteral("album");
    c.defaultRelocateTitle = QStringLiteral("Pelloquint-Duplicates");
    c.relocatePicker = RelocatePickerKind::photosAlbum;
    return c;
}

QString PhotosRejectDestination::sourceId() const
{
    return m_sourceId;
}

bool PhotosRejectDestination::isConfigured() const
{
    return m_store.isConfigured();
}

RejectDestinationKind PhotosRejectDestination::kind() const
{
    return m_store.kind();
}

RejectDestinationTarget PhotosRejectDestination::currentTarget() const
{
    return m_store.target();
}

RejectDestinationCapabilities PhotosRejectDestination::capabilities() const
{
    return fixedCapabilities();
}

void PhotosRejectDestination::save(RejectDestinationKind kind, std::optional<QString> targetID,
                                   std::optional<QString> targetTitle)
{
    m_store.save(kind, targetID, targetTitle);
}

// The target here is an album, set through save() or refreshTarget(), so a folder path changes
// nothing.
void PhotosRejectDestination::setRelocateFolder(const QString&, std::optional<QString>)
{
}

// The list is taken by value so that it lives in the coroutine across the suspensions. The members
// are used after the first one, so the destination has to outlive the task.
QCoro::Task<PhotosCommitResult> PhotosRejectDestination::commit(sources::DedupAssetList assets)
{
    co_await platform::resumeOnMainThread();
    PhotosAssetList photos;
    for (const auto& asset : assets) {
        // Assets of other kinds fail the cast and are left out without an error. Only a list with
        // no library photo at all ends in the exception below, which reaches the caller when the
        // task is awaited.
        if (auto photo = std::dynamic_pointer_cast<sources::PhotosDedupAsset>(asset))
            photos.push_back(std::move(photo));
    }
    if (photos.empty())
        throw PhotosCommitError(PhotosCommitError::Kind::empty);
    // Kind and target are read together, after the switch to the main thread and before the next
    // suspension, so a choice saved while the library works does not alter this commit.
    const auto kind = m_store.kind();
    const auto target = m_store.target();
    if (kind == RejectDestinationKind::recoverableDelete)
        co_return co_await deleteAssetsFromLibrary(std::move(photos), library());
    // An unbound target has no ID here, so the album is looked for by title. The store goes along
    // so that the album made or found is remembered and the next commit can use its identifier.
    co_return co_await addAssetsToRejectAlbum(std::move(photos), target.targetID, target.targetTitle, library(), &m_store);
}

QString PhotosRejectDestination::albumDisplayLabel(const std::optional<QString>& targetID, const QString& title)
{
    if (targetID && !targetID->isEmpty())
        return QStringLiteral("Album “%1”").arg(title);
    return QStringLiteral("New album “%1”").arg(title);
}

// An unconfigured store also reports recoverableDelete as its kind, so isConfigured() has to be
// asked first, or the summary would claim a choice nobody made.
QString PhotosRejectDestination::statusSummary() const
{
    if (!m_store.isConfigured())
        return QStringLiteral("Choose where rejected photos go");
    if (m_store.kind() == RejectDestinationKind::recoverableDelete)
        return QStringLiteral("Recently Deleted — recoverable in the Photo Library");
    return albumLabel();
}

QString PhotosRejectDestination::confirmTitle(qsizetype count) const
{
    if (m_store.kind() == RejectDestinationKind::recoverableDelete)
        return QStringLiteral("Move %1 to Recently Deleted?").arg(countPhrase(count));
    // Both values are filled in by one arg() call, so a "%1" inside an album title stays as typed.
    // With 3 photos and an unbound title "Rejects" the question reads: Add 3 photos to New album
    // “Rejects”?
    return QStringLiteral("Add %1 to %2?").arg(countPhrase(count), albumLabel());
}

QString PhotosRejectDestination::confirmDetail() const
{
    if (m_store.kind() == RejectDestinationKind::recoverableDelete)
        return QStringLiteral("You can recover them from Recently Deleted in the Photo Library for about 30 days.");
    const auto id = m_store.target().targetID;
    if (id && !id->isEmpty())
        return QStringLiteral("Photos stay in your library and are added to this album (not deleted).");
    return QStringLiteral("The Photo Library creates the album if needed and keeps the photos in your library (not deleted).");
}

QString PhotosRejectDestination::successTitle(qsizetype count) const
{
    if (m_store.kind() == RejectDestinationKind::recoverableDelete)
        return QStringLiteral("Removed %1").arg(countPhrase(count));
    return QStringLiteral("Moved %1").arg(countPhrase(count));
}

QString PhotosRejectDestination::successDetail(const std::optional<QString>& targetTitle) const
{
    if (m_store.kind() == RejectDestinationKind::recoverableDelete)
        return QStringLiteral("They’re in Recently Deleted.");
    // The title the caller passes wins over the stored one, so the text can name the album a
    // commit really used.
    const QString title = targetTitle ? *targetTitle : m_store.target().targetTitle;
    return QStringLiteral("They’re in the album “%1” and still in your library.").arg(title);
}

// The filter gets copies of the choice and a shared hold on the library. It doesn't follow later
// saves, so ask for a new one after the choice changes.
RejectAlbumFilter PhotosRejectDestination::rejectAlbumFilter() const
{
    return RejectAlbumFilter(m_store.isConfigured() && m_store.kind() == RejectDestinationKind::relocate,
                             m_store.target(), library());
}

std::optional<photolibrary::LibraryCollection> PhotosRejectDestination::findRejectAlbum() const
{
    // The flag has no effect on this lookup, which goes by the target alone. The album is
    // therefore found even while the choice is Recently Deleted or not yet made.
    return RejectAlbumFilter(true, m_store.target(), library()).findRejectAlbum();
}

std::set<std::string> PhotosRejectDestination::assetIdentifiers(const photolibrary::LibraryCollection& album) const
{
    return RejectAlbumFilter(true, m_store.target(), library()).assetIdentifiers(album);
}

std::set<std::string> PhotosRejectDestination::rejectAlbumAssetIdentifiers() const
{
    return rejectAlbumFilter().rejectAlbumAssetIdentifiers();
}

bool PhotosRejectDestination::isRejectAlbum(const sources::PhotoLibraryScope& scope) const
{
    return rejectAlbumFilter().isRejectAlbum(scope);
}

sources::DedupAssetList PhotosRejectDestination::visibleAssets(const sources::DedupAssetList& assets,
                                                               const sources::PhotoLibraryScope& scope) const
{
    return rejectAlbumFilter().visibleAssets(assets, scope);
}

// Binds a choice known only by title to the album that now carries it. From then on the identifier
// finds the album, even if the user renames it.
void PhotosRejectDestination::refreshTarget()
{
    if (!m_store.isConfigured() || m_store.kind() != RejectDestinationKind::relocate)
        return;
    const auto target = m_store.target();
    // A bound target is left as it is, which also saves a library lookup.
    if (target.targetID && !target.targetID->isEmpty())
        return;
    const auto album = findRejectAlbum();
    // With no such album yet the choice stays title-only, and the commit creates the album when it
    // needs it.
    if (!album)
        return;
    const QString title = album->localizedTitle ? QString::fromStdString(*album->localizedTitle) : target.targetTitle;
    m_store.rememberAlbum(QString::fromStdString(album->localIdentifier), title);
}

std::vector<RejectAlbum> PhotosRejectDestination::albums() const
{
    return RejectAlbumCatalog::loadEntries(library());
}

} // namespace pq::destinations
