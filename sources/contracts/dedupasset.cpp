/*
 * Gives the base answers of an asset, mostly empty, and the locked access to the fields that
 * change after creation. The getters of those fields copy the value out under the lock and the
 * setters replace it whole under the same lock, so a reader on another thread gets the old value
 * or the new one, not a mix. The mutex is not recursive: code that already holds it must not call
 * these accessors.
 */
#include "sources/contracts/dedupasset.h"

namespace pq::sources {

DedupAsset::DedupAsset() = default;
DedupAsset::~DedupAsset() = default;

QString DedupAsset::typeId() const
{
    return {};
}

kit::Date DedupAsset::creationDate() const
{
    return kit::Date::epoch();
}

const std::string& DedupAsset::uri() const
{
    // The function returns a reference, so the empty answer must outlive the call.
    static const std::string none;
    return none;
}

std::optional<kit::GeoLocation> DedupAsset::location() const
{
    return std::nullopt;
}

std::optional<kit::PixelSize> DedupAsset::pixelSize() const
{
    return std::nullopt;
}

bool DedupAsset::isScreenshot() const
{
    return false;
}

bool DedupAsset::isPanorama() const
{
    return false;
}

std::shared_ptr<const kit::ImageInfo> DedupAsset::imageInfo() const
{
    std::lock_guard lock(m_mutex);
    return m_imageInfo;
}

double DedupAsset::aspectRatio() const
{
    return DedupableAsset::aspectRatio();
}

std::optional<std::string> DedupAsset::burstIdentifier() const
{
    return std::nullopt;
}

bool DedupAsset::prefersAsKeeper() const
{
    return false;
}

bool DedupAsset::isSourceFavorite() const
{
    return false;
}

std::optional<std::string> DedupAsset::cameraModel() const
{
    return std::nullopt;
}

std::optional<std::string> DedupAsset::locationCity() const
{
    std::lock_guard lock(m_mutex);
    return m_locationCity;
}

std::optional<std::string> DedupAsset::locationCountry() const
{
    std::lock_guard lock(m_mutex);
    return m_locationCountry;
}

void DedupAsset::setImageInfo(std::shared_ptr<const kit::ImageInfo> info)
{
    std::lock_guard lock(m_mutex);
    m_imageInfo = std::move(info);
}

void DedupAsset::setImageInfo(const kit::ImageInfo& info)
{
    // The record is copied before the other overload takes the lock, which then covers only the
    // pointer's replacement.
    setImageInfo(std::make_shared<const kit::ImageInfo>(info));
}

void DedupAsset::clearImageInfo()
{
    // The typed null picks the pointer overload; imageInfo() returns null afterwards.
    setImageInfo(std::shared_ptr<const kit::ImageInfo>());
}

void DedupAsset::setLocationCity(std::optional<std::string> city)
{
    std::lock_guard lock(m_mutex);
    m_locationCity = std::move(city);
}

void DedupAsset::setLocationCountry(std::optional<std::string> country)
{
    std::lock_guard lock(m_mutex);
    m_locationCountry = std::move(country);
}

kit::AssetList toKitAssets(const DedupAssetList& assets)
{
    // Keeps order and length; null entries are not filtered out.
    return kit::AssetList(assets.begin(), assets.end());
}

} // namespace pq::sources
