// Builders of library and folder photos for the identity-key, cache and
// decision-identity tests.
#pragma once

#include <optional>
#include <string>

#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/photosdedupasset.h"
#include "support/libraryphoto.h"

namespace pq::storage::test {

using PhotoSpec = ::pq::test::LibraryPhoto;

inline std::shared_ptr<sources::PhotosDedupAsset> photo(const PhotoSpec& spec)
{
    return spec.make();
}

inline std::shared_ptr<sources::PhotosDedupAsset> photo(const std::string& id, double seconds = 1700000000.0)
{
    return ::pq::test::photo(id, seconds);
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
