// `scan --folder DIR | --library DIR [--continue]`: the whole scan without a
// window. The image files under DIR (or the photos of the photo library at
// DIR) become the scope's photos, the kit clusters them as the
// browser does, a real session scans the groups on a real event loop, and
// one JSON line per group and a summary line are printed:
// {"id": …, "phase": …, "stacks": [{"kind": …, "members": [{"uri": …, "path": …, "analysed": bool,
//   "decision": null|"rejected"|"kept"|"favorite"}], "recommended": […]}]}
// where "analysed" is false for a photo without an analysis record (nothing
// could be decoded) and "decision" is the photo's live review decision, as
// the window made it.
// {"photos": n, "namesLeftOut": n, "groups": n, "imageRequests": n, "seconds": s}
// where "namesLeftOut" counts image files left out because their names are
// not valid UTF-8.
// --continue lifts the startup cap. Decisions, caches and records are the
// window's own under XDG_DATA_HOME, so a second run analyses nothing again.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>

#include <nlohmann/json.hpp>

#include "platform/core/defaultsstore.h"
#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "platform/photolibrary/photolibrary.h"
#include "platform/power/systempowermonitor.h"
#include "session/cachesourceid.h"
#include "session/pelloquintsession.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/photosdedupasset.h"
#include "sources/folders/folderenumerator.h"
#include "app/composition/composition.h"
#include "tools/cli/command.h"
#include "tools/cli/imagefiles.h"
#include "tools/cli/sessionrun.h"

namespace pq::cli {

namespace scancommand {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using SteadyClock = std::chrono::steady_clock;

// The photo as the folder source makes it, so that its uri and keys are
// the window's: the decisions, cache and catalog records of one name the
// other's photos.
std::shared_ptr<sources::FolderDedupAsset> folderPhoto(const fs::path& root, const fs::path& file)
{
    const QString path = QDir::cleanPath(QString::fromStdString(fs::absolute(file).string()));
    auto photo = sources::makeFolderAsset(path, QString::fromStdString(fs::absolute(root).string()),
                                          QString::fromStdString(file.lexically_relative(root).generic_string()),
                                          kit::Date{modificationTime(file)});
    if (!photo)
        throw std::runtime_error("not readable as an image");
    return photo;
}

std::shared_ptr<sources::PhotosDedupAsset> libraryPhoto(const photolibrary::LibraryAsset& asset)
{
    sources::PhotoLibraryAsset described;
    described.localIdentifier = asset.localIdentifier;
    if (asset.creationDate)
        described.creationDate = kit::Date{*asset.creationDate};
    if (asset.location)
        described.location = kit::GeoLocation{asset.location->latitude, asset.location->longitude,
                                              asset.location->horizontalAccuracy};
    described.pixelWidth = asset.pixelWidth;
    described.pixelHeight = asset.pixelHeight;
    described.mediaSubtypes = asset.mediaSubtypes;
    described.cameraModel = asset.cameraModel;
    return sources::PhotosDedupAsset::make(std::move(described));
}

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
    std::shared_ptr<photolibrary::PhotoLibrary> library;
    if (libraryFolder) {
        try {
            library = photolibrary::PhotoLibrary::open(*libraryFolder);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "pelloquintar-cli scan: %s\n", e.what());
            return 1;
        }
        if (!photolibrary::canRead(library->authorizationStatus())) {
            std::fprintf(stderr, "pelloquintar-cli scan: no read access to the photo library at %s\n",
                         libraryFolder->c_str());
            return 1;
        }
    }
    const auto start = SteadyClock::now();
    int argc = 1;
    char name[] = "pelloquintar-cli";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    sources::DedupAssetList photos;
    kit::AssetList kitPhotos;
    std::size_t namesLeftOut = 0;
    if (library) {
        photolibrary::FetchOptions options;
        options.mediaType = photolibrary::MediaType::image;
        const auto fetch = library->fetchAssets(options);
        for (std::size_t i = 0; i < fetch.count(); ++i) {
            auto photo = libraryPhoto(fetch.objectAtIndex(i));
            photos.push_back(photo);
            kitPhotos.push_back(photo);
        }
    } else {
        for (const fs::path& file : imageFilesBelow(*folder, ImageFileMatch::signature, &namesLeftOut)) {
            try {
                auto photo = folderPhoto(*folder, file);
                photos.push_back(photo);
                kitPhotos.push_back(photo);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s: %s\n", file.c_str(), e.what());
            }
        }
    }
    const kit::AssetClusterNode tree = kit::AssetClusterNode::build(kitPhotos, kit::EventClusterOptions::defaults());

    auto defaults = platform::DefaultsStore::inMemory();
    platform::SystemPowerMonitor power;
    const QString title = QString::fromStdString(given->filename().string());
    const auto scope = library ? sources::PhotoLibraryScope::allPhotos()
                               : sources::PhotoLibraryScope::folder(QString::fromStdString(fs::absolute(*given).string()),
                                                                    QString(), title);
    const auto graph = commandGraph(*defaults, power);
    auto scan = session::PelloquintSession::make(session::sessionCacheSourceId(scope), nullptr,
                                                 graph->sessionEnvironment(nullptr));
    auto counted = library ? libraryImages(library) : session::ImageSource::folderFiles();
    auto requests = std::make_shared<std::int64_t>(0);
    counted.request = [inner = counted.request, requests](const sources::DedupAssetRef& asset, int size) {
        ++*requests;
        return inner(asset, size);
    };
    scan->setImageSource(counted);
    hydrateDecisions(*scan, photos);
    scan->beginScope(tree, title, std::nullopt);
    runBackgroundScan(*scan, lift);
    saveCacheNow(scan);
    attachAnalysisRecords(*scan, photos);

    printGroupLines(*scan);
    Json summary = Json::object();
    summary["photos"] = photos.size();
    summary["namesLeftOut"] = namesLeftOut;
    summary["groups"] = scan->workOrder().size();
    summary["imageRequests"] = *requests;
    summary["restoredGroups"] = scan->scan().cacheHydratedCount();
    summary["seconds"] = std::chrono::duration<double>(SteadyClock::now() - start).count();
    std::cout << summary.dump() << '\n';
    scan->resetScan();
    scan.reset();
    platform::waitForWorkerPools();
    QCoreApplication::processEvents();
    return 0;
}

const CommandRegistration registration{
    {"scan", "--folder DIR | --library DIR [--continue]   scans the folder's or library's groups with a real session and prints each group's stacks as JSON lines", run}};

} // namespace scancommand

} // namespace pq::cli
