// The asset record: one photo of any source, as the whole application passes
// it around by shared reference and as the analysis kit reads it. Only the
// two subclasses are ever made: PhotosDedupAsset (a photo of the library)
// and FolderDedupAsset (an image file). Two objects for one photo are matched
// by uri().
//
// Threads: an asset is made on any thread and then kept on the main thread,
// which alone writes its mutable fields (the analysis record and the place
// names). Kit work on worker threads reads
// the same objects at the same time. Every mutable field is therefore
// guarded by a small lock of the asset's own, and the analysis record is an
// immutable shared value that a write replaces whole: a reader keeps a
// consistent record for as long as it holds it. uri() is fixed at creation.
//
// The review's rating is not the photo's: it is the decision store's, asked
// by uri. The hidden and favourite flags of the record are what it was
// stored with; they are made from the decisions where a record is written.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "kit/dedupableasset.h"

namespace pq::sources {

class DedupAsset : public kit::DedupableAsset {
public:
    ~DedupAsset() override;
    DedupAsset(const DedupAsset&) = delete;
    DedupAsset& operator=(const DedupAsset&) = delete;

    // The answers a subclass gives; the base answers nothing at all.
    virtual QString typeId() const;
    kit::Date creationDate() const override;
    const std::string& uri() const override;
    std::optional<kit::GeoLocation> location() const override;
    std::optional<kit::PixelSize> pixelSize() const override;
    bool isScreenshot() const override;
    bool isPanorama() const override;
    // The camera that took the photo, as its source names it.
    std::optional<std::string> cameraModel() const override;

    // The same for every asset.
    std::shared_ptr<const kit::ImageInfo> imageInfo() const final;
    double aspectRatio() const final;
    std::optional<std::string> burstIdentifier() const final;
    bool prefersAsKeeper() const final;
    bool isSourceFavorite() const final;
    std::optional<std::string> locationCity() const final;
    std::optional<std::string> locationCountry() const final;

    // The identity in lists: the uri.
    const std::string& id() const { return uri(); }

    void setImageInfo(std::shared_ptr<const kit::ImageInfo> info);
    void setImageInfo(const kit::ImageInfo& info);
    void clearImageInfo();
    void setLocationCity(std::optional<std::string> city);
    void setLocationCountry(std::optional<std::string> country);

    // The photo's picture cannot be decoded (a damaged or cut-short file):
    // it is shown as unreadable and kept out of every stack, so nothing
    // recommends or rejects it for the user.
    bool isUnreadable() const { return m_unreadable.load(std::memory_order_relaxed); }
    void setUnreadable(bool unreadable) { m_unreadable.store(unreadable, std::memory_order_relaxed); }

protected:
    DedupAsset();

    // Guards the mutable fields of the asset and of its subclass.
    std::mutex& mutex() const { return m_mutex; }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const kit::ImageInfo> m_imageInfo;
    std::optional<std::string> m_locationCity;
    std::optional<std::string> m_locationCountry;
    std::atomic<bool> m_unreadable{false};
};

using DedupAssetRef = std::shared_ptr<DedupAsset>;
using DedupAssetList = std::vector<DedupAssetRef>;

// The same objects as the kit's asset list.
kit::AssetList toKitAssets(const DedupAssetList& assets);

} // namespace pq::sources
