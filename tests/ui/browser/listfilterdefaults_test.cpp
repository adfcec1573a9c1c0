/*
 * Checks how a list filter choice held under a legacy Boolean key is carried over to a newer text
 * key, and how that text is read back. Each table row fills a fresh in-memory store, runs the
 * migration, then compares both the raw value and the filter read from it. A separate test skips
 * the migration and stores the raw text of one filter after another, expecting the same filter
 * back.
 */
#include "ui/browser/listfilterdefaults.h"

#include <optional>

#include <QVariant>

#include <gtest/gtest.h>

#include "platform/core/defaultsstore.h"

namespace pq::ui::browser {
namespace {

using kit::BrowserListFilter;

struct MigrationCase {
    // Also becomes the suffix of the test's name, so it must be unique in the table and hold just
    // letters, digits or underscores.
    const char* name;
    QVariant stored;  // under "dedupListFilter"; invalid: absent
    QVariant legacy;  // under "dedupDuplicatesOnly"; invalid: absent
    QVariant expectedStored;  // invalid: still absent
    BrowserListFilter expectedFilter;
};

class ListFilterMigration : public ::testing::TestWithParam<MigrationCase> {};

TEST_P(ListFilterMigration, WritesTheNewKeyOnlyFromALegacyValue)
{
    const MigrationCase& c = GetParam();
    auto defaults = platform::DefaultsStore::inMemory();
    if (c.stored.isValid())
        defaults->setValue(listFilterKey, c.stored);
    if (c.legacy.isValid())
        defaults->setValue(legacyDuplicatesOnlyKey, c.legacy);

    migrateListFilterDefault(*defaults);

    // An absent key reads as an invalid QVariant, so the same comparison covers the row that
    // expects nothing to be written.
    EXPECT_EQ(defaults->value(listFilterKey), c.expectedStored);
    EXPECT_EQ(storedListFilter(*defaults), c.expectedFilter);
    // The legacy key is never removed.
    EXPECT_EQ(defaults->value(legacyDuplicatesOnlyKey), c.legacy);

    // A second launch changes nothing.
    migrateListFilterDefault(*defaults);
    EXPECT_EQ(defaults->value(listFilterKey), c.expectedStored);
}

// A value already under the new key wins even if it names no filter: with 7 stored and the legacy
// key true, 7 stays and reads as unranked. Letter case counts, so "DuplicatesOnly" reads as
// unranked too.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListFilterMigration,
    ::testing::Values(
        MigrationCase{"neither", {}, {}, {}, BrowserListFilter::unranked},
        MigrationCase{"legacyFalse", {}, QVariant(false), QVariant(QStringLiteral("unranked")), BrowserListFilter::unranked},
        MigrationCase{"legacyTrue", {}, QVariant(true), QVariant(QStringLiteral("duplicatesOnly")),
                      BrowserListFilter::duplicatesOnly},
        // As the settings file hands Booleans back: text.
        MigrationCase{"legacyTrueText", {}, QVariant(QStringLiteral("true")), QVariant(QStringLiteral("duplicatesOnly")),
                      BrowserListFilter::duplicatesOnly},
        MigrationCase{"newWins", QVariant(QStringLiteral("everything")), QVariant(true),
                      QVariant(QStringLiteral("everything")), BrowserListFilter::everything},
        MigrationCase{"nonRawWins", QVariant(QStringLiteral("onlyDupes")), QVariant(true),
                      QVariant(QStringLiteral("onlyDupes")), BrowserListFilter::unranked},
        MigrationCase{"nonStringWins", QVariant(7), QVariant(true), QVariant(7), BrowserListFilter::unranked},
        MigrationCase{"letterCase", QVariant(QStringLiteral("DuplicatesOnly")), {},
                      QVariant(QStringLiteral("DuplicatesOnly")), BrowserListFilter::unranked}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoredListFilter, ReadsEachRawValue)
{
    auto defaults = platform::DefaultsStore::inMemory();
    for (BrowserListFilter filter : kit::BrowserListFilters::allCases) {
        defaults->setString(listFilterKey, QString::fromLatin1(kit::rawValue(filter).data()));
        EXPECT_EQ(storedListFilter(*defaults), filter);
    }
}

} // namespace
} // namespace pq::ui::browser
