// One group's analysis: every photo brought to a current record, the review
// plan built, progress and result published.
//
// Photos are analysed several at a time on the utility pool (the window of
// analyses below), but their results are taken in list order, so records,
// catalog writes and progress appear exactly as a one-by-one run would
// publish them.
#include "session/groupanalysis.h"

#include <algorithm>

#include "decisions/reviewdecisionstore.h"
#include "platform/core/executors.h"
#include "session/catalogfront.h"
#include "session/futureresult.h"
#include "session/pelloquintsession.h"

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

// The analyses of a group's photos: each is started up to `width` photos
// ahead of the one whose result is taken next. A photo with a current record
// when its turn to start comes is not analysed.
class AnalysisWindow {
public:
    AnalysisWindow(const ImageSource& source, const sources::DedupAssetList& assets, std::size_t width)
        : m_source(source), m_assets(assets), m_width(width), m_jobs(assets.size())
    {
    }

    // The analysis of photo `index` if one was started, after starting the
    // ones ahead of it that fit into the window.
    std::optional<QFuture<AnalysisResult>> take(std::size_t index)
    {
        while (m_next < m_assets.size() && m_inFlight < m_width) {
            if (!hasCurrentRecord(*m_assets[m_next])) {
                m_jobs[m_next] = startAnalysis(m_source, m_assets[m_next]);
                ++m_inFlight;
            }
            ++m_next;
        }
        std::optional<QFuture<AnalysisResult>> job = std::move(m_jobs[index]);
        m_jobs[index].reset();
        if (job)
            --m_inFlight;
        return job;
    }

private:
    const ImageSource& m_source;
    const sources::DedupAssetList& m_assets;
    const std::size_t m_width;
    std::vector<std::optional<QFuture<AnalysisResult>>> m_jobs;
    std::size_t m_next = 0;
    std::size_t m_inFlight = 0;
};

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

// One run of the analysis over one group.
struct PelloquintSession::GroupRun {
    PelloquintSession& session;
    GroupWorkItem item;
    std::int64_t generation = 0;
    std::stop_token stop;
    std::string groupID;
    QString groupText;
    std::int64_t total = 0;
    // A photo gave no image: the group is not final for the caches.
    bool missedImage = false;

    bool isActive() const { return session.m_mirror.isActive(groupID); }
    bool isTracked() const { return session.m_runner->tracks(groupText); }

    // Whether the run still owns its group. It loses it to an outdated
    // generation, to Stop, and to a commit's pruning, which puts the group
    // back to pending with fewer photos. Once the plan is built, a run that
    // Stop alone ended still records it: Stop put the group back with the
    // same photos, and the plan is as good as any.
    bool ownsGroup(bool planBuilt) const
    {
        if (generation != session.m_runner->generation())
            return false;
        const auto it = session.m_queue.snapshots().find(groupID);
        const bool putBack = it != session.m_queue.snapshots().end() && it->second.phase.isPending();
        if (!planBuilt)
            return !stop.stop_requested() && !putBack;
        return !putBack || (stop.stop_requested() && it->second.assets.size() == item.assets.size());
    }

    void store(GroupScanPhase phase, std::optional<kit::ReviewPlan> plan) const
    {
        GroupScanSnapshot snapshot = ScanQueue::snapshotOf(item, std::move(phase), std::move(plan));
        // A list pruned meanwhile (after a commit) stays pruned.
        if (const auto it = session.m_queue.snapshots().find(groupID); it != session.m_queue.snapshots().end())
            snapshot.assets = it->second.assets;
        else if (const GroupWorkItem* work = session.m_queue.item(groupID))
            snapshot.assets = work->assets;
        session.m_queue.store(std::move(snapshot));
    }

    void reportProgress(std::int64_t done, bool isFindingStacks, bool throttled) const
    {
        if (isTracked())
            session.m_runner->reportProgress(LeafScanProgress{groupText, item.title, done, total, isFindingStacks},
                                             throttled);
    }
};

QCoro::Task<> PelloquintSession::analyzeGroup(GroupWorkItem item, std::int64_t generation, std::stop_token stop)
{
    const std::shared_ptr<PelloquintSession> self = shared_from_this();
    const std::string groupID = item.id;
    const auto total = std::int64_t(item.assets.size());
    GroupRun run{.session = *this,
                 .item = std::move(item),
                 .generation = generation,
                 .stop = std::move(stop),
                 .groupID = groupID,
                 .groupText = QString::fromStdString(groupID),
                 .total = total,
                 .missedImage = false};

    if (generation == m_runner->generation()) {
        run.store(GroupScanPhase::analyzing(0, run.total), std::nullopt);
        publishGroupScansThrottled(run.isActive());
    }
    run.reportProgress(0, false, false);
    if (run.isActive())
        m_mirror.setPhase(Phase::analyzing(0, run.total));
    co_await m_catalog->loadImageInfo(run.item.assets);

    if (co_await analyzePhotos(run))
        co_await finishGroup(run);
    else
        m_runner->clearLeafProgress(run.groupID);
}

QCoro::Task<bool> PelloquintSession::analyzePhotos(GroupRun& run)
{
    const sources::DedupAssetList& assets = run.item.assets;
    if (std::all_of(assets.begin(), assets.end(), [](const sources::DedupAssetRef& a) { return hasCurrentRecord(*a); }))
        co_return true;
    const PowerBudget budget = m_scan->currentPowerBudget();
    const std::int64_t progressStep = budget == PowerBudget::constrained ? 1 : 3;
    AnalysisWindow window(m_imageSource, assets, analysisConcurrency(budget));

    for (std::size_t index = 0; index < assets.size(); ++index) {
        const auto done = std::int64_t(index + 1);
        if (!run.ownsGroup(false))
            co_return false;
        std::optional<QFuture<AnalysisResult>> job = window.take(index);
        const sources::DedupAssetRef& asset = assets[index];
        if (!hasCurrentRecord(*asset)) {
            if (!job)
                job = startAnalysis(m_imageSource, asset);
            const std::optional<AnalysisResult> result = co_await settled(std::move(*job));
            if (result && *result) {
                asset->setUnreadable(false);
                asset->setImageInfo(**result);
                // The decision as it is now, a cleared one included.
                applyLiveDecisions(*m_decisions, {asset});
                co_await m_catalog->storeRecord(asset);
            } else {
                // Passed over: it keeps its old record and counts as done.
                run.missedImage = true;
                if (result && m_imageSource.confirmsUnreadable && m_imageSource.confirmsUnreadable(*asset))
                    asset->setUnreadable(true);
            }
        }
        // After a Stop the group has been put back to deferred: nothing may
        // be written over that before the run ends at the next check.
        if ((done % progressStep == 0 || done == run.total) && run.ownsGroup(false)) {
            run.store(GroupScanPhase::analyzing(done, run.total), std::nullopt);
            publishGroupScansThrottled(run.isActive());
            run.reportProgress(done, false, done != run.total);
            if (run.isActive()) {
                m_mirror.setPhase(Phase::analyzing(done, run.total));
                m_mirror.setAnalyzedCount(done);
            }
        }
        co_await platform::yieldMainThread();
    }
    co_return true;
}

QCoro::Task<> PelloquintSession::finishGroup(GroupRun& run)
{
    if (!run.ownsGroup(false)) {
        m_runner->clearLeafProgress(run.groupID);
        co_return;
    }
    if (run.isActive())
        m_mirror.setPhase(Phase::grouping());
    run.reportProgress(run.total, true, false);
    // A photo that cannot be decoded stays out of the plan: nothing may
    // recommend it or reject it in a stack the user cannot see it in.
    kit::AssetList kitAssets;
    kitAssets.reserve(run.item.assets.size());
    for (const sources::DedupAssetRef& asset : run.item.assets)
        if (!asset->isUnreadable())
            kitAssets.push_back(asset);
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
    if (!run.ownsGroup(true)) {
        m_runner->clearLeafProgress(run.groupID);
        co_return;
    }

    const GroupScanPhase finalPhase = plan->recoverableCount() >= 1 ? GroupScanPhase::ready() : GroupScanPhase::empty();
    run.store(finalPhase, *plan);
    publishGroupScansThrottled(true);
    updateScanCounters();
    if (++m_groupsSinceImagePurge >= imagePurgeEveryNGroups) {
        m_groupsSinceImagePurge = 0;
        if (m_imageSource.purgeMemory)
            m_imageSource.purgeMemory();
    }
    if (run.missedImage)
        m_groupsMissingImages.insert(run.groupID);
    else
        m_groupsMissingImages.erase(run.groupID);
    recordGroupInCache(run.groupID);
    m_runner->clearLeafProgress(run.groupID);
    if (run.isActive()) {
        m_mirror.setPlan(*plan);
        m_mirror.setPhase(Phase::ready());
    }
}

} // namespace pq::session
