// `sources`: loads a scope of the photo library through the photo-library
// source, as the browser does, and prints each batch (size and final flag),
// then the assets of the last one.
#include <cstdio>
#include <ctime>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include "platform/core/executors.h"
#include "platform/photolibrary/photolibrary.h"
#include "sources/folders/localfoldersource.h"
#include "sources/photos/applephotossource.h"
#include "tools/cli/command.h"

namespace pq::cli {
namespace sourcescommand {

using sources::PhotoLibraryScope;

// Returns the exit status as well as printing, so a caller can refuse its arguments with a single
// return.
int usage()
{
    std::fprintf(stderr, "usage: pelloquintar-cli sources [--library DIR] load all | recents | album ID\n"
                         "       pelloquintar-cli sources --folder DIR load [SUBFOLDER]\n");
    return kBadInput;
}

// Gives UTC in whole seconds, or "-" without a date. For example, 1700000000.9 loses its fraction
// and becomes 2023-11-14T22:13:20Z.
std::string isoDate(const std::optional<kit::Date>& date)
{
    if (!date)
        return "-";
    const std::time_t t = std::time_t(date->seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    // A date with a four-digit year takes 20 characters and the closing zero, which leaves room to
    // spare.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// Permission is asked for only while it is undetermined, and the state is then read again, since
// the answer may be a refusal. Limited access is enough to go on; the listing then covers what the
// library gives.
int load(const std::shared_ptr<photolibrary::PhotoLibrary>& library, const PhotoLibraryScope& scope)
{
    sources::ApplePhotosSource source(library);
    if (source.authorizationState() == sources::PhotoAuthorizationState::notDetermined)
        QCoro::waitFor(source.requestAuthorization());
    if (source.authorizationState() != sources::PhotoAuthorizationState::authorized
        && source.authorizationState() != sources::PhotoAuthorizationState::limited) {
        std::fprintf(stderr, "no access to the photo library (state %d)\n", int(source.authorizationState()));
        return 1;
    }
    sources::DedupAssetList last;
    // The callback is a coroutine that refers to locals of this function. waitFor blocks until the
    // whole load has ended, so both the callback and `last` outlive every batch.
    QCoro::waitFor(source.loadAssets(scope, [&](sources::DedupAssetList assets, bool isFinal) -> QCoro::Task<> {
        std::printf("batch %zu %s\n", assets.size(), isFinal ? "final" : "early");
        // Each batch replaces the one before it instead of adding to it, so the final listing has
        // no photo twice because of an early batch. The size is printed first, because the list is
        // empty or unspecified after the move.
        last = std::move(assets);
        co_return;
    }));
    for (const auto& asset : last) {
        const auto photo = std::dynamic_pointer_cast<sources::PhotosDedupAsset>(asset);
        // An asset of another type, or one without a library record, is still listed, with "-" for
        // the date and 0x0 for the size.
        const auto described = photo ? photo->libraryAsset() : nullptr;
        std::printf("%s\t%s\t%lldx%lld\n", asset->uri().c_str(),
                    isoDate(described ? described->creationDate : std::nullopt).c_str(),
                    described ? static_cast<long long>(described->pixelWidth) : 0LL,
                    described ? static_cast<long long>(described->pixelHeight) : 0LL);
    }
    return 0;
}

void printBatch(const sources::DedupAssetList& assets, bool isFinal)
{
    std::printf("batch %zu %s\n", assets.size(), isFinal ? "final" : "early");
}

// The folder is added to a store of its own in a temporary folder, so the
// user's folder roots stay as they are.
int loadFolder(const std::string& folder, const QString& relativePath)
{
    // Declared before the store and the source, so it is destroyed after them: the folder is
    // removed only when neither of them can use it any more.
    QTemporaryDir app;
    auto store = std::make_shared<sources::FolderBookmarkStore>(app.path());
    sources::LocalFolderSource source(store);
    sources::FolderBookmark root;
    try {
        // The returned root carries the id under which the store knows the folder; the scope below
        // is built from that id, not from the path.
        root = source.addFolder(QString::fromStdString(folder));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "folder not added: %s\n", error.what());
        return 1;
    }
    // The walk of the outline applies the folder policy (a folder of more
    // entries than a walk may read is refused) and leaves the tree for the
    // load; a refusal ends the command, as `folders scan` does.
    QCoro::waitFor(source.loadAlbumOutline());
    if (const auto& refusal = source.lastScanPolicyMessage()) {
        std::fprintf(stderr, "pelloquintar-cli sources: %s\n", refusal->toUtf8().constData());
        return 1;
    }
    sources::DedupAssetList last;
    QCoro::waitFor(source.loadAssets(PhotoLibraryScope::folder(root.id, relativePath, root.displayName),
                                     [&](sources::DedupAssetList assets, bool isFinal) -> QCoro::Task<> {
                                         printBatch(assets, isFinal);
                                         last = std::move(assets);
                                         co_return;
                                     }));
    for (const auto& asset : last) {
        const auto file = std::dynamic_pointer_cast<sources::FolderDedupAsset>(asset);
        // The strings made inside this call live until printf returns, so the character pointers
        // taken from them stay valid. The third column is "-" for an asset that is no folder file.
        std::printf("%s\t%s\t%s\n", asset->uri().c_str(), isoDate(asset->creationDate()).c_str(),
                    file ? file->sourceFilePath().toUtf8().constData() : "-");
    }
    return 0;
}

// Arguments are checked in full before an application object or a library is made, so a mistyped
// command ends with the usage text and touches nothing.
int run(const Arguments& given)
{
    Arguments args;
    std::optional<std::string> folder;
    std::optional<std::string> photoFolder;
    // The two options may stand anywhere, and a repeated one takes its last value. An option
    // without a value stays among the plain words: "load all --library" leaves three words,
    // matches no scope and gives the usage text.
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (given[i] == "--library" && i + 1 < given.size())
            folder = given[++i];
        else if (given[i] == "--folder" && i + 1 < given.size())
            photoFolder = given[++i];
        else
            args.push_back(given[i]);
    }
    if (photoFolder) {
        // A folder and a library cannot be combined, and at most one subfolder may follow "load".
        if (args.empty() || args[0] != "load" || args.size() > 2 || folder)
            return usage();
        // QCoreApplication keeps references to argc and argv for its whole life. They are static
        // because the object is never deleted and outlives this function.
        static int argc = 1;
        static char name[] = "pelloquintar-cli";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        const int status = loadFolder(*photoFolder, args.size() == 2 ? QString::fromStdString(args[1]) : QString());
        // The application object is the process's: nothing of the load runs past it.
        platform::finishWorkBeforeExit();
        return status;
    }
    if (args.size() < 2 || args[0] != "load")
        return usage();
    // Stays empty unless the words match a form exactly, including their number; that check is
    // also what makes reading args[2] valid for an album.
    std::optional<PhotoLibraryScope> scope;
    if (args[1] == "all" && args.size() == 2)
        scope = PhotoLibraryScope::allPhotos();
    else if (args[1] == "recents" && args.size() == 2)
        scope = PhotoLibraryScope::recents();
    else if (args[1] == "album" && args.size() == 3)
        scope = PhotoLibraryScope::album(QString::fromStdString(args[2]), QString());
    if (!scope)
        return usage();

    static int argc = 1;
    static char name[] = "pelloquintar-cli";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    auto library = photolibrary::PhotoLibrary::open(
        folder ? std::filesystem::path(*folder) : photolibrary::PhotoLibrary::defaultLocation());
    // The title can only be looked up once the library is open, so the album scope starts without
    // one and is rebuilt here. If the album is not found or has no title, the first scope is used
    // as it is.
    if (scope->kind() == PhotoLibraryScope::Kind::album) {
        const auto found = library->fetchAssetCollections({args[2]});
        if (!found.empty() && found.front().localizedTitle)
            scope = PhotoLibraryScope::album(QString::fromStdString(args[2]),
                                             QString::fromStdString(*found.front().localizedTitle));
    }
    const int status = load(library, *scope);
    platform::finishWorkBeforeExit();
    return status;
}

// Built along with the program's static objects, before main runs; it ties the command word and
// its help text to run.
const CommandRegistration registration({"sources", "[--library DIR] load all|recents|album ID | --folder DIR load [SUBFOLDER]: load a scope of a source in batches", run});

} // namespace sourcescommand
} // namespace pq::cli
