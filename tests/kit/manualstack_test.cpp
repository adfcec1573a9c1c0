/*
 * Checks DuplicateStack::manual, which turns a list of assets into a near-duplicate stack or, with
 * fewer than two assets, into nothing. Helpers build assets that differ in uri, date, quality and
 * size, and read lists back as uris. The expected keepers are computed by AssetCulling from the
 * same assets.
 */
#include <gtest/gtest.h>

#include "kit/assetculling.h"
#include "kit/plainasset.h"
#include "kit/reviewplan.h"

using namespace pq;
using kit::DuplicateStack;

namespace {

std::shared_ptr<kit::PlainAsset> asset(const std::string& uri, double seconds, double quality = 0.5,
                                       std::optional<kit::PixelSize> size = std::nullopt)
{
    kit::PlainAsset::Fields fields;
    fields.uri = uri;
    fields.creationDate = kit::Date{seconds};
    auto info = std::make_shared<kit::ImageInfo>();
    info->qualityScore = quality;
    info->analysisVersion = 2;
    fields.imageInfo = info;
    fields.pixelSize = size;
    return kit::PlainAsset::make(std::move(fields));
}

std::vector<std::string> uris(const kit::AssetList& assets)
{
    std::vector<std::string> out;
    for (const auto& a : assets)
        out.push_back(a->uri());
    return out;
}

} // namespace

TEST(ManualStack, FewerThanTwoAssetsMakeNoStack)
{
    EXPECT_FALSE(DuplicateStack::manual({}));
    EXPECT_FALSE(DuplicateStack::manual({asset("a", 1)}));
}

TEST(ManualStack, MembersByDateThenUriWithTheKitsCoverPicks)
{
    // The input is not in date order: a and b tie at 5 and go by uri, then come wide at 7 and late
    // at 9, whatever their quality.
    const kit::AssetList assets{asset("late", 9, 0.9), asset("b", 5, 0.2), asset("a", 5, 0.3),
                                asset("wide", 7, 0.1, kit::PixelSize{9000, 2000})};
    const auto stack = DuplicateStack::manual(assets);
    // Stops the test on an empty result, since the lines below dereference it.
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->kind(), kit::DuplicateStackKind::nearDuplicate);
    EXPECT_EQ(uris(stack->members()), (std::vector<std::string>{"a", "b", "wide", "late"}));
    const auto picks = kit::AssetCulling::coverPicks(kit::AssetCulling::sortedByDate(assets));
    EXPECT_EQ(stack->recommended(), picks); // the same asset objects
    EXPECT_FALSE(stack->recommended().empty());

    // Two photos of one instant are ordered by uri, whatever order they came in.
    const auto pair = DuplicateStack::manual({asset("z", 3), asset("m", 3)});
    ASSERT_TRUE(pair);
    EXPECT_EQ(uris(pair->members()), (std::vector<std::string>{"m", "z"}));
}
