/*
 * Turns a session's asynchronous work into plain sequential steps for a command. Most helpers
 * start a coroutine or find a task already running, then turn the main thread's events through
 * runUntil until it has ended. The order of calls matters to the output: printGroupLines reads the
 * decisions and analysis records as they stand, so hydrateDecisions and attachAnalysisRecords have
 * to come before it. finishStores comes last, because it writes what the earlier steps changed and
 * settles the exit status.
 */
#include "tools/cli/sessionrun.h"

#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "decisions/reviewdecisionstore.h"
#include "decisions/reviewdecisionpersistence.h"
#include "platform/core/clock.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "platform/photolibrary/photolibrary.h"
#include "session/catalogfront.h"
#include "session/dedupcachefront.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/photosdedupasset.h"
#include "sources/folders/folderimagemetadata.h"
#include "stats/store/cleanupstatsstore.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "storage/dedupstore/dualdedupresultstore.h"
#include "storage/stores/storeproblems.h"
#include "app/composition/composition.h"

namespace pq::cli {

std::unique_ptr<app::Composition> commandGraph(platform::DefaultsStore& settings, platform::PowerMonitor& power,
                                              bool recordStatistics)
{
    return app::compose({.settingsStore = settings,
                         .clock = platform::Clock::system(),
                         .power = power,
                         .recordStatistics = recordStatistics});
}

storage::SyncedFolder commandSyncedFolder()
{
    // The settings live only for this call. The folder is returned by value, so the caller holds
    // no part of them.
    const std::unique_ptr<platform::DefaultsStore> settings = platform::DefaultsStore::inMemory();
    return app::userSyncedFolder(*settings);
}

// Waits on the runner's loop task instead of a count of groups. A scan without a loop task counts
// as finished, so the call returns at once when none was started.
void runBackgroundScan(session::PelloquintSession& scan, bool lift)
{
    // Asks the runner for its task at each check instead of keeping a pointer, so the same test
    // serves the second wait, when the runner may hold another task.
    auto finished = [&] { return !scan.runner().loopTask() || scan.runner().loopTask()->isFinished(); };
    runUntil(finished);
    // The scan can be resumed only after the first wait, when it has paused. The second wait needs
    // continueBackgroundScan to have its task in place on return; a finished task still held there
    // would end the wait at once.
    if (lift && scan.scan().canResumeBackgroundScan()) {
        scan.scan().continueBackgroundScan();
        runUntil(finished);
    }
}

void saveCacheNow(const std::shared_ptr<session::PelloquintSession>& scan)
{
    // The delayed save is cancelled first, so that it does not write the same cache again beside
    // the save below.
    if (const auto* pending = scan->dedupCache().saveTask())
        pending->cancel();
    // The coroutine sets this flag through a pointer into this frame. That holds because runUntil
    // does not return before the flag is true.
    bool saved = false;
    // The lambda captures nothing and takes what it needs as parameters. Parameters are copied
    // into the coroutine's frame, while captures would die with the lambda object at the end of
    // this statement, before the coroutine resumes.
    platform::spawn([](std::shared_ptr<session::PelloquintSession> session, bool* saved) -> QCoro::Task<> {
        co_await session->dedupCache().saveNow();
        *saved = true;
    }(scan, &saved), "cli cache save");
    runUntil([&] { return saved; });
}

// A plain pointer to the session is enough here: the caller's reference outlasts the call, and the
// call outlasts the coroutine. The photo list is copied into the coroutine, which then gives its
// copy away.
void hydrateDecisions(session::PelloquintSession& scan, const sources::DedupAssetList& photos)
{
    bool applied = false;
    platform::spawn([](session::PelloquintSession* session, sources::DedupAssetList photos,
                       bool* applied) -> QCoro::Task<> {
        co_await session->decisions().hydrate(std::move(photos));
        *applied = true;
    }(&scan, photos, &applied), "cli decisions");
    runUntil([&] { return applied; });
}

// The saves run one after another in a single coroutine, and the problems are read only once all
// of them have ended, so a failure of these last writes is reported too.
int finishStores(const std::shared_ptr<session::PelloquintSession>& scan, stats::CleanupStatsStore* statistics,
                 const storage::StoreProblems& problems, const char* command, int status)
{
    if (const auto* pending = scan->dedupCache().saveTask())
        pending->cancel();
    bool done = false;
    platform::spawn([](std::shared_ptr<session::PelloquintSession> session, stats::CleanupStatsStore* statistics,
                       bool* done) -> QCoro::Task<> {
        // A session may have no persistence, result store or statistics; each missing one is
        // passed over and the others are still written.
        if (auto* persistence = session->decisions().persistence())
            co_await persistence->saveIfChanged();
        co_await session->dedupCache().saveNow();
        // Has to follow saveNow: the flush sends on cloud writes that are pending, and the save
        // just made may have added one.
        if (auto* results = session->dedupCache().store())
            co_await results->flushPendingCloudWrite();
        if (statistics)
            co_await statistics->flush();
        *done = true;
    }(scan, statistics, &done), "cli final saves");
    runUntil([&] { return done; });
    for (const QString& line : problems.lines())
        std::fprintf(stderr, "pelloquintar-cli %s: %s\n", command, line.toUtf8().constData());
    // A failure replaces any status: 0 becomes 1, and so does 2. The lines above are printed
    // either way; only hasFailures decides the status.
    return problems.hasFailures() ? 1 : status;
}

void attachAnalysisRecords(session::PelloquintSession& scan, const sources::DedupAssetList& photos)
{
    bool attached = false;
    platform::spawn([](session::PelloquintSession* session, sources::DedupAssetList photos,
                       bool* attached) -> QCoro::Task<> {
        co_await session->catalog().loadImageInfo(std::move(photos));
        *attached = true;
    }(&scan, photos, &attached), "cli analysis records");
    runUntil([&] { return attached; });
}

// These words are the "phase" values of the printed JSON, so changing one changes what readers of
// the output have to match. The switch has no default, which lets the compiler warn when a kind is
// added without a word.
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

// Library photos through the library's image request, fitted into a square
// of the asked size; any other photo, or a request the library refuses,
// gives no image.
session::ImageSource libraryImages(std::shared_ptr<photolibrary::PhotoLibrary> library)
{
    session::ImageSource source;
    // The request shares ownership of the library, so the library stays open as long as the image
    // source or a running request needs it.
    source.request = [library = std::move(library)](const sources::DedupAssetRef& asset,
                                                    int maxPixelSize) -> QFuture<session::ImageRef> {
        // The id is taken before the work moves to another thread, so the worker carries a string
        // and not the asset. An empty id stands for a photo of another source and yields no image.
        std::string id;
        if (dynamic_cast<const sources::PhotosDedupAsset*>(asset.get()))
            id = asset->uri();
        return platform::runDetached(platform::TaskPriority::utility, [library, id, maxPixelSize]() -> session::ImageRef {
            if (id.empty())
                return {};
            // A refused request ends as an empty image here; otherwise the exception would travel
            // in the future to whoever reads the result.
            try {
                return std::make_shared<const vision::Bitmap>(
                    library->requestImage(id, maxPixelSize, maxPixelSize, photolibrary::ContentMode::aspectFit));
            } catch (const std::exception&) {
                return {};
            }
        });
    };
    // This source keeps no images of its own, so there is nothing to give up.
    source.purgeMemory = [] {};
    return source;
}

namespace {

using Json = nlohmann::ordered_json;

// The photo's live decision: null when it has none, or it was withdrawn.
Json decisionJson(const decisions::ReviewDecisionStore* store, const std::string& uri)
{
    if (!store)
        return nullptr;
    const auto it = store->liveAssetDecisions().find(uri);
    if (it == store->liveAssetDecisions().end() || it->second.tombstone)
        return nullptr;
    // A rating that has no known value is printed as null, just like a photo without a decision.
    const std::optional<decisions::Rating> rating = it->second.rating.known();
    if (!rating)
        return nullptr;
    switch (*rating) {
    case decisions::Rating::Reject: return "rejected";
    case decisions::Rating::Keep: return "kept";
    case decisions::Rating::Favorite: return "favorite";
    }
    return nullptr;
}

// Only photos from a folder get a "path"; for library photos the key is absent, not null.
Json membersJson(const kit::AssetList& assets, const decisions::ReviewDecisionStore* store)
{
    Json list = Json::array();
    for (const auto& asset : assets) {
        Json member = Json::object();
        member["uri"] = asset->uri();
        if (const auto* file = dynamic_cast<const sources::FolderDedupAsset*>(asset.get()))
            member["path"] = file->relativePath().toStdString();
        // A photo nothing could be read from joined its stack on its time
        // alone: no one has seen it.
        member["analysed"] = asset->imageInfo() != nullptr;
        member["decision"] = decisionJson(store, asset->uri());
        list.push_back(std::move(member));
    }
    return list;
}

} // namespace

void printGroupLines(const session::PelloquintSession& scan)
{
    // Goes by the work order, not the storage, so that the lines come in the queue's order. An id
    // without a storage entry gets no line, so there can be fewer lines than ids.
    for (const std::string& id : scan.workOrder()) {
        const auto it = scan.scanStorage().find(id);
        if (it == scan.scanStorage().end())
            continue;
        Json line = Json::object();
        line["id"] = id;
        line["phase"] = phaseName(it->second.phase);
        Json stacks = Json::array();
        // A group without a plan still gets its line, with "stacks" as an empty array.
        if (it->second.plan) {
            for (const auto& stack : it->second.plan->allStacks()) {
                Json entry = Json::object();
                entry["kind"] = std::string(kit::rawValue(stack.kind()));
                entry["members"] = membersJson(stack.members(), scan.decisions().store());
                entry["recommended"] = membersJson(stack.recommended(), scan.decisions().store());
                stacks.push_back(std::move(entry));
            }
        }
        line["stacks"] = std::move(stacks);
        // An indent of -1 keeps each group on one line. The replace handler puts a replacement
        // character where a path is not valid UTF-8; the default handler would throw and end the
        // listing.
        std::cout << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    }
    std::cout.flush();
}

} // namespace pq::cli
