// One file behind a photo-library asset, as the library lists it: its type
// (numbered as the library numbers them) and the library's value for its
// size, which may be missing or of any type. The statistics read sizes from
// these; the photo library hands them over through a PhotoResourceLister.
#pragma once

#include <functional>
#include <vector>

#include <QVariant>

namespace pq::sources {
class PhotosDedupAsset;
}

namespace pq::stats {

namespace PhotoAssetResourceType {
inline constexpr int photo = 1;
inline constexpr int video = 2;
inline constexpr int audio = 3;
inline constexpr int alternatePhoto = 4;
inline constexpr int fullSizePhoto = 5;
inline constexpr int fullSizeVideo = 6;
} // namespace PhotoAssetResourceType

struct PhotoAssetResource {
    int type = PhotoAssetResourceType::photo;
    // The library's "fileSize" value; invalid when it has none.
    QVariant fileSize;
};

// The resources of a library photo; called on the thread that makes the
// contributions.
using PhotoResourceLister = std::function<std::vector<PhotoAssetResource>(const sources::PhotosDedupAsset&)>;

} // namespace pq::stats
