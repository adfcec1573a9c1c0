// The kit's view of one photo. The kit only reads assets, often from a worker
// thread while the main thread owns them: implementations answer from stored
// values, and the analysis record is handed out as an immutable shared value
// so that a concurrent replacement never tears a read.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "kit/date.h"
#include "kit/imageinfo.h"

namespace pq::kit {

class DedupableAsset {
public:
    virtual ~DedupableAsset() = default;

    virtual Date creationDate() const = 0;
    // Stable for the asset's lifetime.
    virtual const std::string& uri() const = 0;
    virtual std::shared_ptr<const ImageInfo> imageInfo() const = 0;
    virtual std::optional<GeoLocation> location() const = 0;
    virtual std::optional<PixelSize> pixelSize() const = 0;
    // Width over height; 1.0 without a size.
    virtual double aspectRatio() const;
    virtual std::optional<std::string> burstIdentifier() const = 0;
    virtual bool prefersAsKeeper() const = 0;
    virtual bool isSourceFavorite() const = 0;
    virtual bool isScreenshot() const = 0;
    virtual bool isPanorama() const = 0;
    virtual std::optional<std::string> cameraModel() const = 0;
    virtual std::optional<std::string> locationCity() const = 0;
    virtual std::optional<std::string> locationCountry() const = 0;

    std::optional<double> featureDistance(const DedupableAsset& other) const;
};

// Assets are shared objects; the kit compares them by pointer, never by value.
using AssetRef = std::shared_ptr<DedupableAsset>;
using AssetList = std::vector<AssetRef>;

// The review's marks of some photos, as the decisions stood when they were
// read: the rejected (hidden) ones and the favourites, by uri. A value, so
// that work on a worker reads it while the decisions change. A photo not
// named is neither.
struct PhotoMarks {
    std::unordered_set<std::string> hidden;
    std::unordered_set<std::string> favorite;

    bool isHidden(const DedupableAsset& asset) const { return hidden.contains(asset.uri()); }
    bool isFavorite(const DedupableAsset& asset) const { return favorite.contains(asset.uri()); }
};

namespace AssetCulling {

// Capture date ascending, then uri by code points of its composed form; equal
// assets keep their incoming order.
AssetList sortedByDate(const AssetList& assets);
void sortByDate(AssetList& assets);
// Strict "a before b" of the canonical order.
bool canonicallyBefore(const DedupableAsset& a, const DedupableAsset& b);
// Compares uris the way the canonical order does.
int compareUris(const std::string& a, const std::string& b);

} // namespace AssetCulling

} // namespace pq::kit
