// The commit's statistics read the photo library the catalog's source reads:
// people albums for the removed-person counts, file sizes for the space freed.
#include "session/photolibrarystats.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/photolibrary/photolibrary.h"
#include "sources/contracts/photosdedupasset.h"
#include "sources/photos/applephotossource.h"
#include "stats/cleanupcontribution.h"

namespace pq::session {
namespace {

TEST(PhotoLibraryStats, PeopleAlbumsAndSizesComeFromTheSourcesLibrary)
{
    QTemporaryDir dir;
    auto library = photolibrary::PhotoLibrary::open(dir.filePath(QStringLiteral("Library")).toStdString());
    library->setAuthorizationStatus(photolibrary::AuthorizationStatus::authorized);
    photolibrary::AssetDraft draft;
    draft.creationDate = 1.7e9;
    draft.pixelWidth = 4000;
    draft.pixelHeight = 3000;
    draft.resources = {{photolibrary::ResourceType::photo, "IMG_1.HEIC", 2'500'000, ""},
                       {photolibrary::ResourceType::fullSizePhoto, "IMG_1.JPG", 4'000'000, ""}};
    // Same photo data but no files, to tell a photo of unknown size from one that has a size.
    photolibrary::AssetDraft bare = draft;
    bare.resources.clear();
    const auto ids = library->addAssets({draft, bare});
    std::string ann;
    // The album's ID is available inside the change block, so the photo can be added in the same
    // change.
    library->performChanges([&](auto& request) {
        ann = request.createPersonAlbum(std::string("Ann"));
        request.addAssets(ann, {ids[0]});
    });
    const sources::ApplePhotosSource photos(library);

    // The lister is a callable made from the source; the second pair of parentheses does the
    // reading.
    const auto albums = faceAlbumLister(photos)();
    ASSERT_EQ(albums.size(), 1u);
    EXPECT_EQ(albums[0].id, ann);
    EXPECT_EQ(albums[0].assetLocalIDs, std::set<std::string>{ids[0]});

    // Describes a photo by ID and date alone. It carries no size, so the sizes found below must
    // have been looked up in the library by local identifier.
    auto asset = [](const std::string& id) {
        sources::PhotoLibraryAsset described;
        described.localIdentifier = id;
        described.creationDate = kit::Date{1.7e9};
        return sources::PhotosDedupAsset::make(std::move(described));
    };
    const auto lister = photoResourceLister(photos);
    const auto resources = lister(*asset(ids[0]));
    ASSERT_EQ(resources.size(), 2u);
    EXPECT_EQ(resources[0].type, stats::PhotoAssetResourceType::photo);
    EXPECT_EQ(resources[0].fileSize.toLongLong(), 2'500'000);
    EXPECT_TRUE(lister(*asset(ids[1])).empty());

    // Through the contributions a commit makes: the library's sizes count,
    // a photo without resources stays unknown.
    const auto contributions = stats::makeContributions({asset(ids[0]), asset(ids[1])}, nullptr, lister);
    ASSERT_EQ(contributions.size(), 2u);
    EXPECT_TRUE(contributions[0].bytes.has_value());
    // A lower bound, met by the photo resource alone (2,500,000) as well as by both resources
    // together (6,500,000).
    EXPECT_GE(*contributions[0].bytes, 2'500'000);
    // Unknown is an empty value and not zero, so a photo without resources cannot pass for one
    // that frees no space.
    EXPECT_FALSE(contributions[1].bytes.has_value());
}

} // namespace
} // namespace pq::session
