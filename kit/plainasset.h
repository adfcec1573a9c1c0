// An asset made of plain stored values: the kit's own implementation of
// DedupableAsset, used by the command-line harness, tests and benchmarks.
#pragma once

#include "kit/dedupableasset.h"

namespace pq::kit {

// Answers each query of the interface from one stored Fields value, with nothing computed or
// loaded on demand. Callers fill a Fields, hand it to the constructor or to make, and read it back
// through the overrides or whole through fields(). No method changes the values afterwards.
class PlainAsset final : public DedupableAsset {
public:
    struct Fields {
        Date creationDate;
        std::string uri;
        // May be null, which is also the default. Copies of Fields share the one ImageInfo instead
        // of duplicating it.
        std::shared_ptr<const ImageInfo> imageInfo;
        std::optional<GeoLocation> location;
        std::optional<PixelSize> pixelSize;
        std::optional<std::string> burstIdentifier;
        bool prefersAsKeeper = false;
        bool isSourceFavorite = false;
        bool isScreenshot = false;
        bool isPanorama = false;
        std::optional<std::string> cameraModel;
        std::optional<std::string> locationCity;
        std::optional<std::string> locationCountry;
    };

    explicit PlainAsset(Fields fields) : m(std::move(fields)) {}
    // Takes the fields by value and moves them twice, so a caller that passes a temporary pays for
    // no string copies.
    static std::shared_ptr<PlainAsset> make(Fields fields) { return std::make_shared<PlainAsset>(std::move(fields)); }

    Date creationDate() const override { return m.creationDate; }
    // Refers into this asset, so the reference must not outlive it.
    const std::string& uri() const override { return m.uri; }
    std::shared_ptr<const ImageInfo> imageInfo() const override { return m.imageInfo; }
    std::optional<GeoLocation> location() const override { return m.location; }
    std::optional<PixelSize> pixelSize() const override { return m.pixelSize; }
    std::optional<std::string> burstIdentifier() const override { return m.burstIdentifier; }
    bool prefersAsKeeper() const override { return m.prefersAsKeeper; }
    bool isSourceFavorite() const override { return m.isSourceFavorite; }
    bool isScreenshot() const override { return m.isScreenshot; }
    bool isPanorama() const override { return m.isPanorama; }
    std::optional<std::string> cameraModel() const override { return m.cameraModel; }
    std::optional<std::string> locationCity() const override { return m.locationCity; }
    std::optional<std::string> locationCountry() const override { return m.locationCountry; }

    const Fields& fields() const { return m; }

private:
    Fields m;
};

} // namespace pq::kit
