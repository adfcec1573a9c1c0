// The asset record of one photo of the photo library. It answers capture
// date, place, size and the screenshot and panorama flags from the library's
// description of the photo (an immutable PhotoLibraryAsset), which the
// editing service and the browser replace when the photo changed; the next
// reads then take the new values. The uri, the library's local identifier,
// never changes.
//
// Threads: as DedupAsset; the library description and the fields filled on
// demand (original file name, people) are guarded by the asset's lock.
#pragma once

#include <QStringList>

#include "sources/contracts/dedupasset.h"
#include "sources/contracts/photolibraryasset.h"

namespace pq::sources {

class PhotosDedupAsset final : public DedupAsset {
public:
    explicit PhotosDedupAsset(std::shared_ptr<const PhotoLibraryAsset> asset);
    static std::shared_ptr<PhotosDedupAsset> make(PhotoLibraryAsset asset);

    QString typeId() const override;
    // The library's creation date; 1970-01-01T00:00:00Z when it has none.
    kit::Date creationDate() const override;
    const std::string& uri() const override;
    std::optional<kit::GeoLocation> location() const override;
    // None when the width or the height is below 1.
    std::optional<kit::PixelSize> pixelSize() const override;
    bool isScreenshot() const override;
    bool isPanorama() const override;
    // The library's camera model, trimmed; none when it names none.
    std::optional<std::string> cameraModel() const override;

    std::shared_ptr<const PhotoLibraryAsset> libraryAsset() const;
    // Takes the library's updated description of the same photo. Refused
    // (false, nothing changes) for a description of another photo: the uri
    // must stay what the rest of the system knows the asset by.
    bool replaceLibraryAsset(std::shared_ptr<const PhotoLibraryAsset> updated);

    // The file name the photo was imported with, once looked up.
    std::optional<QString> originalFilename() const;
    void setOriginalFilename(std::optional<QString> name);

    // Local identifiers of the people albums that hold the photo.
    QStringList personLocalIDs() const;
    // Whether personLocalIDs was filled (it may be filled with nothing).
    bool didIndexPersons() const;
    // Fills personLocalIDs and marks them indexed, in one step.
    void setPersonLocalIDs(QStringList ids);

private:
    const std::string m_uri;
    std::shared_ptr<const PhotoLibraryAsset> m_asset;
    std::optional<QString> m_originalFilename;
    QStringList m_personLocalIDs;
    bool m_didIndexPersons = false;
};

} // namespace pq::sources
