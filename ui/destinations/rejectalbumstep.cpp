/*
 * Lists the albums, tracks the picked one and stores the user's choice in the destination the
 * sheet holds. load() fills the list model and preselects the target, selectAlbum() moves the
 * selection, and useSelectedAlbum() or createNamedAlbum() saves and then has the sheet emit
 * saved(). The selected id is held here and mirrored into the list model, so both must change
 * together through setSelectedAlbumID().
 */
#include "ui/destinations/rejectalbumstep.h"

#include "ui/destinations/rejectdestinationsetupcontroller.h"

namespace pq::ui::destinations {

using pq::destinations::RejectDestinationKind;

RejectAlbumStep::RejectAlbumStep(RejectDestinationSetupController& sheet, AlbumLoader albumLoader)
    : QObject(&sheet)
    , m_sheet(sheet)
    , m_albumLoader(std::move(albumLoader))
    , m_albums(new RejectAlbumListModel(this))
{
    // Without a library there are no albums to list.
    if (!m_albumLoader)
        m_albumLoader = [] { return std::vector<Entry>{}; };
}

RejectAlbumStep::~RejectAlbumStep() = default;

QString RejectAlbumStep::albumCountText() const
{
    // Plural also for one album, as the sheet has always said.
    if (albumCount() > 0)
        return QStringLiteral("%1 albums available").arg(albumCount());
    return QStringLiteral("No user albums yet — create one above.");
}

void RejectAlbumStep::createNamedAlbum()
{
    // Clearing first also lets a repeated failure notify again, since setValidationMessage()
    // ignores a text equal to the present one.
    m_sheet.setValidationMessage({});
    const QString name = m_sheet.newRelocateTitle().trimmed();
    if (name.isEmpty()) {
        m_sheet.setValidationMessage(QStringLiteral("Enter a name for the new album."));
        return;
    }
    // The destination finds or makes the album by this title when it commits.
    m_sheet.m_destination.save(RejectDestinationKind::relocate, std::nullopt, name);
    Q_EMIT m_sheet.saved();
}

void RejectAlbumStep::selectAlbum(const QString& albumId)
{
    setSelectedAlbumID(albumId);
}

void RejectAlbumStep::useSelectedAlbum()
{
    m_sheet.setValidationMessage({});
    // An empty id counts as no selection, and an id that is not in the list gives a null entry
    // too.
    const Entry* entry = m_selectedAlbumID && !m_selectedAlbumID->isEmpty() ? m_albums->find(*m_selectedAlbumID) : nullptr;
    if (!entry) {
        m_sheet.setValidationMessage(QStringLiteral("Select an album."));
        return;
    }
    m_sheet.m_destination.save(RejectDestinationKind::relocate, entry->id, entry->title);
    Q_EMIT m_sheet.saved();
}

void RejectAlbumStep::load(const std::optional<QString>& targetID)
{
    m_albums->setEntries(m_albumLoader());
    Q_EMIT albumsChanged();
    // Looked up in the list just set, so the entries must be in place first. A target that is not
    // listed leaves the selection as it was.
    if (targetID && m_albums->find(*targetID))
        setSelectedAlbumID(targetID);
}

void RejectAlbumStep::reset()
{
    // Deselected while the rows still exist, so the marked row gets its change signal before the
    // list is emptied.
    setSelectedAlbumID(std::nullopt);
    if (albumCount() > 0) {
        m_albums->setEntries({});
        Q_EMIT albumsChanged();
    }
}

void RejectAlbumStep::setSelectedAlbumID(const std::optional<QString>& id)
{
    if (id == m_selectedAlbumID)
        return;
    m_selectedAlbumID = id;
    m_albums->setSelectedId(id);
    Q_EMIT selectedAlbumIDChanged();
}

} // namespace pq::ui::destinations
