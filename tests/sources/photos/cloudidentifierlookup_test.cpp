/*
 * Passes two known identifiers and one unknown one to the lookup, checks the order and values of
 * the answers against what the library itself reports, then expects no cloud identifier once
 * access is denied or the library is null.
 */
#include "sources/photos/cloudidentifierlookup.h"

#include <gtest/gtest.h>

#include "sources/photos/support/photostesting.h"

namespace pq::sources {
namespace {

TEST(CloudIdentifierLookup, AnswersEveryIdentifierInOrder)
{
    test::GeneratedLibrary generated;
    const auto ids = generated.addDaily(2, test::testNow);
    const auto lookup = photoLibraryCloudIdentifierLookup(generated.library);
    // The known identifiers go in reversed, with the unknown one between them, so answers in
    // library order or without the unknown one would fail the checks by position below.
    const auto answers = lookup({ids[1], "unknown", ids[0]});
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].first, ids[1]);
    EXPECT_EQ(answers[1], (std::pair<std::string, std::optional<std::string>>{"unknown", std::nullopt}));
    EXPECT_EQ(answers[2].first, ids[0]);
    const auto expected = generated.library->cloudIdentifiers(ids);
    ASSERT_TRUE(answers[0].second && answers[2].second);
    EXPECT_FALSE(answers[0].second->empty());
    EXPECT_EQ(answers[0].second, expected.at(ids[1]));
    EXPECT_EQ(answers[2].second, expected.at(ids[0]));
    EXPECT_NE(answers[0].second, answers[2].second);

    // Without read access, or without a library, nothing is known.
    generated.library->setAuthorizationStatus(photolibrary::AuthorizationStatus::denied);
    for (const auto& [local, cloud] : lookup(ids))
        EXPECT_EQ(cloud, std::nullopt) << local;
    for (const auto& [local, cloud] : photoLibraryCloudIdentifierLookup(nullptr)(ids))
        EXPECT_EQ(cloud, std::nullopt) << local;
}

} // namespace
} // namespace pq::sources
