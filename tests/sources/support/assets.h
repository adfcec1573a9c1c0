// Small builders for tests of the asset record and the source contracts.
#pragma once

#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/photosdedupasset.h"
#include "support/libraryphoto.h"

namespace pq::sources::test {

// The number is the creation date in seconds. Inside pq::sources the name `test` finds this
// namespace before pq::test, so the shared builder is passed on here.
inline std::shared_ptr<PhotosDedupAsset> photo(const std::string& id, double seconds = 0.0)
{
    return ::pq::test::photo(id, seconds);
}

// Files built with the default name share one path and differ only in their URI, so tests must
// tell them apart by URI.
inline std::shared_ptr<FolderDedupAsset> file(const std::string& uri, const QString& name = QStringLiteral("IMG_0001.JPG"))
{
    FolderDedupAsset::Fields f;
    f.rootId = QStringLiteral("root-1");
    f.fileName = name;
    f.relativePath = QStringLiteral("Trip/") + name;
    f.sourceFilePath = QStringLiteral("/home/u/Pictures/Trip/") + name;
    f.fileReferenceURI = uri;
    f.capturedDate = kit::Date{1000.0};
    f.pixelSize = kit::PixelSize{6000, 4000};
    return FolderDedupAsset::make(std::move(f));
}

// Keeps order and repeats, so the result can be compared directly with an expected list. The list
// must not contain null entries.
inline std::vector<std::string> urisOf(const DedupAssetList& assets)
{
    std::vector<std::string> out;
    for (const auto& a : assets)
        out.push_back(a->uri());
    return out;
}

} // namespace pq::sources::test
