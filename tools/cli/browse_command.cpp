// `browse --folder DIR | --library DIR [--continue] [--watch SECONDS]
// [--axis AXIS]`: the
// library browser's model without a window. DIR becomes a folder root (in a
// folder list of this run only) or the photo library whose photos are all
// shown; the model loads the scope as the window would and hands its groups
// to its session, which scans them. JSON lines report what happens, in
// order:
// {"batch": n, "final": bool}                 a batch the source handed over
// {"session": "beginScope"|"regroupScope", "photos": n}
// {"building": bool, "expanding": bool}        the tree flags, when they change
// {"change": "+3 -1 ~0"} | {"change": "full reload"}
// {"watching": true}                           from now on changes are followed
// then each group's stacks in `scan`'s form and a summary line
// {"photos": n, "groups": n, "seconds": s}. --continue lifts the startup cap
// as `scan` does; --watch follows the scope's changes for SECONDS and then
// prints the groups and the summary again. --axis (kitDefault, year, month,
// day, location, country, cameraModel) then groups the scope's root along
// that axis, as the window's Group By does, and prints its groups, newest
// first, one line each:
// {"group": title, "photos": n, "id": id, "axis": the axis that painted it}
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <nlohmann/json.hpp>

#include "destinations/folders/folderrejectdestination.h"
#include "kit/browsergrouping.h"
#include "destinations/photos/photosrejectdestination.h"
#include "platform/core/clock.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "platform/photolibrary/photolibrary.h"
#include "platform/power/systempowermonitor.h"
#include "session/cachesourceid.h"
#include "session/pelloquintsession.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/folders/folderdeniedalert.h"
#include "sources/folders/localfoldersource.h"
#include "sources/photos/albumoutlinelookup.h"
#include "sources/photos/applephotossource.h"
#include "app/composition/composition.h"
#include "tools/cli/command.h"
#include "tools/cli/sessionrun.h"
#include "session/groupbypreferences.h"
#include "ui/browser/librarybrowsermodel.h"

namespace pq::cli {

namespace browsecommand {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using SteadyClock = std::chrono::steady_clock;
using ui::browser::LibraryBrowserModel;
using session::LibraryFolderRoots;
using session::RootRegrouping;
using session::ScopeLoader;
using session::SourceChangeWatcher;

void printLine(const Json& line)
{
    std::cout << line.dump() << '\n';
    std::cout.flush();
}

void reportProgress(LibraryBrowserModel& model)
{
    session::ScopeLoader& loader = model.loader();
    QObject::connect(&loader, &session::ScopeLoader::assetBatchReceived, &model, [](qsizetype count, bool isFinal) {
        printLine(Json{{"batch", count}, {"final", isFinal}});
    });
    QObject::connect(&loader, &session::ScopeLoader::scopeTreeHandedOver, &model, [](qsizetype count, bool first) {
        printLine(Json{{"session", first ? "beginScope" : "regroupScope"}, {"photos", count}});
    });
    auto flags = std::make_shared<std::pair<bool, bool>>(false, false);
    auto reportFlags = [&model, flags] {
        const std::pair<bool, bool> now{model.loader().isBuildingScopeTree(), model.loader().isExpandingScopeTree()};
        if (now == *flags)
            return;
        *flags = now;
        printLine(Json{{"building", now.first}, {"expanding", now.second}});
    };
    QObject::connect(&loader, &session::ScopeLoader::isBuildingScopeTreeChanged, &model, reportFlags);
    QObject::connect(&loader, &session::ScopeLoader::isExpandingScopeTreeChanged, &model, reportFlags);
    session::SourceChangeWatcher& changes = model.sourceChanges();
    QObject::connect(&changes, &session::SourceChangeWatcher::sourceChangeApplied, &model,
                     [](qsizetype inserted, qsizetype removed, qsizetype updated) {
                         printLine(Json{{"change", "+" + std::to_string(inserted) + " -" + std::to_string(removed) + " ~"
                                                       + std::to_string(updated)}});
                     });
    QObject::connect(&changes, &session::SourceChangeWatcher::sourceChangeReloaded, &model,
                     [] { printLine(Json{{"change", "full reload"}}); });
}

QCoro::Task<> selectAndLoad(std::shared_ptr<LibraryBrowserModel> model, sources::PhotoLibraryScope scope, bool* done)
{
    auto selecting = model->loader().selectScope(std::move(scope));
    co_await std::move(selecting);
    *done = true;
}

QCoro::Task<> loadOutlines(std::shared_ptr<LibraryBrowserModel> model, bool* done)
{
    auto loading = model->loadAlbums();
    co_await std::move(loading);
    *done = true;
}

// The load and everything it started on the main thread have settled: no
// load, tree or change is under way.
bool browserIsQuiet(const LibraryBrowserModel& model)
{
    const session::ScopeLoader& loader = model.loader();
    return !loader.isLoadingAssets() && !loader.isBuildingScopeTree() && !loader.isExpandingScopeTree()
        && !model.sourceChanges().isApplyingSourceChange() && !model.sourceChanges().hasSourceChangeTask();
}

void scanAndPrint(const std::shared_ptr<LibraryBrowserModel>& model, bool lift, SteadyClock::time_point start)
{
    const auto& scan = model->pelloquintSession();
    runUntil([&] { return browserIsQuiet(*model); });
    runBackgroundScan(*scan, lift);
    saveCacheNow(scan);
    attachAnalysisRecords(*scan, model->assets());
    printGroupLines(*scan);
    printLine(Json{{"photos", model->assets().size()},
                   {"groups", scan->workOrder().size()},
                   {"seconds", std::chrono::duration<double>(SteadyClock::now() - start).count()}});
}

// The root groups of the scope along `axis`, once the model has them.
void printAxisGroups(const std::shared_ptr<LibraryBrowserModel>& model, kit::BrowserRegroupAxis axis)
{
    session::RootRegrouping& regrouping = model->regrouping();
    regrouping.setRootRegroupAxis(axis);
    runUntil([&] {
        return browserIsQuiet(*model) && regrouping.rootRegroupAxis() == axis && !regrouping.isPartitioningAxis()
            && regrouping.groupsByAxis().count(axis) > 0;
    });
    for (const kit::BrowserAssetGroup& group : regrouping.rootBrowserGroups())
        printLine(Json{{"group", group.title},
                       {"photos", group.memberCount()},
                       {"id", group.id},
                       {"axis", std::string(kit::rawValue(regrouping.rootPaintedAxis()))}});
}

int run(const Arguments& arguments)
{
    std::optional<fs::path> folder;
    std::optional<fs::path> libraryFolder;
    std::optional<kit::BrowserRegroupAxis> axis;
    bool lift = false;
    double watchSeconds = 0;
    bool bad = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--folder" && i + 1 < arguments.size())
            folder = arguments[++i];
        else if (arguments[i] == "--library" && i + 1 < arguments.size())
            libraryFolder = arguments[++i];
        else if (arguments[i] == "--continue")
            lift = true;
        else if (arguments[i] == "--axis" && i + 1 < arguments.size()) {
            axis = kit::browserRegroupAxisFromRaw(arguments[++i]);
            bad = bad || !axis || *axis == kit::BrowserRegroupAxis::city;
        }
        else if (arguments[i] == "--watch" && i + 1 < arguments.size()) {
            try {
                std::size_t used = 0;
                watchSeconds = std::stod(arguments[++i], &used);
                bad = bad || used != arguments[i].size() || !(watchSeconds >= 0 && watchSeconds <= 86400);
            } catch (const std::exception&) {
                bad = true;
            }
        } else
            bad = true;
    }
    std::error_code error;
    const std::optional<fs::path>& given = folder ? folder : libraryFolder;
    if (bad || folder.has_value() == libraryFolder.has_value() || !fs::is_directory(*given, error)) {
        std::fprintf(stderr,
                     "usage: pelloquintar-cli browse --folder DIR | --library DIR [--continue] [--watch SECONDS] "
                     "[--axis AXIS]\n");
        return kBadInput;
    }
    const auto start = SteadyClock::now();
    int argc = 1;
    char name[] = "pelloquintar-cli";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    // The folder list and the unused library of this run live here, not
    // among the user's own.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "pelloquintar-cli browse: no temporary folder\n");
        return 1;
    }
    std::shared_ptr<photolibrary::PhotoLibrary> library;
    try {
        library = photolibrary::PhotoLibrary::open(libraryFolder ? *libraryFolder
                                                                 : fs::path(scratch.filePath(QStringLiteral("library")).toStdString()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelloquintar-cli browse: %s\n", e.what());
        return 1;
    }
    if (libraryFolder && !photolibrary::canRead(library->authorizationStatus())) {
        std::fprintf(stderr, "pelloquintar-cli browse: no read access to the photo library at %s\n",
                     libraryFolder->c_str());
        return 1;
    }

    auto defaults = platform::DefaultsStore::inMemory();
    platform::SystemPowerMonitor power;
    session::GroupByPreferences groupBy(*defaults, platform::Clock::system());
    auto photos = std::make_shared<sources::ApplePhotosSource>(library, sources::PhotoLibraryReader::Now{},
                                                              destinations::PhotosRejectDestination::factory(*defaults));
    auto store = std::make_shared<sources::FolderBookmarkStore>(scratch.filePath(QStringLiteral("folders")));
    auto folders = std::make_shared<sources::LocalFolderSource>(store, destinations::FolderRejectDestination::factory(*defaults));
    auto catalog = std::make_shared<sources::PhotoSourceCatalog>(photos, folders, *defaults);
    const auto graph = commandGraph(*defaults, power);
    ui::browser::LibraryBrowserEnvironment environment{
        .session = session::PelloquintSession::make(session::sessionCacheSourceId(), catalog,
                                                    graph->sessionEnvironment(catalog)),
        .clock = platform::Clock::system(),
        .groupBy = groupBy};
    if (libraryFolder)
        environment.imageSource = libraryImages(library);
    auto model = LibraryBrowserModel::make(catalog, std::move(environment));
    reportProgress(*model);

    std::optional<sources::PhotoLibraryScope> scope;
    if (folder) {
        sources::FolderBookmark root;
        try {
            root = folders->addFolder(QDir::cleanPath(QString::fromStdString(fs::absolute(*folder).string())));
        } catch (const std::exception& refusal) {
            const auto alert = sources::FolderDeniedAlert::make(QString::fromStdString(folder->filename().string()), refusal);
            std::fprintf(stderr, "pelloquintar-cli browse: %s\n%s\n", alert.title.toUtf8().constData(),
                         alert.message.toUtf8().constData());
            return 1;
        }
        bool loaded = false;
        platform::spawn(loadOutlines(model, &loaded), "browse outlines");
        runUntil([&] { return loaded; });
        for (const auto& node : model->folderOutline())
            if (node.folderRootId == root.id)
                scope = sources::albumOutlineNodeScope(node);
        if (!scope) {
            std::fprintf(stderr, "pelloquintar-cli browse: %s\n",
                         folders->lastScanPolicyMessage().value_or(session::LibraryFolderRoots::folderUnreadableReason).toUtf8().constData());
            return 1;
        }
    } else {
        scope = sources::PhotoLibraryScope::allPhotos();
    }

    bool selected = false;
    platform::spawn(selectAndLoad(model, *scope, &selected), "browse scope");
    runUntil([&] { return selected; });
    if (model->errorMessage()) {
        std::fprintf(stderr, "pelloquintar-cli browse: %s\n", model->errorMessage()->toUtf8().constData());
        return 1;
    }
    scanAndPrint(model, lift, start);

    if (watchSeconds > 0) {
        printLine(Json{{"watching", true}});
        QEventLoop watching;
        QTimer::singleShot(std::chrono::milliseconds(std::int64_t(watchSeconds * 1000)), &watching, &QEventLoop::quit);
        watching.exec();
        scanAndPrint(model, lift, start);
    }
    if (axis)
        printAxisGroups(model, *axis);

    model->sourceChanges().cancelSourceChangeTask();
    model->pelloquintSession()->resetScan();
    const std::weak_ptr<LibraryBrowserModel> weak = model;
    model.reset();
    runUntil([&] { return weak.expired(); });
    platform::waitForWorkerPools();
    QCoreApplication::processEvents();
    return 0;
}

const CommandRegistration registration{
    {"browse",
     "--folder DIR | --library DIR [--continue] [--watch SECONDS] [--axis AXIS]   loads the scope through the browser "
     "model, prints its batches, session hand-overs and changes, then each group's stacks as JSON lines; with --axis, "
     "then the root's groups along AXIS (kitDefault, year, month, day, location, country, cameraModel)",
     run}};

} // namespace browsecommand

} // namespace pq::cli
