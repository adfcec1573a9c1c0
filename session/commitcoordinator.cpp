#include "session/commitcoordinator.h"

#include <utility>

#include <qcoro/qcorofuture.h>

#include <QDir>
#include <QPointer>

#include <exception>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include "decisions/reviewdecisionpersistence.h"
#include "decisions/reviewdecisionstore.h"
#include "session/dedupcachefront.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/partialcommiterror.h"
#include "sources/contracts/rejectdestinationcontrolling.h"
#include "sources/contracts/sourceids.h"
#include "sources/contracts/filereference.h"
#include "sources/contracts/folderdedupasset.h"
#include "stats/store/cleanupstatsstore.h"
#include "storage/stores/storefolderlock.h"
#include "storage/stores/storeproblems.h"
#include "platform/core/maintask.h"
#include "platform/core/mainthread.h"

namespace pq::session {

namespace {

bool isSource(const std::string& id, QLatin1String known)
{
    return id == std::string_view(known.data(), std::size_t(known.size()));
}

std::string_view valueOf(std::string_view wire, std::string_view prefix)
{
    return wire.substr(prefix.size());
}

// The folder photo a stored decision names, as far as its identity tells:
// its file, the path it had and its place below its root. None for an
// identity that names no file of a folder.
sources::DedupAssetRef storedFolderPhoto(const decisions::DecisionIdentity& identity)
{
    namespace Prefix = storage::IdentityKeyPrefix;
    sources::FolderDedupAsset::Fields fields;
    for (const auto& wire : identity.wires) {
        if (wire.starts_with(Prefix::local) && sources::parseFileReferenceURI(valueOf(wire, Prefix::local)))
            fields.fileReferenceURI = std::string(valueOf(wire, Prefix::local));
        else if (wire.starts_with(Prefix::path))
            fields.sourceFilePath = QString::fromStdString(std::string(valueOf(wire, Prefix::path)));
        else if (const auto parts = storage::parseRootPathKey(wire)) {
            fields.relativePath = parts->relativePath;
            fields.capturedDate = parts->capturedAt;
            if (parts->pixelSize)
                fields.pixelSize = *parts->pixelSize;
        } else if (wire.starts_with(Prefix::relativePath) && fields.relativePath.isEmpty())
            fields.relativePath = QString::fromStdString(std::string(valueOf(wire, Prefix::relativePath)));
        else if (wire.starts_with(Prefix::name))
            fields.fileName = QString::fromStdString(std::string(valueOf(wire, Prefix::name)));
    }
    if (fields.fileReferenceURI.empty() || fields.sourceFilePath.isEmpty())
        return nullptr;
    if (fields.fileName.isEmpty())
        fields.fileName = fields.sourceFilePath.mid(fields.sourceFilePath.lastIndexOf(u'/') + 1);
    if (fields.relativePath.isEmpty())
        fields.relativePath = fields.fileName;
    return sources::FolderDedupAsset::make(std::move(fields));
}

// The files a staged photo's decision was made for that are no longer the
// one at its place: a copy put back there (from the reject folder) after a
// commit was cut short is another file, and the decision is settled by
// where the first one went. Only files of the photo's own device count: a
// decision made on another machine names files of other disks. Each with
// the wire that names it.
std::vector<std::pair<sources::DedupAssetRef, std::string>> earlierFilesOf(const decisions::DecisionIdentity& identity,
                                                                           const sources::DedupAsset& photo)
{
    namespace Prefix = storage::IdentityKeyPrefix;
    std::vector<std::pair<sources::DedupAssetRef, std::string>> files;
    const auto* file = dynamic_cast<const sources::FolderDedupAsset*>(&photo);
    const auto own = file ? sources::parseFileReferenceURI(file->fileReferenceURI()) : std::nullopt;
    if (!own || file->sourceFilePath().isEmpty())
        return files;
    for (const auto& wire : identity.wires) {
        if (!wire.starts_with(Prefix::local))
            continue;
        const std::string_view reference = valueOf(wire, Prefix::local);
        const auto earlier = sources::parseFileReferenceURI(reference);
        if (!earlier || *earlier == *own || earlier->device != own->device)
            continue;
        sources::FolderDedupAsset::Fields fields = file->fields();
        fields.fileReferenceURI = std::string(reference);
        files.emplace_back(sources::FolderDedupAsset::make(std::move(fields)), wire);
    }
    return files;
}

// The photo as it is where the commit put it, so that its size is read
// there.
sources::DedupAssetRef foundAt(const sources::DedupAssetRef& asset, const QString& path)
{
    const auto* file = dynamic_cast<const sources::FolderDedupAsset*>(asset.get());
    if (!file)
        return asset;
    sources::FolderDedupAsset::Fields fields = file->fields();
    fields.sourceFilePath = path;
    auto moved = sources::FolderDedupAsset::make(std::move(fields));
    if (const auto info = asset->imageInfo())
        moved->setImageInfo(info);
    moved->setLocationCity(asset->locationCity());
    moved->setLocationCountry(asset->locationCountry());
    return moved;
}

} // namespace

std::optional<QString> CommitCoordinator::storeFolder() const
{
    try {
        return m_folders.root();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

CommitCoordinator::CommitCoordinator(std::shared_ptr<sources::PhotoSourceCatalog> sources,
                                     decisions::ReviewDecisionStore& decisions,
                                     decisions::ReviewDecisionPersistence& persistence, DedupCacheFront& cache,
                                     CommitStatistics statistics, platform::StoreFolders folders,
                                     platform::Clock& clock, Host& host)
    : m_sources(std::move(sources))
    , m_decisions(decisions)
    , m_persistence(persistence)
    , m_cache(cache)
    , m_statistics(std::move(statistics))
    , m_folders(std::move(folders))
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
    if (m_isCommitting || m_isWaitingForStore)
        co_return std::nullopt;
    // The next start settles a commit cut short: what it finds moved is
    // closed then; the rest, still staged, goes now.
    if (m_isReconciling) {
        co_await settlementEnded();
        if (m_isCommitting || m_isWaitingForStore || m_isReconciling)
            co_return std::nullopt;
        std::erase_if(staged, [&](const sources::DedupAssetRef& asset) {
            return asset && !m_decisions.pendingAssets().count(asset->uri());
        });
    }
    // One process at a time over the store: another process's commit ends
    // (its decisions and statistics written) before this one reads them.
    m_isWaitingForStore = true;
    storage::StoreFolderLock::Holder hold;
    if (const std::optional<QString> folder = storeFolder()) {
        const QPointer<CommitCoordinator> self(this);
        const QString lockFile = QDir(*folder).filePath(storage::StoreFolderLock::fileName);
        // Named, not made inside the co_await: g++ 12 destroys the captures
        // of a lambda made there twice.
        storage::StoreFolderLock::WaitNotice notice = [self, folder = *folder, lockFile] {
            const QString holder = storage::StoreFolderLock::holderText(folder);
            platform::postToMainThread([self, holder, lockFile] {
                if (!self || !self->m_isWaitingForStore)
                    return;
                self->m_waitingForLock = true;
                storage::StoreProblems::Problem problem;
                problem.kind = storage::StoreProblems::Kind::waiting;
                problem.file = lockFile;
                problem.title = QStringLiteral("Waiting for another Pelloquintar process");
                problem.message = QStringLiteral("The commit waits for %1 to finish with your review decisions. It "
                                                 "goes on by itself once that process is done.")
                                      .arg(holder);
                qInfo("%s", qPrintable(problem.message));
                if (self->m_problems)
                    self->m_problems->report(std::move(problem));
            });
        };
        auto acquiring = storage::StoreFolderLock::acquireAsync(*folder, std::move(notice));
        hold = co_await std::move(acquiring);
        if (std::exchange(m_waitingForLock, false) && m_problems)
            m_problems->resolve(lockFile, storage::StoreProblems::Kind::waiting);
        // Without the lock another process's commit could run at once over
        // the same decisions and statistics: nothing goes.
        if (const std::optional<QString>& failure = hold.failure()) {
            m_isWaitingForStore = false;
            setCommitError(QStringLiteral("No photos were committed: the lock on your review decisions could not "
                                          "be taken (%1).")
                               .arg(*failure));
            co_return std::nullopt;
        }
    }
    // What another process decided meanwhile joins the decisions (they are
    // read only when it wrote); the rejects about to go are saved as staged,
    // so that a run cut short is settled at the next start.
    co_await m_persistence.catchUpAndStage();
    // A settlement begun meanwhile (the first load's) ends first: what it
    // closes is not handed over again.
    while (m_isReconciling)
        co_await settlementEnded();
    m_isWaitingForStore = false;
    std::erase_if(staged, [&](const sources::DedupAssetRef& asset) {
        return asset && (m_decisions.isTombstoned(asset->uri()) || m_decisions.keepAssets().count(asset->uri()));
    });
    // What an earlier run that never finished moved is done: it is recorded
    // now and is not handed over again.
    const std::unordered_set<std::string> closed = co_await reconcileInterruptedCommits(staged);
    std::erase_if(staged, [&](const sources::DedupAssetRef& asset) { return asset && closed.contains(asset->uri()); });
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
        stats::makeContributions(staged, m_statistics.placeNames, m_statistics.photoResources);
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
    co_await record(outcome, contributions);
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

platform::KeptTask<std::optional<destinations::PhotosCommitResult>>
CommitCoordinator::commitRejects(sources::DedupAssetList assets)
{
    co_return co_await commit(std::move(assets));
}

platform::KeptTask<std::optional<destinations::PhotosCommitResult>> CommitCoordinator::commitAllStagedRejects()
{
    co_return co_await commit(m_decisions.pendingRejectedAssets());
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

QCoro::Task<> CommitCoordinator::record(const Outcome& outcome,
                                        const std::vector<stats::CleanupContribution>& contributions)
{
    // The photos are counted, and the count written, before their decisions
    // are closed: a process that ends in between leaves them staged and
    // moved, and the next start records them again under the same event
    // (its id is made from the photos), which counts them once.
    const std::set<std::string> committed(outcome.committedURIs.begin(), outcome.committedURIs.end());
    if (m_statistics.cleanup) {
        m_statistics.cleanup->recordCommit(contributions, committed, outcome.photosDisposition,
                                           outcome.folderDisposition, kit::Date{m_clock.wallSecondsSince1970()});
        co_await m_statistics.cleanup->flush();
    }
    m_decisions.forgetCommitted(
        decisions::ReviewDecisionStore::URISet(outcome.committedURIs.begin(), outcome.committedURIs.end()));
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

QCoro::Task<> CommitCoordinator::settlementEnded()
{
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    QFuture<void> settled = waiter->future();
    m_reconcileWaiters.push_back(std::move(waiter));
    co_await settled;
}

QCoro::Task<> CommitCoordinator::reconcileOnceAfterLoad()
{
    if (m_reconciledAfterLoad)
        co_return;
    m_reconciledAfterLoad = true;
    co_await reconcileInterruptedCommits();
}

QCoro::Task<std::unordered_set<std::string>>
CommitCoordinator::reconcileInterruptedCommits(sources::DedupAssetList staged)
{
    std::unordered_set<std::string> closed;
    if (!m_sources || m_isCommitting || m_isReconciling)
        co_return closed;
    // The search goes in slices, a turn of the main thread each, so that
    // thousands of staged photos (a look at each file) never hold the
    // window. Meanwhile no commit runs: it would count the photos again.
    m_isReconciling = true;
    struct Settling {
        CommitCoordinator& self;
        ~Settling()
        {
            self.m_isReconciling = false;
            for (const auto& waiter : std::exchange(self.m_reconcileWaiters, {}))
                waiter->finish();
        }
    } settling{*this};
    constexpr std::size_t sliceLength = 256;
    std::size_t sliced = 0;
    const auto sliceDone = [&sliced] {
        if (++sliced < sliceLength)
            return false;
        sliced = 0;
        return true;
    };

    // The parked staged rejects, by the photo each names; a parked decision
    // is never matched to a photo here, only to its own file where a commit
    // put it. The list as it stood: a change makes the store a list of its own.
    std::vector<std::pair<decisions::DecisionIdentity, sources::DedupAssetRef>> parked;
    const std::shared_ptr<const decisions::ReviewDecisionStore::ParkedList> parkedList = m_decisions.parkedSnapshot();
    std::size_t visited = 0;
    for (const auto& decision : *parkedList) {
        // Most parked decisions are passed over at a glance.
        if (++visited % (sliceLength * 16) == 0)
            co_await platform::yieldMainThread();
        if (decision.tombstone || decision.rating != -1)
            continue;
        if (auto photo = storedFolderPhoto(decision.identity))
            parked.emplace_back(decision.identity, std::move(photo));
        if (sliceDone())
            co_await platform::yieldMainThread();
    }
    sources::DedupAssetList candidates = std::move(staged);
    for (const auto& [identity, photo] : parked)
        candidates.push_back(photo);
    // A staged photo's earlier file, to the staged photo and the wire of its
    // decision that names the file. The staged photos as they stand at each
    // slice: one un-staged meanwhile is passed over.
    std::vector<std::string> stagedURIs;
    stagedURIs.reserve(m_decisions.pendingAssets().size());
    for (const auto& entry : m_decisions.pendingAssets())
        stagedURIs.push_back(entry.first);
    std::unordered_map<std::string, std::pair<std::string, std::string>> stagedByEarlierFile;
    for (const auto& uri : stagedURIs) {
        if (sliceDone())
            co_await platform::yieldMainThread();
        const auto held = m_decisions.pendingAssets().find(uri);
        if (held == m_decisions.pendingAssets().end())
            continue;
        const sources::DedupAssetRef& photo = held->second;
        const auto decision = m_decisions.liveAssetDecisions().find(uri);
        if (!photo || decision == m_decisions.liveAssetDecisions().end())
            continue;
        for (auto& [earlier, wire] : earlierFilesOf(decision->second.identity, *photo)) {
            if (stagedByEarlierFile.emplace(earlier->uri(), std::pair{uri, wire}).second)
                candidates.push_back(std::move(earlier));
        }
    }
    if (candidates.empty())
        co_return closed;

    std::vector<destinations::EarlierCommit> found;
    sources::DedupAssetList foundAssets;
    for (auto& [id, list] : groupRejectsBySource(candidates)) {
        std::unordered_map<std::string, sources::DedupAssetRef> byURI;
        for (const auto& asset : list)
            byURI.emplace(asset->uri(), asset);
        for (std::size_t first = 0; first < list.size(); first += sliceLength) {
            co_await platform::yieldMainThread();
            // Asked again at each slice: the catalog may have changed.
            sources::PhotoSource* source = m_sources->source(QString::fromStdString(id));
            if (!source)
                break;
            const sources::DedupAssetList slice(list.begin() + std::ptrdiff_t(first),
                                                list.begin() + std::ptrdiff_t(std::min(list.size(), first + sliceLength)));
            for (auto& earlier : source->rejectDestination().committedEarlier(slice)) {
                const auto it = byURI.find(earlier.uri);
                if (it == byURI.end() || closed.contains(earlier.uri))
                    continue;
                closed.insert(earlier.uri);
                if (!earlier.copyBack)
                    foundAssets.push_back(foundAt(it->second, earlier.foundAt));
                found.push_back(std::move(earlier));
            }
        }
    }
    if (found.empty())
        co_return closed;

    // Measured before anything changes; the files are where they were found.
    const std::vector<stats::CleanupContribution> contributions =
        stats::makeContributions(foundAssets, m_statistics.placeNames, m_statistics.photoResources);
    // Counted first, as a commit counts: the event of the same photos that
    // the cut-short commit may have written already is the same event.
    if (m_statistics.cleanup) {
        // One event per way the photos went.
        std::map<int, std::set<std::string>> byKind;
        std::map<int, stats::CleanupDisposition> dispositions;
        for (const auto& earlier : found) {
            if (earlier.copyBack)
                continue;
            const int kind = static_cast<int>(earlier.disposition.kind());
            byKind[kind].insert(earlier.uri);
            dispositions.emplace(kind, cleanupDisposition(earlier.disposition));
        }
        for (const auto& [kind, uris] : byKind)
            m_statistics.cleanup->recordCommit(contributions, uris, std::nullopt, dispositions.at(kind),
                                               kit::Date{m_clock.wallSecondsSince1970()});
        co_await m_statistics.cleanup->flush();
    }
    decisions::ReviewDecisionStore::URISet staging;
    std::vector<decisions::DecisionIdentity> parkedIdentities;
    // The file put back in the place of an earlier one stays where it is and
    // is no longer staged.
    std::unordered_set<std::string> settled = closed;
    // The files carried out no longer name the photo: its next reject (a
    // copy put back with other bytes or times and rejected again, or another
    // file that matched the decision) is its own and goes.
    std::unordered_map<std::string, std::vector<std::string>> carriedOut;
    for (const auto& uri : closed) {
        if (m_decisions.pendingAssets().count(uri))
            staging.insert(uri);
        if (const auto staged = stagedByEarlierFile.find(uri); staged != stagedByEarlierFile.end()) {
            staging.insert(staged->second.first);
            settled.insert(staged->second.first);
            carriedOut[staged->second.first].push_back(staged->second.second);
        }
    }
    for (const auto& [identity, photo] : parked) {
        if (closed.contains(photo->uri()) && !staging.contains(photo->uri()))
            parkedIdentities.push_back(identity);
    }
    m_decisions.forgetCommitted(staging);
    for (const auto& [uri, wires] : carriedOut)
        m_decisions.dropWires(uri, wires);
    m_decisions.closeParkedRejects(parkedIdentities);
    co_await m_persistence.saveNow();
    co_await pruneCommittedAssets(std::vector<std::string>(closed.begin(), closed.end()));
    co_return settled;
}

} // namespace pq::session
