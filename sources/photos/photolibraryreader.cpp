/*
 * Turns library fetches into the counts, album lists and asset records that the source shows. The
 * album list and the sidebar tree follow the same path: the user-library album gives Recents, a
 * plain image count gives All Photos, and albumCount() decides which user albums are kept. The
 * Recents count has two parts, a run of the newest photos ended by recentsCut() and the recently
 * edited photos outside that run. The methods change no member, so they may be called in any
 * order.
 */
#include "sources/photos/photolibraryreader.h"

#include <algorithm>
#include <chrono>

#include "kit/captureclock.h"

namespace pq::sources {

using photolibrary::FetchOptions;
using photolibrary::LibraryCollection;
using photolibrary::MediaType;

namespace {

// Only the media type is set; sort order, limit and the rest keep the defaults of FetchOptions,
// unlike in standardOptions().
FetchOptions imagesOnly()
{
    FetchOptions options;
    options.mediaType = MediaType::image;
    return options;
}

// Counts beyond the int range stop at INT32_MAX instead of turning negative in the cast.
int clampedCount(std::size_t count)
{
    return static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(INT32_MAX)));
}

} // namespace

PhotoLibraryReader::PhotoLibraryReader(Library library, Now now)
    : m_library(std::move(library))
    , m_now(std::move(now))
{
}

double PhotoLibraryReader::now() const
{
    if (m_now)
        return m_now();
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// recentsCut() relies on this order: it takes each date to be no later than the one before.
FetchOptions PhotoLibraryReader::standardOptions()
{
    FetchOptions options;
    options.sortKey = FetchOptions::SortKey::creationDate;
    options.ascending = false;
    options.includeHiddenAssets = false;
    options.mediaType = MediaType::image;
    return options;
}

std::shared_ptr<PhotosDedupAsset> PhotoLibraryReader::makeAsset(const photolibrary::LibraryAsset& a)
{
    PhotoLibraryAsset d;
    d.localIdentifier = a.localIdentifier;
    // Kept as the camera's clock showed it, as a folder photo's time is;
    // without an offset the library's moment is all there is.
    if (a.creationDate && a.creationUtcOffset)
        d.creationDate = kit::captureclock::fromMomentInOffset(kit::Date{*a.creationDate}, *a.creationUtcOffset);
    else if (a.creationDate)
        d.creationDate = kit::Date{*a.creationDate};
    if (a.location)
        d.location = kit::GeoLocation{a.location->latitude, a.location->longitude, a.location->horizontalAccuracy};
    d.pixelWidth = a.pixelWidth;
    d.pixelHeight = a.pixelHeight;
    d.mediaSubtypes = a.mediaSubtypes;
    d.cameraModel = a.cameraModel;
    return PhotosDedupAsset::make(std::move(d));
}

// Walks from the newest photo to the first gap of three days or more and returns how many photos
// come before it. With 40 dates where photo 30 (counted from 0) is four days older than photo 29,
// the difference of 345600 s reaches 259200 s and the result is 30. The same gap between photos 9
// and 10 is passed over, being among the first 25. Without a gap the result is the number of
// dates, at most 2000.
std::size_t PhotoLibraryReader::recentsCut(const std::vector<std::optional<double>>& dates)
{
    const std::size_t n = dates.size();
    if (n <= 1)
        return n;
    const std::size_t limit = std::min(n, recentsLimit);
    for (std::size_t j = 1; j < limit; ++j) {
        if (j < recentsAlwaysListed)
            continue;
        // A dated photo followed by an undated one makes a huge gap and ends the run, while two
        // undated photos in a row differ by 0 and do not.
        const double previous = dates[j - 1].value_or(distantPast);
        const double current = dates[j].value_or(distantPast);
        if (previous - current >= recentsGapSeconds)
            return j;
    }
    return limit;
}

int PhotoLibraryReader::imageCount() const
{
    return clampedCount(m_library->fetchAssets(imagesOnly()).count());
}

int PhotoLibraryReader::imageCount(const std::string& collectionIdentifier) const
{
    return clampedCount(m_library->fetchAssets(collectionIdentifier, imagesOnly()).count());
}

int PhotoLibraryReader::albumCount(const LibraryCollection& collection) const
{
    // An estimate is used as it stands, which saves a fetch; a negative one becomes 0, and the
    // album lists then leave the album out.
    if (collection.estimatedAssetCount)
        return static_cast<int>(std::clamp<std::int64_t>(*collection.estimatedAssetCount, 0, INT32_MAX));
    return imageCount(collection.localIdentifier);
}

std::optional<LibraryCollection> PhotoLibraryReader::userLibraryAlbum() const
{
    const auto found = m_library->fetchAssetCollections(photolibrary::smartAlbumType, photolibrary::userLibrarySubtype);
    if (found.empty())
        return std::nullopt;
    return found.front();
}

// The shared basis of the recently edited list and its count, so both follow the same window,
// order and cap.
std::vector<std::string> PhotoLibraryReader::recentlyEditedIdentifiers(const std::set<std::string>& excluding) const
{
    FetchOptions options;
    options.sortKey = FetchOptions::SortKey::modificationDate;
    options.ascending = false;
    options.includeHiddenAssets = false;
    options.mediaType = MediaType::image;
    // With now() at 1000000 and a window of 86400 s, edits since 913600 are asked for.
    options.modifiedSince = now() - recentlyEditedWindowSeconds;
    options.fetchLimit = recentsLimit;
    const auto fetch = m_library->fetchAssets(options);
    std::vector<std::string> taken;
    for (const auto& id : fetch.localIdentifiers()) {
        if (taken.size() >= recentsLimit)
            break;
        if (!excluding.count(id))
            taken.push_back(id);
    }
    return taken;
}

DedupAssetList PhotoLibraryReader::recentlyEditedAssets(const std::set<std::string>& excluding) const
{
    DedupAssetList result;
    for (const auto& asset : m_library->assets(recentlyEditedIdentifiers(excluding)))
        result.push_back(makeAsset(asset));
    return result;
}

std::size_t PhotoLibraryReader::recentlyEditedCount(const std::set<std::string>& excluding) const
{
    return recentlyEditedIdentifiers(excluding).size();
}

// Adds the photos of the Recents run and those edited in the last day outside it. A run of 120
// photos with 7 edited ones, 3 of them inside the run, gives 124.
int PhotoLibraryReader::recentsCount(const std::string& userLibraryIdentifier) const
{
    auto options = standardOptions();
    options.fetchLimit = recentsLimit;
    const auto fetch = m_library->fetchAssets(userLibraryIdentifier, options);
    std::vector<std::optional<double>> dates;
    dates.reserve(fetch.count());
    // These are the library's own moments, not the camera clock readings that makeAsset() stores.
    for (std::size_t i = 0; i < fetch.count(); ++i)
        dates.push_back(fetch.objectAtIndex(i).creationDate);
    const std::size_t cut = recentsCut(dates);
    const auto& ids = fetch.localIdentifiers();
    // The cut is at most the number of dates, so the range ends inside the identifiers. Excluding
    // these keeps a photo that is both new and edited from being counted twice.
    const std::set<std::string> listed(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(cut));
    return clampedCount(cut + recentlyEditedCount(listed));
}

QList<PhotoAlbumSummary> PhotoLibraryReader::loadAlbums() const
{
    QList<PhotoAlbumSummary> albums;
    if (const auto recents = userLibraryAlbum()) {
        albums.append({QString::fromStdString(recents->localIdentifier), QStringLiteral("Recents"),
                       recentsCount(recents->localIdentifier), PhotoAlbumSummary::Kind::recents});
    }
    // Listed even with no photos; the identifier is a fixed word and not one of the library's.
    albums.append({QStringLiteral("all-photos"), QStringLiteral("All Photos"), imageCount(),
                   PhotoAlbumSummary::Kind::allPhotos});
    for (const auto& album : m_library->fetchAssetCollections(photolibrary::albumType, photolibrary::regularAlbumSubtype)) {
        const int count = albumCount(album);
        if (count < 1)
            continue;
        const QString title = album.localizedTitle ? QString::fromStdString(*album.localizedTitle) : QStringLiteral("Album");
        albums.append({QString::fromStdString(album.localIdentifier), title, count, PhotoAlbumSummary::Kind::userAlbum});
    }
    return albums;
}

// Works depth first, and a folder takes the sum of its children's counts: albums with 3 and 5
// images and an empty one give a folder of 8 with two children. A photo in two albums counts
// twice. A folder without children is kept with a count of 0, whereas an empty album gives no
// node.
std::optional<AlbumOutlineNode> PhotoLibraryReader::outlineNode(const LibraryCollection& collection) const
{
    AlbumOutlineNode node;
    node.id = QString::fromStdString(collection.localIdentifier);
    if (collection.isCollectionList()) {
        node.title = collection.localizedTitle ? QString::fromStdString(*collection.localizedTitle) : QStringLiteral("Folder");
        node.kind = AlbumOutlineNode::Kind::folder;
        for (const auto& child : m_library->fetchCollections(collection.localIdentifier)) {
            if (auto childNode = outlineNode(child)) {
                node.estimatedCount += childNode->estimatedCount;
                node.children.push_back(std::move(*childNode));
            }
        }
        return node;
    }
    if (!collection.isUserAlbum())
        return std::nullopt;
    const int count = albumCount(collection);
    if (count < 1)
        return std::nullopt;
    node.title = collection.localizedTitle ? QString::fromStdString(*collection.localizedTitle) : QStringLiteral("Album");
    node.estimatedCount = count;
    node.kind = AlbumOutlineNode::Kind::userAlbum;
    return node;
}

std::vector<AlbumOutlineNode> PhotoLibraryReader::buildPhotoLibraryOutline() const
{
    std::vector<AlbumOutlineNode> nodes;
    if (const auto recents = userLibraryAlbum()) {
        AlbumOutlineNode node;
        node.id = QString::fromStdString(recents->localIdentifier);
        node.title = QStringLiteral("Recents");
        node.estimatedCount = recentsCount(recents->localIdentifier);
        node.kind = AlbumOutlineNode::Kind::recents;
        nodes.push_back(std::move(node));
    }
    AlbumOutlineNode all;
    all.id = QStringLiteral("all-photos");
    all.title = QStringLiteral("All Photos");
    all.estimatedCount = imageCount();
    all.kind = AlbumOutlineNode::Kind::allPhotos;
    nodes.push_back(std::move(all));
    for (const auto& collection : m_library->fetchTopLevelUserCollections()) {
        if (auto node = outlineNode(collection))
            nodes.push_back(std::move(*node));
    }
    return nodes;
}

// Goes two levels down, from the faces folders to the collections in them. Each collection becomes
// its own entry, so two people without a name stay apart by id.
std::vector<PhotoLibraryReader::FaceAlbum> PhotoLibraryReader::faceAlbums() const
{
    std::vector<FaceAlbum> albums;
    for (const auto& list : m_library->fetchCollectionLists(photolibrary::smartFolderListType, photolibrary::facesFolderSubtype)) {
        for (const auto& collection : m_library->fetchCollections(list.localIdentifier)) {
            if (!collection.isAssetCollection())
                continue;
            FaceAlbum album;
            album.id = collection.localIdentifier;
            // Trimmed first, so a title of blanks also counts as no name.
            const QString title = collection.localizedTitle ? QString::fromStdString(*collection.localizedTitle).trimmed() : QString();
            album.name = title.isEmpty() ? QStringLiteral("Unnamed person") : title;
            const auto fetch = m_library->fetchAssets(collection.localIdentifier, imagesOnly());
            album.assetLocalIDs.insert(fetch.localIdentifiers().begin(), fetch.localIdentifiers().end());
            albums.push_back(std::move(album));
        }
    }
    return albums;
}

// Prefers the photo resource, then the full-size photo, then whichever resource comes first. A
// photo without resources, or whose chosen resource has a blank name, gets no answer.
std::optional<QString> PhotoLibraryReader::originalFilename(const std::string& localIdentifier) const
{
    const auto resources = m_library->resources(localIdentifier);
    if (resources.empty())
        return std::nullopt;
    auto chosen = std::find_if(resources.begin(), resources.end(),
                               [](const auto& r) { return r.type == photolibrary::ResourceType::photo; });
    if (chosen == resources.end())
        chosen = std::find_if(resources.begin(), resources.end(),
                              [](const auto& r) { return r.type == photolibrary::ResourceType::fullSizePhoto; });
    if (chosen == resources.end())
        chosen = resources.begin();
    const QString name = QString::fromStdString(chosen->originalFilename).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

} // namespace pq::sources
