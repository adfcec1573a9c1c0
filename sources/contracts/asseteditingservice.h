// Opening a photo in the user's image editor, as the review's details ask
// for it; the photo library implements it. When an edit has changed a
// photo's picture, "Pelloquintar.AssetContentDidChange" is posted with
// {"assetUri": uri} so that the screens showing it reload it.
#pragma once

#include <functional>

#include <QString>

#include "sources/contracts/asseteditingerror.h"
#include "sources/contracts/dedupasset.h"

namespace pq::sources {

class AssetEditingService {
public:
    static inline const QString assetContentDidChange = QStringLiteral("Pelloquintar.AssetContentDidChange");

    // Told of a failure found after openInPhotos() returned.
    using FailureHandler = std::function<void(const AssetEditingError&)>;

    virtual ~AssetEditingService() = default;
    // Whether the photo could be opened for editing now: it is the
    // service's kind, its file is there and an editor for it is installed.
    // The screens offer editing only then.
    virtual bool canOpen(const DedupAssetRef& asset) const = 0;
    // Throws AssetEditingError when the photo cannot be opened for editing;
    // a later failure (the editor never started) goes to `onLateFailure`,
    // on the main thread.
    virtual void openInPhotos(const DedupAssetRef& asset, FailureHandler onLateFailure) = 0;
    void openInPhotos(const DedupAssetRef& asset) { openInPhotos(asset, {}); }
};

} // namespace pq::sources
