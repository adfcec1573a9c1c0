/*
 * Pins the exact text, the case and the stored values of the two errors built here, so a changed
 * wording or a swapped argument fails.
 */
#include "storage/cloud/dedupresultstoreerror.h"

#include <gtest/gtest.h>

namespace pq::storage {
namespace {

TEST(DedupResultStoreError, MessagesNameTheValuesAsTheyAre)
{
    const auto mismatch = DedupResultStoreError::sourceMismatch(QStringLiteral("apple.photos"),
                                                               QStringLiteral("local.folders"));
    EXPECT_EQ(mismatch.errorCase(), DedupResultStoreError::Case::sourceMismatch);
    // The first argument is the expected source and the second the one found; both are QStrings,
    // so a caller that swaps them would still compile.
    EXPECT_STREQ(mismatch.what(), "Dedup cache source mismatch (expected apple.photos, found local.folders).");
    EXPECT_EQ(mismatch.expected(), QStringLiteral("apple.photos"));
    EXPECT_EQ(mismatch.found(), QStringLiteral("local.folders"));

    const auto unavailable = DedupResultStoreError::applicationSupportUnavailable();
    EXPECT_EQ(unavailable.errorCase(), DedupResultStoreError::Case::applicationSupportUnavailable);
    EXPECT_STREQ(unavailable.what(), "Application Support directory is unavailable.");
}

} // namespace
} // namespace pq::storage
