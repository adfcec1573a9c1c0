// `folders scan DIR`: walks a folder as the folder source does and prints
// its outline (folders holding photos, with their counts, and how many files
// were left out because their names are not valid UTF-8), then one line per
// photo: path below DIR, capture date (UTC; EXIF clock times are read in the
// process's time zone, TZ), upright pixel size, place and camera, tab
// separated, "-" for what a photo lacks.
#include <cstdio>
#include <string>

#include <QFileInfo>
#include <QString>

#include "sources/folders/folderrootpolicyerror.h"
#include "sources/folders/folderscancache.h"
#include "sources/folders/folderwalkrules.h"
#include "tools/cli/command.h"

namespace pq::cli {

namespace folderscommand {

constexpr const char* kUsage = "usage: pelloquintar-cli folders scan DIR\n";

std::string photos(std::size_t count)
{
    return count == 1 ? "1 photo" : std::to_string(count) + " photos";
}

void printOutline(const sources::FolderScanNode& node, int depth)
{
    std::printf("%*s%s  %s\n", depth * 2, "", node.title.toUtf8().constData(), photos(sources::assetCount(node)).c_str());
    for (const auto& child : node.children)
        printOutline(child, depth + 1);
}

std::string place(const std::optional<kit::GeoLocation>& location)
{
    if (!location)
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.5f,%.5f", location->latitude, location->longitude);
    return text;
}

int run(const Arguments& arguments)
{
    if (arguments.size() != 2 || arguments[0] != "scan") {
        std::fprintf(stderr, "%s", kUsage);
        return kBadInput;
    }
    const QString folder = QString::fromStdString(arguments[1]);
    if (!QFileInfo(folder).isDir()) {
        std::fprintf(stderr, "pelloquintar-cli folders: not a folder: %s\n%s", arguments[1].c_str(), kUsage);
        return kBadInput;
    }
    sources::FolderScanCache cache;
    sources::FolderScanNode tree;
    try {
        tree = *cache.treeNow(folder, QStringLiteral("cli"));
    } catch (const sources::FolderRootPolicyException& refusal) {
        std::fprintf(stderr, "pelloquintar-cli folders: %s\n", refusal.what());
        return 1;
    }
    std::printf("outline\n");
    printOutline(tree, 0);
    const std::size_t misnamed = sources::unrepresentableNameCount(tree);
    if (misnamed)
        std::printf("%s\n", sources::unrepresentableNamesMessage(misnamed).toUtf8().constData());
    if (const std::size_t unreadable = sources::leftOutFileCount(tree) - misnamed)
        std::printf("%zu %s left out: %s\n", unreadable, unreadable == 1 ? "file" : "files",
                    unreadable == 1 ? "it does not read as an image" : "they do not read as images");
    std::printf("\nassets\nfile\tdate\tsize\tplace\tcamera\n");
    for (const auto& asset : sources::allAssets(tree)) {
        const auto size = asset->pixelSize().value_or(kit::PixelSize{});
        std::printf("%s\t%s\t%.0fx%.0f\t%s\t%s\n", asset->relativePath().toUtf8().constData(),
                    asset->capturedDate().toIso8601().c_str(), size.width, size.height, place(asset->gps()).c_str(),
                    asset->cameraModel() ? asset->cameraModel()->c_str() : "-");
    }
    return 0;
}

const CommandRegistration registration{
    {"folders", "scan DIR   the outline and photos of a folder: dates, sizes, places, cameras", run}};

} // namespace folderscommand

} // namespace pq::cli
