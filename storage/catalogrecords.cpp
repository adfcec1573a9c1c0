/*
 * Builds one asset index row from what the photo asset reports about itself and the file name and
 * camera texts passed in by the caller.
 */
#include "storage/catalogrecords.h"

#include "kit/dedupableasset.h"

namespace pq::storage {

AssetMetadata AssetMetadata::make(const kit::DedupableAsset& asset, std::string_view typeId,
                                  std::string_view fallbackSourceId, std::optional<std::string> filename,
                                  std::optional<std::string> camera, std::optional<std::string> cameraMake)
{
    AssetMetadata row;
    row.uri = asset.uri();
    row.sourceId = std::string(typeId.empty() ? fallbackSourceId : typeId);
    row.createdAt = asset.creationDate();
    // Both coordinates are set together or not at all, so a photo without a location cannot be
    // mistaken for one at 0, 0.
    if (const auto location = asset.location()) {
        row.latitude = location->latitude;
        row.longitude = location->longitude;
    }
    if (const auto size = asset.pixelSize()) {
        row.pixelWidth = size->width;
        row.pixelHeight = size->height;
    }
    row.camera = std::move(camera);
    row.cameraMake = std::move(cameraMake);
    row.filename = std::move(filename);
    row.city = asset.locationCity();
    row.country = asset.locationCountry();
    return row;
}

} // namespace pq::storage
