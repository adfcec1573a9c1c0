// The commit of staged rejects: source by source through each reject
// destination, then statistics, forgetting and saving the decisions, and
// pruning the committed photos from the cache and the groups.
#include "session/commit.h"

#include <algorithm>
#include <exception>
#include <set>
#include <unordered_set>

#include "decisions/reviewdecisionpersistence.h"
#include "decisions/reviewdecisionstore.h"
#include "sources/contracts/photosdedupasset.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/partialcommiterror.h"
#include "sources/contracts/rejectdestinationcontrolling.h"
#include "sources/contracts/sourceids.h"
#include "session/pelloquintsession.h"
#include "session/photolibrarystats.h"
#include "sources/photos/applephotossource.h"
#include "stats/cleanupcontribution.h"
#include "stats/store/cleanupstatsstore.h"
#include "stats/store/deletedpersonstatsstore.h"
#include "storage/dedup/identitykeys.h"

namespace pq::session {

stats::CleanupDisposition cleanupDisposition(const destinations::PhotosCommitDisposition& disposition)
{
    using Kind = destinations::PhotosCommitDisposition::Kind;
    switch (disposition.kind()) {
    case Kind::album: return stats::CleanupDisposition::album;
    case Kind::relocated: return stats::CleanupDisposition::relocated;
    case Kind::deleted: return stats::CleanupDisposition::deleted;
    case Kind::trashed: return stats::CleanupDisposition::trashed;
    }
    return stats::CleanupDisposition::deleted;
}

QString commitSummaryLine(const destinations::PhotosCommitResult& result)
{
    using Kind = destinations::PhotosCommitDisposition::Kind;
    const QString count = QString::number(result.count());
    switch (result.disposition.kind()) {
    case Kind::album: return count + QStringLiteral(" added to ") + result.disposition.title();
    case Kind::relocated: return count + QStringLiteral(" moved to ") + result.disposition.title();
    case Kind::deleted: return count + QStringLiteral(" moved to Recently Deleted");
    case Kind::trashed: return count + QStringLiteral(" moved to Trash");
    }
    return count;
}

std::map<std::string, sources::DedupAssetList> PelloquintSession::groupRejectsBySource(const sources::DedupAssetList& assets)
{
    std::map<std::string, sources::DedupAssetList> groups;
    // A photo listed twice would be handed to its destination twice.
    std::unordered_set<std::string> seen;
    for (const auto& asset : assets) {
        if (!asset || !seen.insert(asset->uri()).second)
            continue;
        groups[asset->typeId().toStdString()].push_back(asset);
    }
    return groups;
}

QCoro::Task<std::optional<destinations::PhotosCommitResult>>
PelloquintSession::commitRejects(std::optional<sources::DedupAssetList> given)
{
    const auto keep = shared_from_this();
    // One run at a time: a second one could hand the same photos to a
    // destination again.
    if (m_isCommitting)
        co_return std::nullopt;

    const sources::DedupAssetList staged =
        given ? std::move(*given) : (m_decisions ? m_decisions->pendingRejectedAssets() : sources::DedupAssetList{});
    if (staged.empty()) {
        setCommitError(QStringLiteral("Mark photos Remove in a stack before emptying Rejected."));
        co_return std::nullopt;
    }
    if (!m_photoSourceCatalog) {
        setCommitError(QStringLiteral("Photo sources are not ready."));
        co_return std::nullopt;
    }
    const std::map<std::string, sources::DedupAssetList> groups = groupRejectsBySource(staged);
    for (const auto& [id, list] : groups) {
        sources::PhotoSource* source = m_photoSourceCatalog->source(QString::fromStdString(id));
        if (!source)
            continue;
        if (!source->rejectDestination().isConfigured()) {
            setCommitError(QStringLiteral("Choose where rejected photos should go first."));
            co_return std::nullopt;
        }
    }

    setIsCommitting(true);
    setCommitError(std::nullopt);
    // Library photos are measured and their people looked up in the library
    // the catalog's photo-library source reads.
    const sources::ApplePhotosSource* library = m_photoSourceCatalog->photos();
    const std::vector<stats::CleanupContribution> contributions =
        stats::makeContributions(staged, library ? photoResourceLister(*library) : stats::PhotoResourceLister{});

    std::vector<destinations::PhotosCommitResult> results;
    std::vector<std::string> committedURIs;
    std::optional<stats::CleanupDisposition> photosDisposition;
    std::optional<stats::CleanupDisposition> folderDisposition;
    std::optional<QString> failure;
    for (const auto& [id, list] : groups) {
        sources::PhotoSource* source = m_photoSourceCatalog->source(QString::fromStdString(id));
        if (!source)
            continue;
        // The others still go; what they moved is recorded below, so a retry
        // never hands those photos over again.
        auto fail = [&](const QString& text) {
            const QString line = source->displayName() + QStringLiteral(": ") + text;
            failure = failure ? *failure + QLatin1Char('\n') + line : line;
        };
        std::optional<destinations::PhotosCommitResult> outcome;
        try {
            outcome = co_await source->rejectDestination().commit(list);
        } catch (const destinations::PartialCommitError& e) {
            // The photos it dealt with before it stopped are gone from where
            // they were: they count as committed.
            fail(QString::fromUtf8(e.what()));
            if (!e.committed().assetURIs.empty())
                outcome = e.committed();
        } catch (const std::exception& e) {
            fail(QString::fromUtf8(e.what()));
        } catch (...) {
            fail(QStringLiteral("the commit failed."));
        }
        if (!outcome)
            continue;
        const destinations::PhotosCommitResult& result = *outcome;
        committedURIs.insert(committedURIs.end(), result.assetURIs.begin(), result.assetURIs.end());
        const stats::CleanupDisposition disposition = cleanupDisposition(result.disposition);
        results.push_back(result);
        if (id == std::string(sources::photosSourceId.data(), std::size_t(sources::photosSourceId.size()))) {
            photosDisposition = disposition;
            const std::set<std::string> done(result.assetURIs.begin(), result.assetURIs.end());
            std::vector<std::shared_ptr<sources::PhotosDedupAsset>> photos;
            for (const auto& asset : list) {
                auto photo = std::dynamic_pointer_cast<sources::PhotosDedupAsset>(asset);
                if (photo && done.count(photo->uri()))
                    photos.push_back(std::move(photo));
            }
            stats::DeletedPersonStatsStore& persons =
                m_commitServices.deletedPersons
                    ? *m_commitServices.deletedPersons
                    : stats::DeletedPersonStatsStore::shared(library ? faceAlbumLister(*library) : stats::FaceAlbumLister{});
            co_await persons.recordDeletions(std::move(photos));
        } else if (id == std::string(sources::foldersSourceId.data(), std::size_t(sources::foldersSourceId.size()))) {
            folderDisposition = disposition;
        }
    }

    if (committedURIs.empty()) {
        setCommitError(failure ? *failure : QStringLiteral("This photo source cannot commit rejects yet."));
        setIsCommitting(false);
        co_return std::nullopt;
    }

    stats::CleanupStatsStore& cleanup =
        m_commitServices.cleanupStats ? *m_commitServices.cleanupStats : stats::CleanupStatsStore::shared();
    const std::set<std::string> committedSet(committedURIs.begin(), committedURIs.end());
    cleanup.recordCommit(contributions, committedSet, photosDisposition, folderDisposition,
                         kit::Date{m_clock->wallSecondsSince1970()});
    if (m_decisions)
        m_decisions->forgetCommitted(decisions::ReviewDecisionStore::URISet(committedURIs.begin(), committedURIs.end()));
    co_await syncLiveDecisions(staged);
    if (m_decisionPersistence)
        co_await m_decisionPersistence->saveNow();
    co_await pruneCommittedAssets(committedURIs);

    if (failure) {
        // What succeeded is done and recorded; the error names what did not.
        setCommitError(failure);
        setIsCommitting(false);
        co_return std::nullopt;
    }

    QStringList lines;
    for (const auto& result : results)
        lines.push_back(commitSummaryLine(result));
    destinations::PhotosCommitResult combined;
    if (results.size() == 1) {
        combined = results.front();
        combined.partSummaries = lines;
    } else {
        combined.assetURIs = committedURIs;
        combined.disposition = results.front().disposition;
        combined.partSummaries = lines;
    }
    setLastCommit(combined);
    setIsCommitting(false);
    co_return combined;
}

QCoro::Task<> PelloquintSession::pruneCommittedAssets(std::vector<std::string> uris)
{
    const auto keep = shared_from_this();
    const std::unordered_set<std::string> keys = storage::identityKeySet(uris, m_cloudIdentity.cloudTokenByLocal);
    if (keys.empty())
        co_return;
    const std::unordered_set<std::string> committed(uris.begin(), uris.end());
    if (!m_cacheLoaded)
        co_await loadCacheEnvelopeIfNeeded(false);
    if (m_cacheEnvelope)
        m_cacheEnvelope->removeGroups(keys, *m_clock);

    auto isCommitted = [&](const sources::DedupAssetRef& asset) { return committed.count(asset->uri()) > 0; };
    bool replaced = false;
    for (const std::string& id : m_workOrder) {
        // The queue keeps no committed photo either: a later analysis could
        // otherwise stack it again.
        if (const auto work = m_workByID.find(id); work != m_workByID.end())
            std::erase_if(work->second.assets, isCommitted);
        const auto it = m_scanStorage.find(id);
        if (it == m_scanStorage.end())
            continue;
        const GroupScanSnapshot& old = it->second;
        bool touched = std::any_of(old.assets.begin(), old.assets.end(), isCommitted);
        if (!touched && old.plan) {
            for (const kit::DuplicateStack& stack : old.plan->allStacks()) {
                touched = std::any_of(stack.members().begin(), stack.members().end(),
                                      [&](const kit::AssetRef& member) { return committed.count(member->uri()) > 0; });
                if (touched)
                    break;
            }
        }
        if (!touched)
            continue;
        GroupScanSnapshot snapshot;
        snapshot.id = old.id;
        snapshot.title = old.title;
        snapshot.startDate = old.startDate;
        snapshot.endDate = old.endDate;
        snapshot.assets = old.assets;
        std::erase_if(snapshot.assets, isCommitted);
        snapshot.phase = GroupScanPhase::deferred();
        it->second = std::move(snapshot);
        replaced = true;
    }
    if (replaced) {
        updateScanCounters();
        m_lastUIPublish = m_clock->now();
        setGroupScans(m_scanStorage);
        recomputeScanFlags();
        if (m_activeGroupID) {
            if (const auto it = m_scanStorage.find(*m_activeGroupID); it != m_scanStorage.end())
                applyPlan(it->second);
        }
    }
    if (m_cacheSaveTask)
        m_cacheSaveTask->cancel();
    co_await saveCacheNow();
}

} // namespace pq::session
