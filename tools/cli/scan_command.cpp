// `scan --folder DIR | --library DIR [--continue]`: the whole scan without a
// window, along the window's path (scoperun.h): DIR becomes a folder root
// (or the photo library whose photos are all shown), the library scope
// loads it, groups it and hands its groups to its session as the window's
// does, the session scans them on a real event loop, and one JSON line per
// group and a summary line are printed:
// {"id": …, "phase": …, "stacks": [{"kind": …, "members": [{"uri": …, "path": …, "analysed": bool,
//   "decision": null|"rejected"|"kept"|"favorite"}], "recommended": […]}]}
// where "analysed" is false for a photo without an analysis record (nothing
// could be decoded) and "decision" is the photo's live review decision, as
// the window made it.
// {"photos": n, "filesLeftOut": n, "groups": n, "imageRequests": n, "restoredGroups": n, "seconds": s}
// where "filesLeftOut" counts the files the folder's walk left out (unreadable,
// or named in a way that is not valid UTF-8), as the sidebar counts them.
// --continue lifts the startup cap. Decisions, caches and records are the
// window's own under XDG_DATA_HOME, so a second run analyses nothing again.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include "session/pelloquintsession.h"
#include "session/scope/libraryscope.h"
#include "tools/cli/commandapplication.h"
#include "tools/cli/command.h"
#include "tools/cli/scoperun.h"
#include "tools/cli/sessionrun.h"

namespace pq::cli {

namespace scancommand {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using SteadyClock = std::chrono::steady_clock;

int run(const Arguments& arguments)
{
    std::optional<fs::path> folder;
    std::optional<fs::path> libraryFolder;
    bool lift = false;
    bool bad = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--folder" && i + 1 < arguments.size())
            folder = arguments[++i];
        else if (arguments[i] == "--library" && i + 1 < arguments.size())
            libraryFolder = arguments[++i];
        else if (arguments[i] == "--continue")
            lift = true;
        else
            bad = true;
    }
    std::error_code error;
    const std::optional<fs::path>& given = folder ? folder : libraryFolder;
    if (bad || folder.has_value() == libraryFolder.has_value() || !fs::is_directory(*given, error)) {
        std::fprintf(stderr, "usage: pelloquintar-cli scan --folder DIR | --library DIR [--continue]\n");
        return kBadInput;
    }
    // The scan reads the library as the application does: only with access
    // granted (`pelloquintar-cli library --library DIR access 3`).
    const auto start = SteadyClock::now();
    CommandApplication app;

    auto scopeRun = ScopeRun::open({.folder = folder, .library = libraryFolder}, "scan");
    if (!scopeRun)
        return 1;
    // Counted from before the load: a group restored from the caches asks
    // for no image.
    const auto& scan = scopeRun->scope().pelloquintSession();
    auto counted = scan->imageSource();
    auto requests = std::make_shared<std::int64_t>(0);
    counted.request = [inner = counted.request, requests](const sources::DedupAssetRef& asset, int size) {
        ++*requests;
        return inner(asset, size);
    };
    scan->setImageSource(counted);
    if (!scopeRun->load())
        return 1;
    runBackgroundScan(*scan, lift);
    saveCacheNow(scan);
    const sources::DedupAssetList& photos = scopeRun->scope().assets();
    attachAnalysisRecords(*scan, photos);
    // The decisions printed are the stored ones: a group restored from the
    // caches can be ready before the decisions' first load has applied them.
    hydrateDecisions(*scan, photos);

    printGroupLines(*scan);
    Json summary = Json::object();
    summary["photos"] = photos.size();
    summary["filesLeftOut"] = scopeRun->leftOutFiles();
    summary["groups"] = scan->workOrder().size();
    summary["imageRequests"] = *requests;
    summary["restoredGroups"] = scan->scan().cacheHydratedCount();
    summary["seconds"] = std::chrono::duration<double>(SteadyClock::now() - start).count();
    std::cout << summary.dump() << '\n';
    return 0;
}

const CommandRegistration registration{
    {"scan", "--folder DIR | --library DIR [--continue]   scans the folder's or library's groups with a real session and prints each group's stacks as JSON lines", run}};

} // namespace scancommand

} // namespace pq::cli
