// `browse --folder DIR | --library DIR [--continue] [--watch SECONDS]
// [--axis AXIS]`: the library scope the window's model stands on, without a
// window (scoperun.h). DIR becomes a folder root (in a folder list of this
// run only) or the photo library whose photos are all shown; the scope loads
// as the window's does and hands its groups to its session, which scans
// them. JSON lines report what happens, in
// order:
// {"batch": n, "final": bool}                 a batch the source handed over
// {"session": "beginScope"|"regroupScope", "photos": n}
// {"building": bool, "expanding": bool}        the tree flags, when they change
// {"change": "+3 -1 ~0"} | {"change": "full reload"}
// {"watching": true}                           from now on changes are followed
// then each group's stacks in `scan`'s form and a summary line
// {"photos": n, "groups": n, "seconds": s}. --continue lifts the startup cap
// as `scan` does; --watch follows the scope's changes for SECONDS and then
// prints the groups and the summary again. --axis (a Group By choice offered
// at a root, by its stored key) then groups the scope's root along that
// axis, as the window's Group By does, and prints its groups, newest first,
// one line each:
// {"group": title, "photos": n, "id": id, "axis": the axis that painted it}
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <nlohmann/json.hpp>

#include "kit/browsergrouping.h"
#include "session/pelloquintsession.h"
#include "session/scope/libraryscope.h"
#include "tools/cli/commandapplication.h"
#include "tools/cli/command.h"
#include "tools/cli/scoperun.h"
#include "tools/cli/sessionrun.h"

namespace pq::cli {

namespace browsecommand {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using SteadyClock = std::chrono::steady_clock;
using session::LibraryScope;

void printLine(const Json& line)
{
    std::cout << line.dump() << '\n';
    std::cout.flush();
}

void reportProgress(LibraryScope& model)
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

void scanAndPrint(ScopeRun& run, bool lift, SteadyClock::time_point start)
{
    const LibraryScope* model = &run.scope();
    const auto& scan = model->pelloquintSession();
    run.waitUntilQuiet();
    runBackgroundScan(*scan, lift);
    saveCacheNow(scan);
    attachAnalysisRecords(*scan, model->assets());
    hydrateDecisions(*scan, model->assets());
    printGroupLines(*scan);
    printLine(Json{{"photos", model->assets().size()},
                   {"groups", scan->workOrder().size()},
                   {"seconds", std::chrono::duration<double>(SteadyClock::now() - start).count()}});
}

// The root groups of the scope along `axis`, once the model has them.
void printAxisGroups(ScopeRun& run, kit::BrowserRegroupAxis axis)
{
    session::RootRegrouping& regrouping = run.scope().regrouping();
    regrouping.setRootRegroupAxis(axis);
    runUntil([&] {
        return run.isQuiet() && regrouping.rootRegroupAxis() == axis && !regrouping.isPartitioningAxis()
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
            bad = bad || !axis || !kit::BrowserRegroupChoices::of(*axis).offeredAtRoot;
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
    CommandApplication app;

    auto scopeRun = ScopeRun::open({.folder = folder, .library = libraryFolder}, "browse");
    if (!scopeRun)
        return 1;
    const std::shared_ptr<LibraryScope>& model = scopeRun->sharedScope();
    reportProgress(*model);
    if (!scopeRun->load())
        return 1;
    scanAndPrint(*scopeRun, lift, start);

    if (watchSeconds > 0) {
        printLine(Json{{"watching", true}});
        QEventLoop watching;
        QTimer::singleShot(std::chrono::milliseconds(std::int64_t(watchSeconds * 1000)), &watching, &QEventLoop::quit);
        watching.exec();
        scanAndPrint(*scopeRun, lift, start);
    }
    if (axis)
        printAxisGroups(*scopeRun, *axis);
    return 0;
}

// Made before the registration below, which keeps its address.
const std::string usage =
    "--folder DIR | --library DIR [--continue] [--watch SECONDS] [--axis AXIS]   loads the scope through the browser "
    "model, prints its batches, session hand-overs and changes, then each group's stacks as JSON lines; with --axis, "
    "then the root's groups along AXIS ("
    + kit::BrowserRegroupChoices::keyList(true) + ")";

const CommandRegistration registration{{"browse", usage.c_str(), run}};

} // namespace browsecommand

} // namespace pq::cli
