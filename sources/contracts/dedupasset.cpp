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

bool DedupAsset::isHidden() const
{
    return DedupableAsset::isHidden();
}

std::optional<int> DedupAsset::rating() const
{
    // One read of the record, so that a concurrent setRating cannot mix the
    // hidden flag of one record with the favourite flag of another.
    const auto info = imageInfo();
    if (info && info->isHidden)
        return -1;
    if (info && info->isFavorite)
        return *info->isFavorite ? 1 : 0;
    if (isSourceFavorite())
        return 1;
    return std::nullopt;
}

void DedupAsset::setImageInfo(std::shared_ptr<const kit::ImageInfo> info)
{
    std::lock_guard lock(m_mutex);
    show(std::move(info));
}

void DedupAsset::setImageInfo(const kit::ImageInfo& info)
{
    setImageInfo(std::make_shared<const kit::ImageInfo>(info));
}

void DedupAsset::clearImageInfo()
{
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

void DedupAsset::setRating(std::optional<int> rating)
{
    if (rating && (*rating < -1 || *rating > 1))
        return;
    const std::int8_t mark = rating ? std::int8_t(*rating) : kUndecided;
    std::lock_guard lock(m_mutex);
    // Resolving decisions marks the same photos again and again: copying the
    // record (feature print included) each time is wasted work.
    if (m_mark == mark)
        return;
    m_mark = mark;
    show(m_imageInfo);
}

void DedupAsset::show(std::shared_ptr<const kit::ImageInfo> record)
{
    if (m_mark == kUnmarked) {
        m_imageInfo = std::move(record);
        return;
    }
    const bool hidden = m_mark == -1;
    const std::optional<bool> favorite = m_mark == kUndecided ? std::nullopt : std::optional<bool>(m_mark == 1);
    if (record && record->isHidden == hidden && record->isFavorite == favorite) {
        m_imageInfo = std::move(record);
        return;
    }
    auto shown = record ? std::make_shared<kit::ImageInfo>(*record) : std::make_shared<kit::ImageInfo>();
    shown->isHidden = hidden;
    shown->isFavorite = favorite;
    m_imageInfo = std::move(shown);
}

kit::AssetList toKitAssets(const DedupAssetList& assets)
{
    return kit::AssetList(assets.begin(), assets.end());
}

} // namespace pq::sources
