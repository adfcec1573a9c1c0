// Folder photos for decision tests: uri "file:<name>", path "/card/<name>",
// relative path "<name>", file name "<name>"; and a store to record them in.
#pragma once

#include <string>
#include <vector>

#include <QString>

#include <gtest/gtest.h>

#include "decisions/reviewdecisionstore.h"
#include "platform/core/manualclock.h"
#include "sources/contracts/folderdedupasset.h"

namespace pq::decisions::testing {

inline sources::DedupAssetRef folderPhoto(const std::string& name, const std::string& uri = {})
{
    sources::FolderDedupAsset::Fields fields;
    fields.rootId = QStringLiteral("root");
    fields.sourceFilePath = QStringLiteral("/card/") + QString::fromStdString(name);
    fields.fileReferenceURI = uri.empty() ? "file:" + name : uri;
    fields.relativePath = QString::fromStdString(name);
    fields.fileName = QString::fromStdString(name);
    fields.pixelSize = {100, 100};
    return sources::FolderDedupAsset::make(fields);
}

// Folder photos "p0" to "p<count - 1>", new records on every call.
inline sources::DedupAssetList folderPhotos(int count)
{
    sources::DedupAssetList list;
    for (int i = 0; i < count; ++i)
        list.push_back(folderPhoto("p" + std::to_string(i)));
    return list;
}

// The photo's flags as the store's decisions give them.
inline bool isFavorite(const ReviewDecisionStore& store, const sources::DedupAsset& asset)
{
    return store.flags(asset).isFavorite();
}

inline bool isHidden(const ReviewDecisionStore& store, const sources::DedupAsset& asset)
{
    return store.flags(asset).hidden;
}

// Gives the photo a record stored with the flags of the rating -1, 0 or 1,
// as one written while the photo was so decided.
inline void storedWithRating(const sources::DedupAssetRef& asset, int rating)
{
    kit::ImageInfo record = asset->imageInfo() ? *asset->imageInfo() : kit::ImageInfo{};
    record.isHidden = rating == -1;
    record.isFavorite = rating == 1;
    asset->setImageInfo(record);
}

// A store of device "DEV" on a manual clock and the photos a, b and c.
// Every change of the two orders the store announces, in the order told.
struct HeardOrderChanges {
    explicit HeardOrderChanges(ReviewDecisionStore& store)
    {
        QObject::connect(&store, &ReviewDecisionStore::deleteOrderChanged,
                         [this](const ReviewDecisionReader::ChangedPhotos& changed) { staging.push_back(changed); });
        QObject::connect(&store, &ReviewDecisionStore::keepOrderChanged,
                         [this](const ReviewDecisionReader::ChangedPhotos& changed) { keeping.push_back(changed); });
    }
    std::vector<ReviewDecisionReader::ChangedPhotos> staging;
    std::vector<ReviewDecisionReader::ChangedPhotos> keeping;
};

class StoreWithThreePhotos : public ::testing::Test {
protected:
    platform::ManualClock clock;
    ReviewDecisionStore store{"DEV", clock};
    sources::DedupAssetRef a = folderPhoto("a");
    sources::DedupAssetRef b = folderPhoto("b");
    sources::DedupAssetRef c = folderPhoto("c");
};

} // namespace pq::decisions::testing
