// A decisions file synced from another machine with many entries, loaded
// beside this machine's small one: the dual store reads both, merges them and
// writes the merge to both files. Sizes from 25,000 to 200,000 entries: the
// time should grow with the entries (8x the entries, about 8x the time).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include "decisions/dualreviewdecisionsstore.h"
#include "decisions/reviewdecisionsenvelope.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "support/benchmarkmain.h"

namespace {

using namespace pq;

constexpr double kT = 1767225600.0;

// Makes decisions for photos first to first + count − 1 without needing any photo objects, since
// the identities are written out directly.
decisions::ReviewDecisionsEnvelope envelope(int count, int first, const std::string& device)
{
    decisions::ReviewDecisionsEnvelope out;
    out.sourceId = "local.folders";
    out.deviceId = device;
    out.updatedAt = kit::Date{kT};
    out.seqCounter = static_cast<std::uint64_t>(count);
    out.assets.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int index = first + i;
        const std::string name = "IMG_" + std::to_string(index) + ".JPG";
        decisions::PersistedAssetDecision decision;
        // The wires depend on the index alone, not on the device, so both machines name the same
        // photo identically and the merge can match their entries.
        decision.identity.wires = {"path:/photos/" + name, "relpath:" + name, "name:" + name};
        decision.rating = index % 3 - 1;
        decision.seq = static_cast<std::uint64_t>(i + 1);
        decision.updatedAt = kit::Date{kT + index % 50};
        decision.updatedByDeviceId = device;
        out.assets.push_back(std::move(decision));
    }
    return out;
}

// The temporary folders start out empty, so the parent path is made first. A file that cannot be
// opened ends the program, rather than letting a load be timed without its input. The file is
// closed, and its data flushed, on return.
void write(const QString& path, const decisions::ReviewDecisionsEnvelope& envelope)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    file.write(QByteArray::fromStdString(envelope.encoded()));
}

void BM_SyncedFileLoad(benchmark::State& state)
{
    const int synced = static_cast<int>(state.range(0));
    QTemporaryDir local;
    QTemporaryDir cloud;
    const QString localFile = local.path() + QStringLiteral("/Cache/local.folders/review-decisions.json");
    const QString cloudFile = cloud.path() + QStringLiteral("/Pelloquintar/Cache/local.folders/review-decisions.json");
    const auto mine = envelope(100, 0, "HERE");
    // This machine has photos 0 to 99 and the other starts at 50, so 50 photos are decided on
    // both. With 25,000 synced entries the two files cover 25,050 photos.
    const auto theirs = envelope(synced, 50, "THERE");
    storage::StoreEnvironment environment(platform::Clock::system());
    // Set before the monitor is made, because the monitor is constructed from this folder.
    environment.syncedFolder = storage::SyncedFolder(cloud.path());
    storage::UbiquitousCacheMonitor monitor(platform::Clock::system(), environment.syncedFolder);
    environment.monitor = &monitor;
    for (auto _ : state) {
        // Loading writes the merge back to both files, so they are put back to their unmerged
        // state before each iteration; otherwise later iterations would load files that already
        // agree. Writing them and making the store stay outside the timing.
        state.PauseTiming();
        write(localFile, mine);
        write(cloudFile, theirs);
        auto store = decisions::DualReviewDecisionsStore::make(QStringLiteral("local.folders"), environment, local.path());
        state.ResumeTiming();
        // The load is asynchronous; waitFor runs an event loop on this thread until it finishes,
        // so the measured time covers the whole load.
        const auto loaded = QCoro::waitFor(store->load());
        benchmark::DoNotOptimize(loaded->assets.size());
    }
    // Counts the synced entries only, leaving out this machine's 100. If the time grows in step
    // with the entries, the rate stays about level across sizes.
    state.SetItemsProcessed(state.iterations() * synced);
}
// A fixed count of 3 keeps the run short, as every iteration also rewrites both files outside the
// timing.
BENCHMARK(BM_SyncedFileLoad)->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The steps of that load, one by one.
void BM_Decode(benchmark::State& state)
{
    // Encoded once before the loop, so only the decoding is timed.
    const std::string text = envelope(static_cast<int>(state.range(0)), 50, "THERE").encoded();
    for (auto _ : state)
        benchmark::DoNotOptimize(decisions::ReviewDecisionsEnvelope::decoded(text).assets.size());
}
BENCHMARK(BM_Decode)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Encode(benchmark::State& state)
{
    const auto theirs = envelope(static_cast<int>(state.range(0)), 50, "THERE");
    for (auto _ : state)
        benchmark::DoNotOptimize(theirs.encoded().size());
}
BENCHMARK(BM_Encode)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Uses the same 100 entries and the same overlap of 50 as the full load, but merges in memory with
// no files involved, so the result can be set against BM_SyncedFileLoad at 50,000 and 200,000.
void BM_Merge(benchmark::State& state)
{
    const auto mine = envelope(100, 0, "HERE");
    const auto theirs = envelope(static_cast<int>(state.range(0)), 50, "THERE");
    for (auto _ : state)
        benchmark::DoNotOptimize(decisions::mergeReviewDecisionEnvelopes(mine, theirs).assets.size());
}
BENCHMARK(BM_Merge)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return pq::test::runBenchmarks(argc, argv);
}
