// Photos and stacks for the review screen's tests: folder photos with a
// capture time and, when asked, an analysis record carrying a rating or
// regions.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "kit/reviewplan.h"
#include "sources/contracts/folderdedupasset.h"

namespace pq::ui::review::testing {

inline sources::DedupAssetRef photo(const std::string& uri, double seconds = 1000.0,
                                    std::optional<kit::PixelSize> pixels = kit::PixelSize{4000, 3000})
{
    sources::FolderDedupAsset::Fields f;
    f.rootId = QStringLiteral("root");
    f.fileReferenceURI = uri;
    f.fileName = QString::fromStdString(uri) + QStringLiteral(".jpg");
    f.relativePath = f.fileName;
    f.sourceFilePath = QStringLiteral("/card/") + f.fileName;
    f.capturedDate = kit::Date{seconds};
    f.pixelSize = pixels.value_or(kit::PixelSize{});
    return sources::FolderDedupAsset::make(std::move(f));
}

// A record whose flags say what the review decided before.
inline void recordFlags(const sources::DedupAssetRef& asset, bool hidden, std::optional<bool> favorite)
{
    kit::ImageInfo info = asset->imageInfo() ? *asset->imageInfo() : kit::ImageInfo{};
    info.isHidden = hidden;
    info.isFavorite = favorite;
    asset->setImageInfo(info);
}

// A photo the analysis has read: it has a record, with no rating flags.
inline sources::DedupAssetRef analysed(sources::DedupAssetRef asset)
{
    asset->setImageInfo(kit::ImageInfo{});
    return asset;
}

inline kit::DuplicateStack stackOf(const sources::DedupAssetList& members, const sources::DedupAssetList& recommended = {},
                                   kit::DuplicateStackKind kind = kit::DuplicateStackKind::nearDuplicate)
{
    return kit::DuplicateStack(kit::AssetList(members.begin(), members.end()),
                               kit::AssetList(recommended.begin(), recommended.end()), kind);
}

template <typename Assets>
std::vector<std::string> urisOf(const Assets& assets)
{
    std::vector<std::string> out;
    for (const auto& a : assets)
        out.push_back(a->uri());
    return out;
}

} // namespace pq::ui::review::testing
