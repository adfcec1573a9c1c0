/*
 * Answers as a reject destination from one of three places, tried in a fixed order: the wrapped
 * real destination, then the stored choice, then the public fields a test sets. Choice and text
 * methods follow that order, so the public choice fields have no effect once either of the others
 * is present. The commit is never forwarded: it records its assets, waits at the gate if there is
 * one, then succeeds or fails as the script says.
 */
#include "support/scripteddestination.h"

#include <stdexcept>

#include <qcoro/qcorofuture.h>

#include "destinations/committexts.h"
#include "sources/contracts/partialcommiterror.h"
#include "sources/contracts/sourceids.h"

namespace pq::test {

ScriptedDestination::ScriptedDestination(QString id, QString surface)
    : m_id(std::move(id))
    , m_surface(std::move(surface))
{
}

// The id is read out of the store before the store is moved into its member; the member order in
// the class keeps it that way.
ScriptedDestination::ScriptedDestination(destinations::SourceRejectDestinationStore stored, QString surface)
    : m_id(stored.sourceId())
    , m_surface(std::move(surface))
    , m_stored(std::move(stored))
{
}

ScriptedDestination::ScriptedDestination(std::unique_ptr<destinations::RejectDestinationControlling> real)
    : m_id(real->sourceId())
    , m_real(std::move(real))
{
}

ScriptedDestination::~ScriptedDestination() = default;

QString ScriptedDestination::sourceId() const
{
    return m_id;
}

bool ScriptedDestination::isConfigured() const
{
    if (m_real)
        return m_real->isConfigured();
    return m_stored ? m_stored->isConfigured() : configured;
}

RejectDestinationKind ScriptedDestination::kind() const
{
    if (m_real)
        return m_real->kind();
    return m_stored ? m_stored->kind() : chosen;
}

destinations::RejectDestinationTarget ScriptedDestination::currentTarget() const
{
    if (m_real)
        return m_real->currentTarget();
    return m_stored ? m_stored->target() : destinations::RejectDestinationTarget{std::nullopt, targetTitle};
}

destinations::RejectDestinationCapabilities ScriptedDestination::capabilities() const
{
    if (m_real)
        return m_real->capabilities();
    destinations::RejectDestinationCapabilities c;
    c.recoverableDeleteConfirmSurface = m_surface;
    return c;
}

// In memory the target id is dropped, and a missing title leaves the earlier one standing: saving
// "Keep" and then saving without a title still shows "Keep". Any save marks the destination as
// configured.
void ScriptedDestination::save(RejectDestinationKind kind, std::optional<QString> targetID,
                               std::optional<QString> title)
{
    if (m_real) {
        m_real->save(kind, std::move(targetID), std::move(title));
        return;
    }
    if (m_stored) {
        m_stored->save(kind, targetID, title);
        return;
    }
    chosen = kind;
    if (title)
        targetTitle = *title;
    configured = true;
}

// Only a wrapped real destination takes the folder; the other two forms ignore the call.
void ScriptedDestination::setRelocateFolder(const QString& path, std::optional<QString> title)
{
    if (m_real)
        m_real->setRelocateFolder(path, std::move(title));
}

PhotosCommitDisposition ScriptedDestination::madeDisposition() const
{
    // A scripted disposition wins over the choice. Without one, kind() and currentTarget() decide,
    // so a wrapped destination set to relocate reports a move under its own target's title.
    if (disposition)
        return *disposition;
    const bool library = m_id == sources::photosSourceId;
    if (kind() == RejectDestinationKind::relocate) {
        const QString title = currentTarget().targetTitle;
        return library ? PhotosCommitDisposition::album(title, QStringLiteral("A1"))
                       : PhotosCommitDisposition::relocated(title, QStringLiteral("F1"));
    }
    return library ? PhotosCommitDisposition::deleted() : PhotosCommitDisposition::trashed();
}

QCoro::Task<PhotosCommitResult> ScriptedDestination::commit(sources::DedupAssetList assets)
{
    // Recorded before the gate, so a test can see that a commit has begun while it is still held.
    calls.push_back(assets);
    // The script is read after this wait, so a test may still set the failure while the commit is
    // held, and this object must outlive the wait. A gate already released lets later commits
    // straight through.
    if (gate)
        co_await gate->future();
    // Nothing was dealt with, so a plain error is thrown, without a partial result.
    if (failure && doneBeforeFailure == 0)
        throw std::runtime_error(*failure);
    PhotosCommitResult result;
    // With four assets and doneBeforeFailure at 2, the first two uris are reported and the partial
    // error follows. A number above the asset count is capped, yet the commit still throws.
    const std::size_t done = failure ? std::min(doneBeforeFailure, assets.size()) : assets.size();
    for (std::size_t i = 0; i < done; ++i)
        result.assetURIs.push_back(assets[i]->uri());
    result.disposition = madeDisposition();
    if (failure) {
        destinations::PartialCommitError error(*failure);
        // The error carries the finished part, so the caller can tell which photos were dealt with
        // before the failure.
        error.setCommitted(std::move(result));
        throw error;
    }
    co_return result;
}

// Without a real destination nothing is hidden, whatever the scope.
sources::DedupAssetList ScriptedDestination::visibleAssets(const sources::DedupAssetList& assets,
                                                           const sources::PhotoLibraryScope& scope) const
{
    return m_real ? m_real->visibleAssets(assets, scope) : assets;
}

void ScriptedDestination::refreshTarget()
{
    // Counted in all three forms, also when the call is passed on.
    ++refreshes;
    if (m_real)
        m_real->refreshTarget();
}

QString ScriptedDestination::place() const
{
    // Relocating names the target, any other kind the surface. The texts reach this only when no
    // real destination is wrapped.
    return kind() == RejectDestinationKind::relocate ? currentTarget().targetTitle : m_surface;
}

QString ScriptedDestination::statusSummary() const
{
    if (m_real)
        return m_real->statusSummary();
    if (!isConfigured())
        return QStringLiteral("Choose where rejected photos go");
    return QStringLiteral("Rejects go to ") + place();
}

QString ScriptedDestination::confirmTitle(qsizetype count) const
{
    if (m_real)
        return m_real->confirmTitle(count);
    return QStringLiteral("Move ") + destinations::commitCountPhrase(count) + QStringLiteral(" to ") + place()
        + QStringLiteral("?");
}

QString ScriptedDestination::confirmDetail() const
{
    if (m_real)
        return m_real->confirmDetail();
    return QStringLiteral("You can get them back from ") + place() + QStringLiteral(".");
}

QString ScriptedDestination::successTitle(qsizetype count) const
{
    if (m_real)
        return m_real->successTitle(count);
    return QStringLiteral("Moved ") + destinations::commitCountPhrase(count) + QStringLiteral(" to ") + place();
}

QString ScriptedDestination::successDetail(const std::optional<QString>& title) const
{
    if (m_real)
        return m_real->successDetail(title);
    return title ? QStringLiteral("Now in ") + *title : QStringLiteral("Done.");
}

void ScriptedDestination::release()
{
    // Without a gate there is nothing to let go, and the call does nothing.
    if (gate)
        gate->finish();
}

} // namespace pq::test
