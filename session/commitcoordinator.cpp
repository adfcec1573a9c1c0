#include "session/commitcoordinator.h"

#include <exception>
#include <set>
#include <string_view>

#include "decisions/reviewdecisionpersistence.h"
#include "decisions/reviewdecisionstore.h"
#include "session/catalogfront.h"
#include "session/dedupcachefront.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/partialcommiterror.h"
#include "sources/contracts/rejectdestinationcontrolling.h"
#include "sources/contracts/sourceids.h"
#include "stats/store/cleanupstatsstore.h"

namespace pq::session {

namespace {

bool isSource(const std::string& id, QLatin1String known)
{
    return id == std::string_view(known.data(), std::size_t(known.size()));
}

} // namespace

CommitCoordinator::CommitCoordinator(std::shared_ptr<sources::PhotoSourceCatalog> sources,
                                     decisions::ReviewDecisionStore& decisions,
                                     decisions::ReviewDecisionPersistence& persistence, CatalogFront& catalog,
                                     DedupCacheFront& cache, CommitStatistics statistics, platform::Clock& clock,
                                     Host& host)
    : m_sources(std::move(sources))
    , m_decisions(decisions)
    , m_persistence(persistence)
    , m_catalog(catalog)
    , m_cache(cache)
    , m_statistics(std::move(statistics))
    , m_clock(clock)
    , m_host(host)
{
}

void CommitCoordinator::setLastCommit(std::optional<destinations::PhotosCommitResult> value)
{
    m_lastCommit = std::move(value);
    Q_EMIT lastCommitChanged();
}

void CommitCoordinator::setIsCommitting(bool value)
{
    m_isCommitting = value;
    Q_EMIT isCommittingChanged();
}

void CommitCoordinator::setCommitError(std::optional<QString> value)
{
    m_commitError = std::move(value);
    Q_EMIT commitErrorChanged();
}

void CommitCoordinator::clearOutcome()
{
    setLastCommit(std::nullopt);
    setCommitError(std::nullopt);
}

std::optional<QString> CommitCoordinator::check(const sources::DedupAssetList& staged,
                                                const std::map<std::string, sources::DedupAssetList>& groups) const
{
    if (staged.empty())
        return QString::fromLatin1(nothingStagedMessage);
    if (!m_sources)
        return QStringLiteral("Photo sources are not ready.");
    // Decisions that could not be read, or were salvaged and not yet seen,
    // could let a kept photo go.
    if (std::optional<QString> hold = m_persistence.decisionDependentHold())
        return hold;
    for (const auto& [id, list] : groups) {
        sources::PhotoSource* source = m_sources->source(QString::fromStdString(id));
        if (source && !source->rejectDestination().isConfigured())
            return QStringLiteral("Choose where rejected photos should go first.");
    }
    return std::nullopt;
}

QCoro::Task<std::optional<destinations::PhotosCommitResult>> CommitCoordinator::commit(sources::DedupAssetList staged)
{
    // One run at a time: a second one could hand the same photos to a
    // destination again.
    if (m_isCommitting)
        co_return std::nullopt;
    std::map<std::string, sources::DedupAssetList> groups = groupRejectsBySource(staged);
    if (const std::optional<QString> refusal = check(staged, groups)) {
        setCommitError(refusal);
        co_return std::nullopt;
    }

    setIsCommitting(true);
    setCommitError(std::nullopt);
    const std::vector<stats::CleanupContribution> contributions =
        stats::makeContributions(staged, m_statistics.photoResources);
    // A photo staged now and un-staged while the run waits on a destination
    // stays where it is.
    std::unordered_set<std::string> stagedAtStart;
    for (const auto& asset : staged) {
        if (asset && m_decisions.pendingAssets().count(asset->uri()))
            stagedAtStart.insert(asset->uri());
    }
    const Outcome outcome = co_await runDestinations(std::move(groups), std::move(stagedAtStart));

    if (outcome.committedURIs.empty()) {
        setCommitError(outcome.failure ? *outcome.failure : QStringLiteral("This photo source cannot commit rejects yet."));
        setIsCommitting(false);
        co_return std::nullopt;
    }
    co_await record(staged, outcome, contributions);
    if (outcome.failure) {
        // What succeeded is done and recorded; the error names what did not.
        setCommitError(outcome.failure);
        setIsCommitting(false);
        co_return std::nullopt;
    }

    QStringList lines;
    for (const auto& result : outcome.results)
        lines.push_back(commitSummaryLine(result));
    destinations::PhotosCommitResult combined;
    if (outcome.results.size() == 1) {
        combined = outcome.results.front();
    } else {
        combined.assetURIs = outcome.committedURIs;
        combined.disposition = outcome.results.front().disposition;
    }
    combined.partSummaries = lines;
    setLastCommit(combined);
    setIsCommitting(false);
    co_return combined;
}

QCoro::Task<CommitCoordinator::Outcome>
CommitCoordinator::runDestinations(std::map<std::string, sources::DedupAssetList> groups,
                                   std::unordered_set<std::string> stagedAtStart)
{
    Outcome outcome;
    for (auto& [id, list] : groups) {
        sources::PhotoSource* source = m_sources->source(QString::fromStdString(id));
        if (!source)
            continue;
        std::erase_if(list, [&](const sources::DedupAssetRef& asset) {
            return stagedAtStart.count(asset->uri()) && !m_decisions.pendingAssets().count(asset->uri());
        });
        if (list.empty())
            continue;
        // The others still go; what they moved is recorded, so a retry never
        // hands those photos over again.
        auto fail = [&](const QString& text) {
            const QString line = source->displayName() + QStringLiteral(": ") + text;
            outcome.failure = outcome.failure ? *outcome.failure + QLatin1Char('\n') + line : line;
        };
        std::optional<destinations::PhotosCommitResult> result;
        try {
            result = co_await source->rejectDestination().commit(list);
        } catch (const destinations::PartialCommitError& e) {
            // The photos it dealt with before it stopped are gone from where
            // they were: they count as committed.
            fail(QString::fromUtf8(e.what()));
            if (!e.committed().assetURIs.empty())
                result = e.committed();
        } catch (const std::exception& e) {
            fail(QString::fromUtf8(e.what()));
        } catch (...) {
            fail(QStringLiteral("the commit failed."));
        }
        if (!result)
            continue;
        outcome.committedURIs.insert(outcome.committedURIs.end(), result->assetURIs.begin(), result->assetURIs.end());
        const stats::CleanupDisposition disposition = cleanupDisposition(result->disposition);
        outcome.results.push_back(*result);
        if (isSource(id, sources::photosSourceId)) {
            outcome.photosDisposition = disposition;
            if (m_statistics.recordRemovedPeople) {
                const std::set<std::string> done(result->assetURIs.begin(), result->assetURIs.end());
                sources::DedupAssetList committed;
                for (const auto& asset : list) {
                    if (done.count(asset->uri()))
                        committed.push_back(asset);
                }
                co_await m_statistics.recordRemovedPeople(std::move(committed));
            }
        } else if (isSource(id, sources::foldersSourceId)) {
            outcome.folderDisposition = disposition;
        }
    }
    co_return outcome;
}

QCoro::Task<> CommitCoordinator::record(const sources::DedupAssetList& staged, const Outcome& outcome,
                                        const std::vector<stats::CleanupContribution>& contributions)
{
    const std::set<std::string> committed(outcome.committedURIs.begin(), outcome.committedURIs.end());
    if (m_statistics.cleanup)
        m_statistics.cleanup->recordCommit(contributions, committed, outcome.photosDisposition,
                                           outcome.folderDisposition, kit::Date{m_clock.wallSecondsSince1970()});
    m_decisions.forgetCommitted(
        decisions::ReviewDecisionStore::URISet(outcome.committedURIs.begin(), outcome.committedURIs.end()));
    co_await m_catalog.syncLiveDecisions(staged);
    co_await m_persistence.saveNow();
    co_await pruneCommittedAssets(outcome.committedURIs);
}

QCoro::Task<> CommitCoordinator::pruneCommittedAssets(std::vector<std::string> uris)
{
    const std::unordered_set<std::string> keys = storage::identityKeySet(uris, m_host.cloudTokenByLocal());
    if (keys.empty())
        co_return;
    co_await m_cache.removeGroupsHolding(keys);
    m_host.dropFromGroups(std::unordered_set<std::string>(uris.begin(), uris.end()));
    co_await m_cache.saveNowInsteadOfLater();
}

} // namespace pq::session
