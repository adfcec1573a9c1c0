/*
 * Turns photos into per-photo contributions and folds those into one event for a source kind.
 * makeContributions writes place names into the assets first, then has makeContribution read day,
 * place and size from each. A folder photo is measured on disk, any other through the resource
 * lister, and a size that cannot be learnt stays empty. makeCleanupEvent works on these values
 * alone, so it needs neither the files nor the assets.
 */
#include "stats/cleanupcontribution.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/photosdedupasset.h"
#include "stats/cleanupstatsenvelope.h"
#include "stats/statsaggregation.h"
#include "storage/places/placenamecache.h"

namespace pq::stats {

namespace {

// The file to measure: the file-reference URI when it names a local file,
// then the stored path; the first readable file wins, else the first path
// that exists.
std::optional<QString> readableFilePath(const std::string& fileReferenceURI, const QString& storedPath)
{
    QStringList candidates;
    const QUrl url(QString::fromStdString(fileReferenceURI));
    if (url.isValid() && url.isLocalFile()) {
        const QString path = QDir::cleanPath(url.toLocalFile());
        if (!path.isEmpty())
            candidates << path;
    }
    if (!storedPath.isEmpty()) {
        const QString path = QDir::cleanPath(storedPath);
        // Both paths were cleaned first, so "/a/./b.jpg" and "/a/b.jpg" compare equal and the file
        // is tried once.
        if (!candidates.contains(path))
            candidates << path;
    }
    for (const QString& path : candidates) {
        const QFileInfo info(path);
        if (info.isFile() && info.isReadable())
            return path;
    }
    // Reached only when no candidate is a readable file. An unreadable file is still useful, since
    // its size can be had without opening it; a directory can also come out here, so the caller
    // must test for a file.
    for (const QString& path : candidates) {
        if (QFileInfo::exists(path))
            return path;
    }
    return std::nullopt;
}

// Lower ranks are tried first by photosResourceByteCount; types without a case of their own share
// the last rank.
int resourcePreference(int type)
{
    using namespace PhotoAssetResourceType;
    switch (type) {
    case fullSizePhoto:
        return 0;
    case photo:
        return 1;
    case fullSizeVideo:
        return 2;
    case video:
        return 3;
    case audio:
        return 4;
    default:
        return 5;
    }
}

void addToBucket(CleanupBucketMap& map, const std::string& key, std::int64_t bytes)
{
    CleanupBucket& bucket = map[key];
    bucket.count = saturatingAdd(bucket.count, 1);
    bucket.bytes = saturatingAdd(bucket.bytes, bytes);
}

} // namespace

std::vector<CleanupContribution> makeContributions(const sources::DedupAssetList& assets,
                                                   const kit::PlacesByCell& placesByCell,
                                                   const StatsCalendar& calendar,
                                                   const PhotoResourceLister& resources)
{
    // Must come before the loop, because makeContribution copies the country and city out of the
    // assets.
    storage::PlaceNameCache::applyPlaceNames(assets, placesByCell, storage::PlaceNameCache::cellSize);
    std::vector<CleanupContribution> contributions;
    contributions.reserve(assets.size());
    for (const auto& asset : assets) {
        // Null entries are skipped, so the result can be shorter than the list; match
        // contributions to assets by uri, not by index.
        if (asset)
            contributions.push_back(makeContribution(*asset, calendar, resources));
    }
    return contributions;
}

std::vector<CleanupContribution> makeContributions(const sources::DedupAssetList& assets,
                                                   const storage::PlaceNameCache* placeNames,
                                                   const PhotoResourceLister& resources)
{
    return makeContributions(assets, placeNames ? placeNames->placesByCell() : kit::PlacesByCell{},
                             StatsCalendar::current(), resources);
}

CleanupContribution makeContribution(const sources::DedupAsset& asset, const StatsCalendar& calendar,
                                     const PhotoResourceLister& resources)
{
    CleanupContribution contribution;
    contribution.uri = asset.uri();
    contribution.captureDay = captureDayKey(asset.creationDate(), calendar);
    contribution.country = kit::trimmedPlaceName(asset.locationCountry());
    if (auto cityName = kit::trimmedPlaceName(asset.locationCity())) {
        // "Paris" with "France" becomes "Paris, France", which keeps cities of the same name in
        // different countries in separate buckets.
        if (contribution.country)
            *cityName += ", " + *contribution.country;
        contribution.city = std::move(cityName);
    }
    if (const auto* folder = dynamic_cast<const sources::FolderDedupAsset*>(&asset)) {
        contribution.sourceKind = CleanupSourceKind::localFolders;
        contribution.bytes = fileByteCount(*folder);
    } else {
        // Every asset that is not a folder asset gets this kind, but only a PhotosDedupAsset can
        // be measured. The lister is tested too, since calling an empty std::function throws.
        contribution.sourceKind = CleanupSourceKind::applePhotos;
        const auto* photo = dynamic_cast<const sources::PhotosDedupAsset*>(&asset);
        if (photo && resources)
            contribution.bytes = photosResourceByteCount(resources(*photo));
    }
    return contribution;
}

std::optional<std::int64_t> fileByteCount(const sources::FolderDedupAsset& asset)
{
    const auto path = readableFilePath(asset.fileReferenceURI(), asset.sourceFilePath());
    if (!path)
        return std::nullopt;
    // Only a file has a size of its own; an empty one counts as unknown.
    const QFileInfo info(*path);
    if (!info.isFile() || info.size() < 1)
        return std::nullopt;
    return info.size();
}

std::optional<std::int64_t> photosResourceByteCount(const std::vector<PhotoAssetResource>& resources)
{
    std::vector<const PhotoAssetResource*> ordered;
    ordered.reserve(resources.size());
    for (const PhotoAssetResource& resource : resources)
        ordered.push_back(&resource);
    // The sort is stable, so resources of equal rank keep their listed order. With a video of 900
    // bytes listed before a photo of size 0, the photo is tried first, fails the test for a
    // positive size, and 900 is returned.
    std::stable_sort(ordered.begin(), ordered.end(), [](const PhotoAssetResource* a, const PhotoAssetResource* b) {
        return resourcePreference(a->type) < resourcePreference(b->type);
    });
    for (const PhotoAssetResource* resource : ordered) {
        if (const auto size = resourceFileSize(*resource); size && *size > 0)
            return size;
    }
    return std::nullopt;
}

std::optional<std::int64_t> resourceFileSize(const PhotoAssetResource& resource)
{
    const QVariant& value = resource.fileSize;
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Negative numbers pass through here; photosResourceByteCount drops them with its test for
        // a size above zero.
        return value.toLongLong();
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        // A larger value would turn negative in the signed type.
        if (u > static_cast<qulonglong>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Converting a double outside the 64-bit range is undefined, so the limits sit just inside
        // it (2^63 is about 9.22e18). NaN and infinities are refused too; a fraction is cut off,
        // 1234.9 giving 1234.
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    // Text and booleans end here, even where QVariant could convert them to a number.
    default:
        return std::nullopt;
    }
}

std::optional<CleanupEvent> makeCleanupEvent(const std::vector<CleanupContribution>& contributions,
                                             CleanupSourceKind sourceKind, CleanupDisposition disposition,
                                             kit::Date committedAt)
{
    CleanupEvent event;
    event.committedAt = committedAt;
    event.disposition = disposition;
    event.sourceKind = sourceKind;
    for (const CleanupContribution& contribution : contributions) {
        if (contribution.sourceKind != sourceKind)
            continue;
        event.count = saturatingAdd(event.count, 1);
        // Stays 0 for an unknown size, so the photo still counts in its buckets without adding
        // bytes. Photos of 100 bytes and of unknown size give count 2, bytes 100 and
        // unknownByteCount 1.
        std::int64_t size = 0;
        if (contribution.bytes) {
            size = *contribution.bytes;
            event.bytes = saturatingAdd(event.bytes, size);
        } else {
            event.unknownByteCount = saturatingAdd(event.unknownByteCount, 1);
        }
        addToBucket(event.byCaptureDay, contribution.captureDay, size);
        // A photo without a country or city enters no bucket of that map, so those counts can add
        // up to less than event.count, while the capture day map takes every photo of this kind.
        if (contribution.country)
            addToBucket(event.byCountry, *contribution.country, size);
        if (contribution.city)
            addToBucket(event.byCity, *contribution.city, size);
    }
    if (event.count == 0)
        return std::nullopt;
    event.eventId = newCleanupUuid();
    return event;
}

} // namespace pq::stats
