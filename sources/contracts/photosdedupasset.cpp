/*
 * Answers a library photo's properties from a shared, immutable description that can be swapped
 * while other threads read. Property getters fetch it through libraryAsset, which copies the
 * pointer under the lock, so a reader's description stays alive and unchanged even if
 * replaceLibraryAsset runs meanwhile. The uri is fixed at construction and read without the lock.
 */
#include "sources/contracts/photosdedupasset.h"

#include <QtDebug>

#include "sources/contracts/sourceids.h"

namespace pq::sources {

namespace {

std::shared_ptr<const PhotoLibraryAsset> orEmpty(std::shared_ptr<const PhotoLibraryAsset> asset)
{
    return asset ? std::move(asset) : std::make_shared<const PhotoLibraryAsset>();
}

} // namespace

// m_uri is declared before m_asset, so it takes its text before the pointer is moved away. A null
// description becomes an empty one; as replaceLibraryAsset refuses null too, the getters can
// dereference without a check.
PhotosDedupAsset::PhotosDedupAsset(std::shared_ptr<const PhotoLibraryAsset> asset)
    : m_uri(orEmpty(asset)->localIdentifier)
    , m_asset(orEmpty(std::move(asset)))
{
}

std::shared_ptr<PhotosDedupAsset> PhotosDedupAsset::make(PhotoLibraryAsset asset)
{
    return std::make_shared<PhotosDedupAsset>(std::make_shared<const PhotoLibraryAsset>(std::move(asset)));
}

QString PhotosDedupAsset::typeId() const
{
    return photosSourceId;
}

kit::Date PhotosDedupAsset::creationDate() const
{
    return libraryAsset()->creationDate.value_or(kit::Date::epoch());
}

const std::string& PhotosDedupAsset::uri() const
{
    return m_uri;
}

std::optional<kit::GeoLocation> PhotosDedupAsset::location() const
{
    return libraryAsset()->location;
}

std::optional<kit::PixelSize> PhotosDedupAsset::pixelSize() const
{
    // One snapshot serves both numbers; two calls could pair the old width with the new height.
    const auto asset = libraryAsset();
    if (asset->pixelWidth < 1 || asset->pixelHeight < 1)
        return std::nullopt;
    return kit::PixelSize{static_cast<double>(asset->pixelWidth), static_cast<double>(asset->pixelHeight)};
}

bool PhotosDedupAsset::isScreenshot() const
{
    return (libraryAsset()->mediaSubtypes & PhotoLibraryAsset::screenshotSubtype) != 0;
}

bool PhotosDedupAsset::isPanorama() const
{
    return (libraryAsset()->mediaSubtypes & PhotoLibraryAsset::panoramaSubtype) != 0;
}

std::optional<std::string> PhotosDedupAsset::cameraModel() const
{
    const auto asset = libraryAsset();
    if (!asset->cameraModel)
        return std::nullopt;
    // A name of nothing but white space becomes empty here and counts as none.
    const QString model = QString::fromStdString(*asset->cameraModel).simplified();
    if (model.isEmpty())
        return std::nullopt;
    return model.toStdString();
}

std::shared_ptr<const PhotoLibraryAsset> PhotosDedupAsset::libraryAsset() const
{
    std::lock_guard lock(mutex());
    return m_asset;
}

bool PhotosDedupAsset::replaceLibraryAsset(std::shared_ptr<const PhotoLibraryAsset> updated)
{
    // Needs no lock, since m_uri is const and the new description isn't shared through this object
    // yet.
    if (!updated || updated->localIdentifier != m_uri) {
        qWarning("PhotosDedupAsset: refused a library description of another photo");
        return false;
    }
    std::lock_guard lock(mutex());
    m_asset = std::move(updated);
    return true;
}

std::optional<QString> PhotosDedupAsset::originalFilename() const
{
    std::lock_guard lock(mutex());
    return m_originalFilename;
}

void PhotosDedupAsset::setOriginalFilename(std::optional<QString> name)
{
    std::lock_guard lock(mutex());
    m_originalFilename = std::move(name);
}

QStringList PhotosDedupAsset::personLocalIDs() const
{
    std::lock_guard lock(mutex());
    return m_personLocalIDs;
}

bool PhotosDedupAsset::didIndexPersons() const
{
    std::lock_guard lock(mutex());
    return m_didIndexPersons;
}

void PhotosDedupAsset::setPersonLocalIDs(QStringList ids)
{
    // List and flag change under one lock, so a reader that first sees didIndexPersons true and
    // then asks for the ids gets a filled list.
    std::lock_guard lock(mutex());
    m_personLocalIDs = std::move(ids);
    m_didIndexPersons = true;
}

} // namespace pq::sources
