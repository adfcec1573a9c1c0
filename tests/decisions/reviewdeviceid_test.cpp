/*
 * Checks how a review device identifier is read from, or created in, a defaults store under one
 * key. A non-empty stored value comes back unchanged, while a missing or empty one is replaced by
 * a new upper-case UUID that is written back under the same key. Each test builds its own
 * in-memory store, so no identifier reaches one test from another.
 */
#include "decisions/reviewdeviceid.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace pq::decisions {
namespace {

bool isUpperCaseUuid(const std::string& id)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return pattern.match(QString::fromStdString(id)).hasMatch();
}

TEST(ReviewDeviceId, MadeOnceAndKept)
{
    const auto defaults = platform::DefaultsStore::inMemory();
    const std::string first = currentReviewDeviceId(*defaults);
    EXPECT_EQ(first.size(), 36u);
    EXPECT_TRUE(isUpperCaseUuid(first)) << first;
    EXPECT_EQ(defaults->string(QStringLiteral("reviewDecisions.deviceId")), QString::fromStdString(first));
    // The second call must find the stored identifier, since a UUID made anew would differ from
    // the first.
    EXPECT_EQ(currentReviewDeviceId(*defaults), first);
}

TEST(ReviewDeviceId, AStoredIdentifierIsUsedAsItIs)
{
    const auto defaults = platform::DefaultsStore::inMemory();
    defaults->setString(QStringLiteral("reviewDecisions.deviceId"), QStringLiteral("machine-a"));
    EXPECT_EQ(currentReviewDeviceId(*defaults), "machine-a");
}

TEST(ReviewDeviceId, AnEmptyIdentifierIsReplacedAndStored)
{
    const auto defaults = platform::DefaultsStore::inMemory();
    defaults->setString(QStringLiteral("reviewDecisions.deviceId"), QString());
    const std::string id = currentReviewDeviceId(*defaults);
    EXPECT_TRUE(isUpperCaseUuid(id)) << id;
    EXPECT_EQ(defaults->string(QStringLiteral("reviewDecisions.deviceId")), QString::fromStdString(id));
}

TEST(ReviewDeviceId, TwoMachinesHaveTwoIdentifiers)
{
    const auto a = platform::DefaultsStore::inMemory();
    const auto b = platform::DefaultsStore::inMemory();
    EXPECT_NE(currentReviewDeviceId(*a), currentReviewDeviceId(*b));
}

} // namespace
} // namespace pq::decisions
