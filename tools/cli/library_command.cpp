// `library`: fills, lists and changes an on-disk photo library, acting as the
// library's owner (no access prompt). Fixtures, demos and cross-process
// checks use it.
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

#include "platform/photolibrary/photolibrary.h"
#include "tools/cli/command.h"

namespace pq::cli {
namespace librarycommand {

using namespace pq::photolibrary;

// Gives UTC to whole seconds: 0.9 becomes "1970-01-01T00:00:00Z". A missing date gives "-", so the
// column in the listing is never empty.
std::string isoDate(const std::optional<double>& seconds)
{
    if (!seconds)
        return "-";
    const std::time_t t = std::time_t(*seconds);
    std::tm tm{};
    // gmtime_r converts to UTC, which the literal Z in the format below relies on; a local time
    // conversion would make that suffix false.
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// Joins the names of the set flags with commas in the fixed order of the calls below, for example
// "favorite,deleted", or gives "-" when none is set.
std::string flags(const LibraryAsset& a)
{
    std::string f;
    auto add = [&](bool on, const char* name) {
        if (on)
            f += f.empty() ? name : std::string(",") + name;
    };
    add(a.isFavorite, "favorite");
    add(a.isHidden, "hidden");
    add(a.isScreenshot(), "screenshot");
    add(a.isPanorama(), "panorama");
    add(a.trashedAt.has_value(), "deleted");
    return f.empty() ? "-" : f;
}

std::optional<LibraryCollection> smartAlbum(PhotoLibrary& library, int subtype)
{
    const auto found = library.fetchAssetCollections(smartAlbumType, subtype);
    return found.empty() ? std::nullopt : std::optional(found.front());
}

// Prints one line per asset with five tab-separated columns: local id, cloud id, creation date,
// original file name of the first resource, and flags. Scripts that split on tabs depend on this
// order.
int list(PhotoLibrary& library, bool recentlyDeleted)
{
    FetchOptions options;
    // Hidden assets are asked for explicitly, so that the listing can show them with their
    // "hidden" flag.
    options.includeHiddenAssets = true;
    AssetFetchResult fetch;
    if (recentlyDeleted) {
        const auto trash = smartAlbum(library, recentlyDeletedSubtype);
        // A library without this smart album has nothing to list: the output is empty and the exit
        // code is still 0.
        if (!trash)
            return 0;
        fetch = library.fetchAssets(trash->localIdentifier, options);
    } else {
        fetch = library.fetchAssets(options);
    }
    for (const auto& a : fetch.allObjects()) {
        const auto resources = library.resources(a.localIdentifier);
        const std::string name = resources.empty() ? "-" : resources.front().originalFilename;
        std::printf("%s\t%s\t%s\t%s\t%s\n", a.localIdentifier.c_str(), a.cloudIdentifier.c_str(),
                    isoDate(a.creationDate).c_str(), name.c_str(), flags(a).c_str());
    }
    return 0;
}

// Walks the tree depth first, printing a folder before its contents. The prefix carries the path
// so far: an album "Rome" in the folder "Trips" is printed as "Trips/Rome". Folder lines have
// three columns and a trailing slash; album lines add a fourth with the estimated count, 0 if
// unknown.
void printCollections(PhotoLibrary& library, const std::vector<LibraryCollection>& collections, const std::string& prefix)
{
    for (const auto& c : collections) {
        const std::string title = c.localizedTitle.value_or(c.isCollectionList() ? "Folder" : "Album");
        if (c.isCollectionList()) {
            std::printf("%s\tfolder\t%s%s/\n", c.localIdentifier.c_str(), prefix.c_str(), title.c_str());
            printCollections(library, library.fetchCollections(c.localIdentifier), prefix + title + "/");
        } else {
            std::printf("%s\talbum\t%s%s\t%lld\n", c.localIdentifier.c_str(), prefix.c_str(), title.c_str(),
                        static_cast<long long>(c.estimatedAssetCount.value_or(0)));
        }
    }
}

// An id, else the first user album with exactly that title.
std::optional<std::string> findAlbum(PhotoLibrary& library, const std::string& key)
{
    // The id lookup comes first, so an album whose id equals the key wins over another one with
    // that title.
    if (!library.fetchAssetCollections({key}).empty())
        return key;
    for (const auto& album : library.fetchAssetCollections(albumType, regularAlbumSubtype)) {
        if (album.localizedTitle == key)
            return album.localIdentifier;
    }
    return std::nullopt;
}

// Takes the key as an id or as the title of a folder without a parent, and returns the first
// match. A nested folder matches by id only, so giving its title creates a new folder of that name
// when no top-level one has it.
std::string findOrCreateFolder(PhotoLibrary& library, const std::string& key)
{
    for (const auto& c : library.fetchCollectionLists(folderListType, 0)) {
        if (c.localIdentifier == key || (!c.parentIdentifier && c.localizedTitle == key))
            return c.localIdentifier;
    }
    std::string id;
    // The id is set inside the callback and returned right after, so performChanges has to run the
    // callback before it returns.
    library.performChanges([&](ChangeRequest& request) { id = request.createFolder(key); });
    return id;
}

// Returns the exit code as well, so that each verb can reject its arguments with a single return
// statement.
int usage()
{
    std::fprintf(stderr, "usage: pelloquintar-cli library [--library DIR] init | import FILE... | list [--recently-deleted] | "
                         "albums | create-album TITLE [--folder F] | add ALBUM ID... | delete ID... | undelete ID... | "
                         "favorite ID... [--off] | touch ID... | access 0..4\n");
    return kBadInput;
}

// Takes the library option out first, wherever it stands, then reads the first remaining argument
// as the verb and passes on the rest. "list --library D" and "--library D list" therefore do the
// same, and the last of several library options wins. Exit codes are 0 for success, kBadInput for
// wrong usage and 1 for an unknown album; exceptions are left to main.
int run(const Arguments& given)
{
    Arguments args;
    std::optional<std::string> folder;
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (given[i] == "--library" && i + 1 < given.size())
            folder = given[++i];
        else
            args.push_back(given[i]);
    }
    if (args.empty())
        return usage();
    const std::string verb = args.front();
    const Arguments rest(args.begin() + 1, args.end());
    // Opened once before the verbs are told apart, so each of them works on this one owner client.
    auto library = PhotoLibrary::open(folder ? std::filesystem::path(*folder) : PhotoLibrary::defaultLocation(),
                                      PhotoLibrary::Client::owner);

    if (verb == "init") {
        // Needs no step of its own beyond the open above; it only reports which folder is in use.
        std::printf("%s\n", library->folder().c_str());
        return 0;
    }
    if (verb == "import") {
        if (rest.empty())
            return usage();
        std::vector<std::filesystem::path> files(rest.begin(), rest.end());
        // The printed ids, one per line, are what add, delete, favorite and touch take as
        // arguments.
        for (const auto& a : library->importFiles(files))
            std::printf("%s\n", a.localIdentifier.c_str());
        return 0;
    }
    if (verb == "list") {
        if (rest.size() > 1 || (rest.size() == 1 && rest[0] != "--recently-deleted"))
            return usage();
        // After the check above, a single argument can only be the recently deleted option.
        return list(*library, rest.size() == 1);
    }
    if (verb == "albums") {
        printCollections(*library, library->fetchTopLevelUserCollections(), "");
        return 0;
    }
    if (verb == "create-album") {
        std::optional<std::string> title;
        std::optional<std::string> inFolder;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] == "--folder" && i + 1 < rest.size())
                inFolder = rest[++i];
            else if (!title)
                title = rest[i];
            else
                return usage();
        }
        if (!title)
            return usage();
        std::optional<std::string> parent;
        // The folder is found or created in a change of its own before the album's change, because
        // createAlbum needs its id. If creating the album then fails, a new folder stays behind.
        if (inFolder)
            parent = findOrCreateFolder(*library, *inFolder);
        std::string id;
        library->performChanges([&](ChangeRequest& request) { id = request.createAlbum(*title, parent); });
        std::printf("%s\n", id.c_str());
        return 0;
    }
    if (verb == "add") {
        // Needs the album and at least one asset id.
        if (rest.size() < 2)
            return usage();
        // Resolved before any change is requested, so an unknown album ends the command with the
        // library untouched.
        const auto album = findAlbum(*library, rest[0]);
        if (!album) {
            std::fprintf(stderr, "pelloquintar-cli library: no album \"%s\"\n", rest[0].c_str());
            return 1;
        }
        // All the ids go into one change request instead of one per asset.
        library->performChanges([&](ChangeRequest& request) {
            request.addAssets(*album, std::vector<std::string>(rest.begin() + 1, rest.end()));
        });
        return 0;
    }
    if (verb == "delete" || verb == "undelete") {
        if (rest.empty())
            return usage();
        library->performChanges([&](ChangeRequest& request) {
            if (verb == "delete")
                request.deleteAssets(rest);
            else
                request.undeleteAssets(rest);
        });
        return 0;
    }
    if (verb == "favorite") {
        // The option applies to every id wherever it stands: "favorite A --off B" clears the flag
        // on both.
        bool on = true;
        std::vector<std::string> ids;
        for (const auto& a : rest) {
            if (a == "--off")
                on = false;
            else
                ids.push_back(a);
        }
        // Checked after the loop because the option may have been the only argument.
        if (ids.empty())
            return usage();
        library->performChanges([&](ChangeRequest& request) {
            for (const auto& id : ids)
                request.setFavorite(id, on);
        });
        return 0;
    }
    if (verb == "touch") {
        if (rest.empty())
            return usage();
        // Requests a content edit for each asset, all within a single change.
        library->performChanges([&](ChangeRequest& request) {
            for (const auto& id : rest)
                request.editContent(id);
        });
        return 0;
    }
    if (verb == "access") {
        // Exactly one character from 0 to 4 is let through, so the subtraction below gives that
        // digit's value: '3' - '0' is 3.
        if (rest.size() != 1 || rest[0].size() != 1 || rest[0][0] < '0' || rest[0][0] > '4')
            return usage();
        library->setAuthorizationStatus(AuthorizationStatus(rest[0][0] - '0'));
        return 0;
    }
    // Reached only when no verb above matched.
    return usage();
}

const CommandRegistration registration{{"library",
                                        "[--library DIR] init|import|list|albums|create-album|add|delete|undelete|"
                                        "favorite|touch|access ...: fill and change an on-disk photo library",
                                        run}};

} // namespace librarycommand
} // namespace pq::cli
