// One group's analysis: every photo brought to a current record, the review
// plan built, progress and result published.
//
// Photos are analysed several at a time on the utility pool, but their
// results are taken in list order, so records, catalog writes and progress
// appear exactly as a one-by-one run would publish them.
#include "session/groupanalysis.h"

#include <algorithm>

#include "decisions/reviewdecisionstore.h"
#include "platform/core/executors.h"
#include "session/catalogfront.h"
#include "session/futureresult.h"
#include "session/pelloquintsession.h"
#include "storage/librarysqlitestore.h"

namespace pq::session {

namespace {

using AnalysisResult = std::optional<kit::ImageInfo>;

QFuture<AnalysisResult> startAnalysis(const ImageSource& source, const sources::DedupAssetRef& asset)
{
    // The analysis works on the record as it is now; the main thread alone
    // writes the result back.
    std::shared_ptr<const kit::ImageInfo> existing = asset->imageInfo();
    QFuture<ImageRef> image;
    if (source.request) {
        image = source.request(asset, analysisImagePixelSize);
    } else {
        QPromise<ImageRef> none;
        none.start();
        none.addResult(ImageRef{});
        none.finish();
        image = none.future();
    }
    return image.then(&platform::workerPool(platform::TaskPriority::utility),
                      [existing = std::move(existing)](ImageRef bitmap) -> AnalysisResult {
                          if (!bitmap || bitmap->isEmpty())
                              return std::nullopt;
                          return sharedAnalyzer().analyze(*bitmap, existing.get());
                      });
}

} // namespace

std::size_t analysisConcurrency(PowerBudget budget)
{
    if (budget == PowerBudget::constrained)
        return 1;
    return std::size_t(std::max(1, platform::workerPool(platform::TaskPriority::utility).maxThreadCount()));
}

const kit::PelloquintarAnalyzer& sharedAnalyzer()
{
    static const kit::PelloquintarAnalyzer analyzer;
    return analyzer;
}

QCoro::Task<> PelloquintSession::analyzeGroup(GroupWorkItem item, std::int64_t generation, std::stop_token stop)
{
    const std::shared_ptr<PelloquintSession> self = shared_from_this();
    const std::string groupID = item.id;
    const QString groupText = QString::fromStdString(groupID);
    const auto total = std::int64_t(item.assets.size());

    auto isActive = [&] { return m_activeGroupID == groupID; };
    auto isTracked = [&] { return !m_intentScanGroupID || *m_intentScanGroupID == groupText; };
    auto storeSnapshot = [&](GroupScanPhase phase, std::optional<kit::ReviewPlan> plan) {
        GroupScanSnapshot snapshot;
        snapshot.id = groupID;
        snapshot.title = item.title;
        snapshot.startDate = item.start;
        snapshot.endDate = item.end;
        // A list pruned meanwhile (after a commit) stays pruned.
        if (const auto it = m_scanStorage.find(groupID); it != m_scanStorage.end())
            snapshot.assets = it->second.assets;
        else if (const auto work = m_workByID.find(groupID); work != m_workByID.end())
            snapshot.assets = work->second.assets;
        snapshot.phase = std::move(phase);
        snapshot.plan = std::move(plan);
        m_scanStorage.insert_or_assign(groupID, std::move(snapshot));
    };
    // A commit's pruning puts the group back to pending with fewer photos:
    // the photos this run holds are no longer the group's, so it must not
    // write its progress or result over that. (A Stop or a requeue puts it
    // back too, but stops the run and leaves the photos as they were.)
    auto wasPutBack = [&] {
        const auto it = m_scanStorage.find(groupID);
        if (it == m_scanStorage.end() || !it->second.phase.isPending())
            return false;
        return !stop.stop_requested() || it->second.assets.size() != item.assets.size();
    };
    auto publishLeaf = [&](std::int64_t done, bool isFindingStacks, bool throttled) {
        const LeafScanProgress progress{groupText, item.title, done, total, isFindingStacks};
        if (m_leafScanProgress == progress)
            return;
        const platform::Instant now = m_clock->now();
        if (throttled && m_lastLeafProgressPublish && now - *m_lastLeafProgressPublish < leafProgressMinInterval)
            return;
        m_lastLeafProgressPublish = now;
        setLeafScanProgress(progress);
    };

    // Start.
    if (generation == m_scanGeneration) {
        storeSnapshot(GroupScanPhase::analyzing(0, total), std::nullopt);
        publishGroupScansThrottled(isActive());
    }
    if (isTracked())
        publishLeaf(0, false, false);
    if (isActive())
        setPhase(Phase::analyzing(0, total));
    co_await loadImageInfo(item.assets);

    bool missedImage = false;
    const bool allCurrent = std::all_of(item.assets.begin(), item.assets.end(),
                                        [](const sources::DedupAssetRef& asset) { return hasCurrentRecord(*asset); });
    if (!allCurrent) {
        const PowerBudget budget = currentPowerBudget();
        const std::int64_t progressStep = budget == PowerBudget::constrained ? 1 : 3;
        const std::size_t window = analysisConcurrency(budget);
        std::vector<std::optional<QFuture<AnalysisResult>>> jobs(item.assets.size());
        std::size_t nextLaunch = 0;
        std::size_t inFlight = 0;

        for (std::size_t index = 0; index < item.assets.size(); ++index) {
            const auto done = std::int64_t(index + 1);
            if (stop.stop_requested() || generation != m_scanGeneration || wasPutBack()) {
                clearLeafProgress(groupID);
                co_return;
            }
            while (nextLaunch < item.assets.size() && inFlight < window) {
                if (!hasCurrentRecord(*item.assets[nextLaunch])) {
                    jobs[nextLaunch] = startAnalysis(m_imageSource, item.assets[nextLaunch]);
                    ++inFlight;
                }
                ++nextLaunch;
            }
            const sources::DedupAssetRef& asset = item.assets[index];
            std::optional<QFuture<AnalysisResult>> job = std::move(jobs[index]);
            jobs[index].reset();
            if (job)
                --inFlight;
            if (!hasCurrentRecord(*asset)) {
                if (!job)
                    job = startAnalysis(m_imageSource, asset);
                const std::optional<AnalysisResult> result = co_await settled(std::move(*job));
                if (result && *result) {
                    asset->setImageInfo(**result);
                    // The decision as it is now, a cleared one included.
                    if (m_decisions)
                        applyLiveDecisions(*m_decisions, {asset});
                    if (m_catalogStore) {
                        std::vector<std::pair<std::string, kit::ImageInfo>> rows;
                        rows.emplace_back(asset->uri(), *asset->imageInfo());
                        co_await settled(m_catalogStore->upsertImageInfo(std::move(rows)));
                    }
                } else {
                    // Passed over: it keeps its old record and counts as done.
                    missedImage = true;
                }
            }
            // After a Stop the group has been put back to deferred: nothing
            // may be written over that before the run ends at the next test.
            if ((done % progressStep == 0 || done == total) && !stop.stop_requested() && !wasPutBack()) {
                if (generation == m_scanGeneration) {
                    storeSnapshot(GroupScanPhase::analyzing(done, total), std::nullopt);
                    publishGroupScansThrottled(isActive());
                }
                if (isTracked())
                    publishLeaf(done, false, done != total);
                if (isActive()) {
                    setPhase(Phase::analyzing(done, total));
                    setAnalyzedCount(done);
                }
            }
            co_await platform::yieldMainThread();
        }
    }

    // Finishing.
    if (stop.stop_requested() || generation != m_scanGeneration || wasPutBack()) {
        clearLeafProgress(groupID);
        co_return;
    }
    if (isActive())
        setPhase(Phase::grouping());
    if (isTracked())
        publishLeaf(total, true, false);
    const kit::AssetList kitAssets = sources::toKitAssets(item.assets);
    // A named future: g++ 12 destroys the captures of a lambda made inside a
    // co_await expression twice.
    auto planning = platform::runDetached(platform::TaskPriority::userInitiated, [kitAssets] {
        return kit::ReviewPlan::make(kitAssets, kit::ReviewPlanOptions::defaults());
    });
    std::optional<kit::ReviewPlan> plan = co_await settled(std::move(planning));
    if (!plan) {
        // A plan that could not be built finds nothing to remove.
        plan.emplace(std::vector<kit::ReviewCluster>{}, kit::AssetClusterNode(kitAssets, {}));
    }

    // Completion: a cancelled run whose plan arrives with the generation
    // unchanged is recorded like any other.
    if (generation != m_scanGeneration || wasPutBack()) {
        clearLeafProgress(groupID);
        co_return;
    }
    const GroupScanPhase finalPhase = plan->recoverableCount() >= 1 ? GroupScanPhase::ready() : GroupScanPhase::empty();
    storeSnapshot(finalPhase, *plan);
    publishGroupScansThrottled(true);
    updateScanCounters();
    if (++m_groupsSinceImagePurge >= imagePurgeEveryNGroups) {
        m_groupsSinceImagePurge = 0;
        if (m_imageSource.purgeMemory)
            m_imageSource.purgeMemory();
    }
    // A photo without an image keeps the group from counting as finished
    // for the caches: a later scan tries it again.
    if (missedImage)
        m_groupsMissingImages.insert(groupID);
    else
        m_groupsMissingImages.erase(groupID);
    recordGroupInCache(groupID);
    clearLeafProgress(groupID);
    if (isActive()) {
        setPlan(*plan);
        setPhase(Phase::ready());
    }
}

} // namespace pq::session
