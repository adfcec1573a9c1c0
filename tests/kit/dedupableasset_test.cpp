/*
 * Checks the aspect ratio of one asset, the print distance between two, and the order in which a
 * list is sorted by date. The first two depend on optional data, so the tests also cover its
 * absence. The sort must give one fixed order even when dates or whole keys are equal.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "kit/dedupableasset.h"
#include "kit/support/assets.h"

using namespace pq::kit;

namespace {

std::shared_ptr<PlainAsset> make(std::optional<PixelSize> size = {}, std::shared_ptr<ImageInfo> info = nullptr,
                                 bool sourceFavorite = false)
{
    PlainAsset::Fields f;
    f.uri = "u";
    f.pixelSize = size;
    f.imageInfo = std::move(info);
    f.isSourceFavorite = sourceFavorite;
    return PlainAsset::make(std::move(f));
}

} // namespace

TEST(DedupableAsset, AspectRatio)
{
    EXPECT_EQ(make()->aspectRatio(), 1.0);
    EXPECT_EQ(make(PixelSize{4000, 3000})->aspectRatio(), 4000.0 / 3000.0);
    EXPECT_EQ(make(PixelSize{3000, 4000})->aspectRatio(), 0.75);
    // 100 / 0 gives infinity, so callers must expect a ratio that is not finite.
    EXPECT_TRUE(std::isinf(make(PixelSize{100, 0})->aspectRatio()));
}

TEST(DedupableAsset, FeatureDistanceGoesThroughTheRecords)
{
    auto withPrint = test::asset("a", 0, test::infoWithPrint({0, 0}));
    auto other = test::asset("b", 0, test::infoWithPrint({3, 4}));
    auto bare = test::asset("c", 0);
    // The prints are sqrt(9 + 16) = 5 apart.
    EXPECT_EQ(withPrint->featureDistance(*other), 5.0);
    // A missing record on either side gives no distance. A 0 would claim equal prints.
    EXPECT_FALSE(bare->featureDistance(*withPrint));
    EXPECT_FALSE(withPrint->featureDistance(*bare));
}

TEST(SortedByDate, DateThenUriByCodePoints)
{
    EXPECT_TRUE(AssetCulling::sortedByDate({}).empty());
    AssetList list = {test::asset("b", 10), test::asset("a", 10), test::asset("z", 5), test::asset("B", 10)};
    EXPECT_EQ(test::uris(AssetCulling::sortedByDate(list)), (std::vector<std::string>{"z", "B", "a", "b"}));

    // A decomposed "é" (e + U+0301) orders as the composed U+00E9, after "f".
    AssetList accents = {test::asset("e\xCC\x81", 1), test::asset("f", 1), test::asset("\xC3\xA9x", 1)};
    // Once composed, the first uri is a prefix of the third and so precedes it.
    EXPECT_EQ(test::uris(AssetCulling::sortedByDate(accents)),
              (std::vector<std::string>{"f", "e\xCC\x81", "\xC3\xA9x"}));
}

TEST(SortedByDate, EquivalentAssetsKeepTheirOrderAndIdentity)
{
    auto first = test::asset("same", 1);
    auto second = test::asset("same", 1);
    AssetList list = {test::asset("later", 2), first, second};
    const AssetList sorted = AssetCulling::sortedByDate(list);
    // Shared pointers compare by address, which tells apart two assets whose date and uri are
    // equal.
    EXPECT_EQ(sorted[0], first);
    EXPECT_EQ(sorted[1], second);
    EXPECT_EQ(sorted[2]->uri(), "later");
}
