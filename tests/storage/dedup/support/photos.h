// Builders of library and folder photos for the identity-key, cache and
// decision-identity tests.
#pragma once

#include <optional>
#include <string>

#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/photosdedupasset.h"

namespace pq::storage::test {

struct PhotoSpec {
    std::string id;
    std::optional<double> seconds = 1700000000.0;
    std::optional<QString> originalFilename = std::nullopt;
    std::optional<kit::GeoLocation> location = std::nullopt;
    std::int64_t width = 4032;
    std::int64_t height = 3024;
};

inline std::shared_ptr<sources::PhotosDedupAsset> photo(const PhotoSpec& spec)
{
    sources::PhotoLibraryAsset a;
    a.localIdentifier = spec.id;
    if (spec.seconds)
        a.creationDate = kit::Date{*spec.seconds};
    a.location = spec.location;
    a.pixelWidth = spec.width;
    a.pixelHeight = spec.height;
    auto asset = sources::PhotosDedupAsset::make(std::move(a));
    asset->setOriginalFilename(spec.originalFilename);
    return asset;
}

inline std::shared_ptr<sources::PhotosDedupAsset> photo(const std::string& id, double seconds = 1700000000.0)
{
    return photo(PhotoSpec{id, seconds});
}

// A file below a folder root: the uri is a file reference of its own.
inline std::shared_ptr<sources::FolderDedupAsset> file(const std::string& uri, const QString& root,
                                                       const QString& relativePath)
{
    sources::FolderDedupAsset::Fields f;
    f.rootId = root;
    f.relativePath = relativePath;
    f.fileName = relativePath.mid(relativePath.lastIndexOf(u'/') + 1);
    f.sourceFilePath = root + u'/' + relativePath;
    f.fileReferenceURI = uri;
    f.capturedDate = kit::Date{1700000000.0};
    f.pixelSize = kit::PixelSize{6000, 4000};
    return sources::FolderDedupAsset::make(std::move(f));
}

inline std::shared_ptr<sources::FolderDedupAsset> file(const std::string& uri)
{
    return file(uri, QStringLiteral("/home/u/Pictures"), QString::fromStdString("Trip/" + uri + ".jpg"));
}

} // namespace pq::storage::test
