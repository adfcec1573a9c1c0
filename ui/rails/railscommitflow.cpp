/*
 * Leads rejected photos from the request to commit through destination setup and confirmation to
 * the summary, kept as a few flags that dialogs can bind to. beginCommit() and destinationSaved()
 * ask firstRequest() until no source lacks a destination, and then the confirmation goes up.
 * commit() closes it and starts runCommit(), a coroutine that waits for the session and then for
 * the host's reload. Destinations are worked out anew on each call, so the texts are current when
 * read, and commitTextsChanged tells readers to read again. Changes to the flags end in
 * announceState(), which derives isBusy and blocksCommitCoach from them.
 */
#include "ui/rails/railscommitflow.h"

#include <QMetaObject>
#include <QPointer>

#include "platform/core/defaultsstore.h"
#include "platform/core/mainthread.h"
#include "session/pelloquintsession.h"
#include "session/statsservice.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/sourceids.h"
#include "ui/common/bytecount.h"

namespace pq::ui::rails {

// m_defaults is bound through m_services because the parameter has been moved from by then; this
// relies on m_services being declared before m_defaults in the class.
RailsCommitFlow::RailsCommitFlow(DecisionRailsServices services, DecisionAssetListModel* rejected, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_defaults(*m_services.defaults)
    , m_rejected(rejected)
{
    Q_ASSERT(m_services.defaults);
    Q_ASSERT(m_rejected);
    // The confirmation's words depend on the count and the destinations;
    // the host's destination texts tell when a destination or the sources
    // change.
    connect(m_rejected, &DecisionAssetListModel::listChanged, this, &RailsCommitFlow::commitTextsChanged);
    // The store reports changes of any key, so the prefix keeps unrelated settings from refreshing
    // the texts. With this as the context object, the connection ends with the flow.
    connect(&m_defaults, &platform::DefaultsStore::valueChanged, this, [this](const QString& key) {
        if (key.startsWith(QLatin1String("rejectDestination.")))
            Q_EMIT commitTextsChanged();
    });
}

RailsCommitFlow::~RailsCommitFlow() = default;

// Asks the session, so it also tells of a commit that this flow did not start; m_commitRunning
// covers only this flow's own run.
bool RailsCommitFlow::isCommitting() const
{
    return m_services.session && m_services.session->commits().isCommitting();
}

pq::destinations::CommitSources RailsCommitFlow::catalogSources() const
{
    pq::destinations::CommitSources sources;
    if (!m_services.session || !m_services.session->photoSourceCatalog())
        return sources;
    // The pointers are borrowed: the list does not keep the sources alive, so it is built for one
    // call and not stored.
    for (const auto& source : m_services.session->photoSourceCatalog()->instances())
        sources.push_back(source.get());
    return sources;
}

// Empty without a session or catalog; callers must cope with that, as changeDestination() and
// placeName() do with their fallbacks.
pq::destinations::CommitDestinations RailsCommitFlow::commitDestinations() const
{
    if (!m_services.session || !m_services.session->photoSourceCatalog())
        return {};
    const pq::destinations::CommitSources sources = catalogSources();
    // The destinations depend only on which sources the photos come from.
    return pq::destinations::rejectDestinations(m_rejected->sourceSamples(), &sources);
}

pq::destinations::SourceRejectDestinationStore RailsCommitFlow::photosStore() const
{
    return pq::destinations::SourceRejectDestinationStore(QString(sources::photosSourceId), m_defaults);
}

// Gives the first source that still needs a destination, or nothing when all are settled. Without
// a session or catalog it also gives nothing, so beginCommit() then goes straight to the
// confirmation.
std::optional<pq::destinations::RejectDestinationRequest> RailsCommitFlow::firstRequest() const
{
    if (!m_services.session || !m_services.session->photoSourceCatalog())
        return std::nullopt;
    const pq::destinations::CommitSources sources = catalogSources();
    const std::optional<QString> id = pq::destinations::firstSourceNeedingRejectDestination(m_rejected->sourceSamples(), &sources);
    if (!id)
        return std::nullopt;
    return pq::destinations::RejectDestinationRequest{*id};
}

void RailsCommitFlow::beginCommit()
{
    // A second run would be refused by the session anyway; nothing to ask.
    if (m_rejected->count() == 0 || isCommitting() || m_commitRunning)
        return;
    if (std::optional<pq::destinations::RejectDestinationRequest> request = firstRequest()) {
        // Remembers that a commit is waiting, so that the last destinationSaved() goes on to the
        // confirmation. It stays set from one sheet to the next: with sources A and B unset,
        // saving A asks for B, and saving B confirms.
        m_pendingConfirmAfterSetup = true;
        setDestSetup(std::move(request));
        return;
    }
    setShowCommitConfirm(true);
}

void RailsCommitFlow::destinationSaved()
{
    // Cleared before the next request is set, because setDestSetup() ignores a request equal to
    // the current one; a source asked for twice in a row still gets a fresh setup.
    setDestSetup(std::nullopt);
    if (std::optional<pq::destinations::RejectDestinationRequest> request = firstRequest()) {
        setDestSetup(std::move(request));
        return;
    }
    if (!m_pendingConfirmAfterSetup)
        return;
    m_pendingConfirmAfterSetup = false;
    // The sheet is still closing: the confirmation comes in a later turn,
    // never from inside the sheet's own answer.
    m_confirmQueued = true;
    // m_confirmQueued counts towards isBusy(), so the host is told the flow is busy while no
    // dialog is up yet.
    announceState();
    // Having this as the context drops the queued call if the flow is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Nothing is announced between clearing the flag and raising the confirmation, so
            // isBusy does not drop in between.
            m_confirmQueued = false;
            showCommitConfirmation();
            announceState();
        },
        Qt::QueuedConnection);
}

void RailsCommitFlow::destinationSetupCancelled()
{
    // Without this, a later destinationSaved() would raise a confirmation for a commit the user
    // has given up.
    m_pendingConfirmAfterSetup = false;
    setDestSetup(std::nullopt);
}

void RailsCommitFlow::changeDestination()
{
    // The source is chosen in steps: the first destination's, else the first rejected photo's
    // type, else the photos source. With several destinations, only the first is offered for
    // change.
    QString sourceId = QString(sources::photosSourceId);
    const pq::destinations::CommitDestinations destinations = commitDestinations();
    if (!destinations.empty()) {
        sourceId = destinations.front()->sourceId();
    } else if (!m_rejected->entries().empty() && m_rejected->entries().front().asset) {
        sourceId = m_rejected->entries().front().asset->typeId();
    }
    setShowCommitConfirm(false);
    // Saving the new choice brings the confirmation back; cancelling does not.
    m_pendingConfirmAfterSetup = true;
    setDestSetup(pq::destinations::RejectDestinationRequest{sourceId});
}

void RailsCommitFlow::setShowCommitConfirm(bool value)
{
    if (value == m_showCommitConfirm)
        return;
    m_showCommitConfirm = value;
    Q_EMIT showCommitConfirmChanged();
    announceState();
}

void RailsCommitFlow::setShowCommitSummary(bool value)
{
    if (value == m_showCommitSummary)
        return;
    m_showCommitSummary = value;
    Q_EMIT showCommitSummaryChanged();
    announceState();
}

void RailsCommitFlow::setDestSetup(std::optional<pq::destinations::RejectDestinationRequest> request)
{
    // An equal request keeps the present controller, and with it the steps already taken in the
    // sheet.
    if (request == m_destSetup)
        return;
    m_destSetup = std::move(request);
    const auto& catalog = m_services.session ? m_services.session->photoSourceCatalog() : nullptr;
    // Null both when the request is cleared and when the catalog lacks the id. In the second case
    // m_destSetup stays set, so destinationSetupShown is still true.
    sources::PhotoSource* source = m_destSetup && catalog ? catalog->source(m_destSetup->id) : nullptr;
    m_destinationSetup.replace(source ? &source->rejectDestination() : nullptr, m_services.folderChooser, this,
                               [this] { destinationSaved(); }, [this] { destinationSetupCancelled(); });
    Q_EMIT destSetupChanged();
    announceState();
}

void RailsCommitFlow::setCommitRunning(bool value)
{
    // Needs no check for an equal value, since announceState() sends only differences.
    m_commitRunning = value;
    announceState();
}

bool RailsCommitFlow::isBusy() const
{
    return m_showCommitConfirm || m_showCommitSummary || m_destSetup.has_value() || m_commitRunning || m_confirmQueued;
}

void RailsCommitFlow::announceState()
{
    // The sent value is stored before the signal goes out, so a slot that changes the flow and
    // comes back here compares with the newest state.
    if (blocksCommitCoach() != m_announcedBlocks) {
        m_announcedBlocks = blocksCommitCoach();
        Q_EMIT blocksCommitCoachChanged();
    }
    if (isBusy() != m_announcedBusy) {
        m_announcedBusy = isBusy();
        Q_EMIT isBusyChanged();
    }
}

void RailsCommitFlow::commit()
{
    setShowCommitConfirm(false);
    platform::spawn(runCommit(), "rails commit");
}

QCoro::Task<> RailsCommitFlow::runCommit()
{
    // Callers can await this directly, past the checks in beginCommit(), so a second run is turned
    // away here too.
    if (m_commitRunning || !m_services.session)
        co_return;
    // These locals live in the coroutine's frame: the session outlasts the suspensions even if the
    // flow goes, and self tells afterwards whether members may still be touched.
    const QPointer<RailsCommitFlow> self(this);
    const std::shared_ptr<session::PelloquintSession> session = m_services.session;
    // The list as it is now; photos undone from here on stay where they are
    // (the session leaves out what is no longer staged).
    const sources::DedupAssetList assets = m_rejected->assets();
    // The review screen drops the committed photos from its lists before the
    // summary shows: the destinations are taken now.
    const pq::destinations::CommitDestinations destinations = commitDestinations();
    setCommitRunning(true);

    const std::optional<pq::destinations::PhotosCommitResult> result = co_await session->commits().commitRejects(assets);
    if (!self)
        co_return;
    if (!result) {
        // The session holds the error for the window's alert.
        setCommitRunning(false);
        co_return;
    }
    m_commitSummary = result;
    if (m_onCommitted) {
        // The copy keeps the callable, and whatever it captured, alive while its task is
        // suspended, even if the flow is destroyed or another action is set meanwhile.
        const CommittedAction reload = m_onCommitted;
        co_await reload();
        if (!self)
            co_return;
    }

    m_summaryTitle = pq::destinations::commitSuccessTitle(result->count(), destinations);
    m_summaryMessage = pq::destinations::commitSuccessDetail(result, destinations, photosStore());
    // Photo-library deletes stay in Recently Deleted on this machine: no
    // space leaves, so only the Trash gets a sentence.
    const std::optional<pq::stats::CleanupImpact> impact =
        session::StatsService({.cleanup = m_services.statistics}).lastImpact();
    // Zero bytes add no sentence; from 1 byte on, the formatted size is appended to the message.
    if (impact && impact->disposition == pq::stats::CleanupDisposition::trashed && impact->bytes >= 1)
        m_summaryMessage +=
            QStringLiteral(" About ") + ui::formatFileByteCount(impact->bytes) + QStringLiteral(" moved to Trash.");
    // Both texts are complete before this signal and before the summary is raised, so the dialog
    // does not open with the previous commit's words.
    Q_EMIT commitSummaryChanged();
    setShowCommitSummary(true);
    Q_EMIT committed();
    // Lowered last: the summary is already up, so isBusy passes from the running commit to the
    // dialog without a gap unless a slot closes it.
    setCommitRunning(false);
}

QString RailsCommitFlow::commitConfirmTitle() const
{
    return pq::destinations::commitConfirmTitle(m_rejected->count(), commitDestinations());
}

QString RailsCommitFlow::commitConfirmMessage() const
{
    return pq::destinations::commitConfirmDetail(commitDestinations());
}

QString RailsCommitFlow::commitButtonTitle() const
{
    const pq::destinations::CommitDestinations destinations = commitDestinations();
    // A single destination can be named on the button: a surface called "Trash" gives "Move to
    // Trash", other kinds just "Move". None or several fall through to the shared verb.
    if (destinations.size() == 1) {
        const pq::destinations::RejectDestinationControlling& only = *destinations.front();
        if (only.kind() == pq::destinations::RejectDestinationKind::recoverableDelete)
            return QStringLiteral("Move to ") + only.capabilities().recoverableDeleteConfirmSurface;
        return QStringLiteral("Move");
    }
    return pq::destinations::commitVerb(destinations, photosStore());
}

bool RailsCommitFlow::commitIsDestructive() const
{
    return pq::destinations::commitIsDestructive(commitDestinations(), photosStore());
}

QString RailsCommitFlow::placeName() const
{
    QStringList places;
    for (const pq::destinations::RejectDestinationControlling* destination : commitDestinations()) {
        QString place;
        if (!destination->isConfigured())
            place = QStringLiteral("the place you choose");
        else if (destination->kind() == pq::destinations::RejectDestinationKind::recoverableDelete)
            place = destination->capabilities().recoverableDeleteConfirmSurface;
        else
            place = destination->currentTarget().targetTitle;
        // A configured destination may still have no title; the same words then stand in for it.
        if (place.isEmpty())
            place = QStringLiteral("the place you choose");
        // Sources that share a place name it once: Trash, Trash and Archive read "Trash and
        // Archive".
        if (!places.contains(place))
            places.push_back(place);
    }
    return places.isEmpty() ? QStringLiteral("the place you choose") : places.join(QStringLiteral(" and "));
}

QString RailsCommitFlow::coachBody() const
{
    return QStringLiteral("Commit moves these to ") + placeName() + QStringLiteral(". Undo from the rail until then.");
}

QString RailsCommitFlow::commitWhatsThisText() const
{
    return QStringLiteral("Sends rejects to ") + placeName();
}

} // namespace pq::ui::rails
