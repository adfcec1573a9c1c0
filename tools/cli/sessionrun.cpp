#include "tools/cli/sessionrun.h"

#include "platform/core/clock.h"
#include "platform/core/mainthread.h"
#include "storage/cloud/ubiquitouscachemonitor.h"

namespace pq::cli {

session::SessionEnvironment sessionEnvironment(platform::DefaultsStore& defaults, platform::PowerMonitor& power)
{
    return session::SessionEnvironment{.defaults = defaults,
                                       .power = power,
                                       .clock = platform::Clock::system(),
                                       .containerMonitor = storage::UbiquitousCacheMonitor::shared()};
}

void runBackgroundScan(session::PelloquintSession& scan, bool lift)
{
    auto finished = [&] { return !scan.scanTask() || scan.scanTask()->isFinished(); };
    runUntil(finished);
    if (lift && scan.canResumeBackgroundScan()) {
        scan.continueBackgroundScan();
        runUntil(finished);
    }
}

void saveCacheNow(const std::shared_ptr<session::PelloquintSession>& scan)
{
    if (const auto* pending = scan->cacheSaveTask())
        pending->cancel();
    bool saved = false;
    platform::spawn([](std::shared_ptr<session::PelloquintSession> session, bool* saved) -> QCoro::Task<> {
        co_await session->saveCacheNow();
        *saved = true;
    }(scan, &saved), "cli cache save");
    runUntil([&] { return saved; });
}

void attachAnalysisRecords(session::PelloquintSession& scan, const sources::DedupAssetList& photos)
{
    bool attached = false;
    platform::spawn([](session::PelloquintSession* session, sources::DedupAssetList photos,
                       bool* attached) -> QCoro::Task<> {
        co_await session->loadImageInfo(std::move(photos));
        *attached = true;
    }(&scan, photos, &attached), "cli analysis records");
    runUntil([&] { return attached; });
}

const char* phaseName(const session::GroupScanPhase& phase)
{
    switch (phase.kind()) {
    case session::GroupScanPhase::Kind::analyzing: return "analyzing";
    case session::GroupScanPhase::Kind::failed: return "failed";
    case session::GroupScanPhase::Kind::queued: return "queued";
    case session::GroupScanPhase::Kind::deferred: return "deferred";
    case session::GroupScanPhase::Kind::ready: return "ready";
    case session::GroupScanPhase::Kind::empty: return "empty";
    }
    return "?";
}

} // namespace pq::cli
