// `commit --folder DIR --reject-non-keepers --destination trash | folder PATH`:
// the review and the commit without a window. The folder is loaded through
// the folder source (kept in a store of its own, so the user's folder list is
// untouched), a real session scans every group, the members of each stack
// are finished as the review finishes a stack, through the same review
// service (decisions/stackfinishing.h: photos the user already decided keep
// their decision, the recommended and favourite ones stay and are kept, the
// others are rejected, and the stack's decision is filed), and the session
// commits the rejects. A photo whose file holds another picture than the one
// analysed (written over in place, its size and time kept) is analysed again
// first, and what was decided on the picture before is dropped. Decisions, statistics, caches and catalog are the
// window's own, under XDG_DATA_HOME: a photo kept in the window stays. One
// JSON line is printed:
// {"rejected": n, "unanalysed": n, "count": n, "disposition": "trashed"|"relocated", "summaries": […],
//  "groups": [{"id": …, "phase": …}]}
// where "groups" are the groups that held a committed photo and "unanalysed"
// counts the stack members left alone because nothing could be decoded from
// them. With nothing to commit the line has count 0, no disposition and a
// "message", and the exit status is 0. Decisions that cannot be read, or
// that were salvaged from a damaged file, stop the run before anything is
// rejected (exit status 1); so do decisions that exist but were not read
// and merged: a file set aside (of another source or version), decisions an
// earlier command line left unmerged, a synced folder that cannot be used, a
// store that could not be opened. What only needs to be seen (a salvage, a
// file set aside, decisions left unmerged) holds every run until the user
// runs `decisions acknowledge`; what still stands holds until it is mended.
// What went wrong with a stored file is printed on standard error, and one
// left unread or unsaved makes the exit status 1. Two runs over one store
// take turns: a run that waits for another says so on standard error.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "decisions/reviewdecisionpersistence.h"
#include "decisions/reviewdecisionstore.h"
#include "destinations/folders/folderrejectdestination.h"
#include "destinations/photos/photosrejectdestination.h"
#include "destinations/rejectfolderdestinationstore.h"
#include "kit/eventclustering.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/executors.h"
#include "platform/core/heaparenas.h"
#include "platform/core/heapreleaser.h"
#include "platform/core/kepttask.h"
#include "platform/core/mainthread.h"
#include "platform/photolibrary/photolibrary.h"
#include "platform/power/systempowermonitor.h"
#include "session/cachesourceid.h"
#include "session/pelloquintsession.h"
#include "session/photolibrarystats.h"
#include "session/reviewservice.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/sourceids.h"
#include "sources/folders/localfoldersource.h"
#include "sources/photos/applephotossource.h"
#include "stats/store/cleanupstatsstore.h"
#include "stats/store/deletedpersonstatsstore.h"
#include "storage/cloud/storageroots.h"
#include "storage/stores/storefolderlock.h"
#include "app/composition/composition.h"
#include "tools/cli/commandapplication.h"
#include "tools/cli/command.h"
#include "tools/cli/sessionrun.h"
#include "tools/cli/storewait.h"

namespace pq::cli {
namespace commitcommand {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

int usage()
{
    std::fprintf(stderr, "usage: pelloquintar-cli commit --folder DIR --reject-non-keepers --destination trash | folder PATH\n");
    return kBadInput;
}

const char* dispositionName(const destinations::PhotosCommitDisposition& disposition)
{
    using Kind = destinations::PhotosCommitDisposition::Kind;
    switch (disposition.kind()) {
    case Kind::album: return "album";
    case Kind::relocated: return "relocated";
    case Kind::deleted: return "deleted";
    case Kind::trashed: return "trashed";
    }
    return "?";
}

template <class T>
T await(QCoro::Task<T> task)
{
    std::optional<T> value;
    platform::spawn([](QCoro::Task<T> task, std::optional<T>* value) -> QCoro::Task<> {
        *value = co_await std::move(task);
    }(std::move(task), &value), "cli await");
    runUntil([&] { return value.has_value(); });
    return std::move(*value);
}

void await(QCoro::Task<> task)
{
    bool done = false;
    platform::spawn([](QCoro::Task<> task, bool* done) -> QCoro::Task<> {
        co_await std::move(task);
        *done = true;
    }(std::move(task), &done), "cli await");
    runUntil([&] { return done; });
}

// A member coroutine's kept task runs the same way.
template <class T>
T await(platform::KeptTask<T> task)
{
    return await(QCoro::Task<T>(std::move(task)));
}

int commitFolder(const fs::path& folder, const std::optional<fs::path>& relocateFolder)
{
    // One process at a time over the application's store, from before the
    // decisions are read until the last of them and the statistics are
    // written: two commits over one folder never plan from each other's
    // stale decisions.
    storage::StoreFolderLock::Holder hold;
    try {
        hold = holdStore(storage::applicationSupportRoot(), "commit");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pelloquintar-cli commit: %s\n", error.what());
        return 1;
    }
    // Two commits at once could move or count photos twice: none without
    // the lock.
    if (const std::optional<QString>& failure = hold.failure()) {
        std::fprintf(stderr, "pelloquintar-cli commit: nothing committed: %s\n", qPrintable(*failure));
        return 1;
    }
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "pelloquintar-cli commit: no temporary folder\n");
        return 1;
    }
    // The destination choice lives in memory, so the user's settings stay as they are.
    auto defaults = platform::DefaultsStore::inMemory();
    auto bookmarks = std::make_shared<sources::FolderBookmarkStore>(work.path());
    auto rejectFolders = std::make_shared<destinations::RejectFolderDestinationStore>(work.path());
    auto folders = std::make_shared<sources::LocalFolderSource>(
        bookmarks, destinations::FolderRejectDestination::factory(*defaults, rejectFolders));
    auto library = photolibrary::PhotoLibrary::open(fs::path(work.path().toStdString()) / "library");
    auto photoLibrary = std::make_shared<sources::ApplePhotosSource>(library, sources::PhotoLibraryReader::Now{},
                                                                     destinations::PhotosRejectDestination::factory(*defaults));
    auto catalog = std::make_shared<sources::PhotoSourceCatalog>(photoLibrary, folders, *defaults);

    sources::FolderBookmark root;
    try {
        root = folders->addFolder(QString::fromStdString(fs::absolute(folder).string()));
        auto& destination = folders->rejectDestination();
        if (relocateFolder) {
            const QString path = QString::fromStdString(fs::absolute(*relocateFolder).string());
            if (!QDir().mkpath(path))
                throw std::runtime_error("could not create " + path.toStdString());
            destination.save(destinations::RejectDestinationKind::relocate, std::nullopt, std::nullopt);
            destination.setRelocateFolder(path, std::nullopt);
        } else {
            destination.save(destinations::RejectDestinationKind::recoverableDelete, std::nullopt, std::nullopt);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pelloquintar-cli commit: %s\n", error.what());
        return 1;
    }

    const sources::DedupAssetList photos = await(folders->assets(root.id, QString()));
    kit::AssetList kitPhotos(photos.begin(), photos.end());
    std::unordered_map<std::string, sources::DedupAssetRef> byURI;
    for (const auto& photo : photos)
        byURI.emplace(photo->uri(), photo);
    const kit::AssetClusterNode tree = kit::AssetClusterNode::build(kitPhotos, kit::EventClusterOptions::defaults());

    // The statistics are the application's own, as its commits record them.
    platform::SystemPowerMonitor power;
    const auto graph = commandGraph(*defaults, power, true);
    session::SessionEnvironment environment = graph->sessionEnvironment(catalog);
    const QString title = QString::fromStdString(folder.filename().string());
    environment.scopeTitle = title;
    auto scan = session::PelloquintSession::make(
        session::sessionCacheSourceId(sources::PhotoLibraryScope::folder(root.id, QString(), title)), catalog, environment);
    scan->setImageSource(session::ImageSource::folderFiles());
    await(scan->decisions().hydrate(photos));
    if (scan->decisions().persistence()->decisionDependentHold()) {
        // Decisions that could not be read, or were salvaged from a damaged
        // file, could let kept photos go: nothing is rejected.
        std::fprintf(stderr, "pelloquintar-cli commit: nothing was committed.%s\n",
                     scan->decisions().persistence()->isWaitingForGoAhead()
                         ? " Once you have checked what is said below, run `pelloquintar-cli decisions acknowledge` "
                           "to go ahead with the decisions that could be read."
                         : "");
        const int status = finishStores(scan, environment.statistics.cleanup, graph->problems(), "commit", 1);
        scan->resetScan();
        scan.reset();
        platform::waitForWorkerPools();
        QCoreApplication::processEvents();
        return status;
    }
    scan->beginScope(tree, std::nullopt);
    runBackgroundScan(*scan, true);
    attachAnalysisRecords(*scan, photos);

    decisions::ReviewDecisionStore& store = *scan->decisions().store();
    // Each stack is finished through the review's own service: the same
    // ratings and the same stack decision the review files, so the window
    // shows these stacks finished as if they had been reviewed.
    session::ReviewService review(session::ReviewService::partsOf(*scan));
    std::set<std::string> rejected;
    // Stack members left alone because nothing could be decoded from them.
    std::set<std::string> unanalysed;
    for (const std::string& id : scan->workOrder()) {
        const auto it = scan->scanStorage().find(id);
        if (it == scan->scanStorage().end() || !it->second.plan)
            continue;
        for (const auto& stack : it->second.plan->allStacks()) {
            // The folder's own photos, which carry their analysis records.
            sources::DedupAssetList members;
            for (const auto& member : stack.members())
                if (const auto found = byURI.find(member->uri()); found != byURI.end())
                    members.push_back(found->second);
            sources::DedupAssetList recommended;
            for (const auto& keeper : stack.recommended())
                if (const auto found = byURI.find(keeper->uri()); found != byURI.end())
                    recommended.push_back(found->second);
            for (const auto& [uri, rating] : review.finishStack(members, recommended)) {
                if (rating == decisions::Rating::Reject)
                    rejected.insert(uri);
                else if (!byURI.at(uri)->imageInfo())
                    unanalysed.insert(uri);
            }
        }
    }

    // The groups that hold a photo about to go, to report how they end up.
    std::vector<std::string> touched;
    const auto staged = store.pendingRejectedAssets();
    std::set<std::string> stagedURIs;
    for (const auto& asset : staged)
        stagedURIs.insert(asset->uri());
    for (const std::string& id : scan->workOrder()) {
        const auto it = scan->scanStorage().find(id);
        if (it == scan->scanStorage().end())
            continue;
        for (const auto& asset : it->second.assets) {
            if (stagedURIs.count(asset->uri())) {
                touched.push_back(id);
                break;
            }
        }
    }

    // Nothing to do is no failure: it is said where the results go.
    const std::optional<destinations::PhotosCommitResult> result =
        staged.empty() ? std::nullopt : await(scan->commits().commitAllStagedRejects());
    // The groups reported are planned again on a worker; a loaded machine
    // would otherwise see them still waiting.
    runUntil([&] { return !scan->isReplanning(); });
    // The pruned groups would be analysed again: this run ends here.
    scan->scan().pauseBackgroundScan();
    saveCacheNow(scan);
    // The window reads these decisions: a reject staged here whose commit
    // failed stays staged there.
    scan->decisions().finishBeforeExit();

    int status = 0;
    if (staged.empty()) {
        Json line = Json::object();
        line["rejected"] = 0;
        line["unanalysed"] = unanalysed.size();
        line["count"] = 0;
        line["disposition"] = nullptr;
        line["summaries"] = Json::array();
        line["groups"] = Json::array();
        line["message"] = "Nothing to commit: no photo is marked for removal.";
        std::cout << line.dump() << '\n';
    } else if (!result) {
        std::fprintf(stderr, "pelloquintar-cli commit: %s\n",
                     scan->commits().commitError().value_or(QStringLiteral("nothing committed")).toUtf8().constData());
        status = 1;
    } else {
        Json line = Json::object();
        line["rejected"] = rejected.size();
        line["unanalysed"] = unanalysed.size();
        line["count"] = result->count();
        line["disposition"] = dispositionName(result->disposition);
        Json summaries = Json::array();
        for (const QString& summary : result->partSummaries)
            summaries.push_back(summary.toStdString());
        line["summaries"] = std::move(summaries);
        Json groups = Json::array();
        for (const std::string& id : touched) {
            const auto it = scan->scanStorage().find(id);
            Json group = Json::object();
            group["id"] = id;
            group["phase"] = it != scan->scanStorage().end() ? phaseName(it->second.phase) : "gone";
            groups.push_back(std::move(group));
        }
        line["groups"] = std::move(groups);
        std::cout << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    }
    status = finishStores(scan, environment.statistics.cleanup, graph->problems(), "commit", status);
    scan->resetScan();
    scan.reset();
    platform::waitForWorkerPools();
    QCoreApplication::processEvents();
    return status;
}

int run(const Arguments& arguments)
{
    std::optional<fs::path> folder;
    std::optional<std::string> destination;
    std::optional<fs::path> relocateFolder;
    bool rejectNonKeepers = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--folder" && i + 1 < arguments.size())
            folder = arguments[++i];
        else if (arguments[i] == "--reject-non-keepers")
            rejectNonKeepers = true;
        else if (arguments[i] == "--destination" && i + 1 < arguments.size()) {
            destination = arguments[++i];
            if (*destination == "folder") {
                if (i + 1 >= arguments.size())
                    return usage();
                relocateFolder = arguments[++i];
            }
        } else
            return usage();
    }
    std::error_code error;
    if (!folder || !rejectNonKeepers || !destination || (*destination != "trash" && *destination != "folder")
        || !fs::is_directory(*folder, error))
        return usage();

    // As the window does: a large decisions file read and written on the
    // stores' threads does not leave a heap of freed pages per thread.
    platform::limitHeapArenas();
    CommandApplication app;
    platform::HeapReleaser releaser;
    return commitFolder(*folder, relocateFolder);
}

const CommandRegistration registration{
    {"commit", "--folder DIR --reject-non-keepers --destination trash|folder PATH   scans the folder, rejects the members of each stack that are not recommended and commits them", run}};

} // namespace commitcommand
} // namespace pq::cli
