// The typed settings: each value read from its key with its default, a
// change announced once whoever writes the store, and the one-time move of
// the list filter from the older "duplicates only" Boolean.
#include "ui/common/settings.h"

#include <functional>
#include <optional>

#include <QSignalSpy>
#include <QVariant>

#include <gtest/gtest.h>

#include "platform/core/defaultsstore.h"
#include "platform/core/manualclock.h"

namespace pq::ui {
namespace {

using kit::BrowserListFilter;
using kit::BrowserRegroupAxis;

// One state of the store before the move and what it must hold afterwards. An invalid QVariant
// stands for an absent key on both sides, so the expectations compare directly and need no branch
// for "still absent".
struct MigrationCase {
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
    platform::ManualClock clock;
    // Only valid values are written, so an absent key is really absent and not present with an
    // empty value.
    if (c.stored.isValid())
        defaults->setValue("dedupListFilter", c.stored);
    if (c.legacy.isValid())
        defaults->setValue("dedupDuplicatesOnly", c.legacy);
    // Built after the store is filled, as at a launch that finds values from an earlier run.
    Settings settings(*defaults, clock);

    settings.migrateLegacyListFilter();

    EXPECT_EQ(defaults->value("dedupListFilter"), c.expectedStored);
    EXPECT_EQ(settings.listFilter(), c.expectedFilter);
    // The legacy key is never removed.
    EXPECT_EQ(defaults->value("dedupDuplicatesOnly"), c.legacy);

    // A second launch changes nothing.
    Settings(*defaults, clock).migrateLegacyListFilter();
    // For legacyTrue the first run has left both keys set, so this run meets the same situation as
    // the newWins row and must keep "duplicatesOnly".
    EXPECT_EQ(defaults->value("dedupListFilter"), c.expectedStored);
}

// Presence of the new key decides, not whether its value is usable: nonStringWins keeps the number
// 7 although the legacy value is true, and the filter then reads as unranked. With neither key set
// nothing is written, and unranked comes from the default on reading. The letterCase row shows
// that raw values match by exact case. The names become part of the test names, so they must be
// unique and made of letters, digits or underscores.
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

TEST(Settings, ReadsEachListFilterRawValue)
{
    auto defaults = platform::DefaultsStore::inMemory();
    platform::ManualClock clock;
    // One Settings object serves the whole loop, so each value has to be picked up from a store
    // that changes after construction.
    Settings settings(*defaults, clock);
    for (BrowserListFilter filter : kit::BrowserListFilters::allCases) {
        defaults->setString("dedupListFilter", QString::fromLatin1(kit::rawValue(filter).data()));
        EXPECT_EQ(settings.listFilter(), filter);
    }
}

// Each setting: what it reads as with nothing stored, and its signal once
// for a change written straight into the store (another reader's write).
TEST(Settings, EachKeyHasItsDefaultAndAnnouncesAChangeOfTheStore)
{
    // One row for each setting, with the getter and the signal held as callables so that a single
    // loop can check settings of different types.
    struct Case {
        const char* key;
        QVariant written;
        // A pointer to member lets QSignalSpy connect without a signature string, and a misspelt
        // signal fails to compile.
        void (Settings::*signal)();
        std::function<QVariant(const Settings&)> read;
        QVariant fallback;
        QVariant afterWrite;
    };
    // Each written value differs from its fallback, since otherwise no signal would be due. That
    // is why libraryFavoriteWriteToLibrary, which defaults to true, is written as false while the
    // other switches are written as true.
    const Case cases[] = {
        {"listThumbnailZoom", 0.5, &Settings::listZoomChanged, [](const Settings& s) { return QVariant(s.listZoom()); },
         3.0 / 59.0, 0.5},
        {"dedupListFilter", QStringLiteral("everything"), &Settings::listFilterChanged,
         [](const Settings& s) { return QVariant(s.listFilterRaw()); }, QStringLiteral("unranked"),
         QStringLiteral("everything")},
        {"dedupShowCompleted", true, &Settings::showCompletedChanged,
         [](const Settings& s) { return QVariant(s.showCompleted()); }, false, true},
        {"browserSortOldestFirst", true, &Settings::sortOldestFirstChanged,
         [](const Settings& s) { return QVariant(s.sortOldestFirst()); }, false, true},
        {"libraryFavoriteWriteToLibrary", false, &Settings::favoriteWritesToLibraryChanged,
         [](const Settings& s) { return QVariant(s.favoriteWritesToLibrary()); }, true, false},
        {"groupByDefaultAxis", QStringLiteral("year"), &Settings::defaultGroupByChanged,
         [](const Settings& s) { return QVariant(s.defaultGroupByRaw()); }, QStringLiteral("kitDefault"),
         QStringLiteral("year")},
        {"groupByRememberAcrossLaunches", true, &Settings::rememberGroupByChanged,
         [](const Settings& s) { return QVariant(s.rememberGroupBy()); }, false, true},
    };
    for (const Case& c : cases) {
        // A fresh store for each row keeps one row's write from changing the default another row
        // reads.
        auto defaults = platform::DefaultsStore::inMemory();
        platform::ManualClock clock;
        Settings settings(*defaults, clock);
        QSignalSpy spy(&settings, c.signal);
        EXPECT_EQ(c.read(settings), c.fallback) << c.key;
        defaults->setValue(QString::fromLatin1(c.key), c.written);
        EXPECT_EQ(c.read(settings), c.afterWrite) << c.key;
        // The same value a second time: the count below stays at 1, so a rewrite without a change
        // is silent.
        defaults->setValue(QString::fromLatin1(c.key), c.written);
        EXPECT_EQ(spy.count(), 1) << c.key;
    }
}

// Two unreadable values both read as the default: nothing to announce.
TEST(Settings, AStoreChangeThatReadsTheSameIsNotAnnounced)
{
    auto defaults = platform::DefaultsStore::inMemory();
    platform::ManualClock clock;
    Settings settings(*defaults, clock);
    QSignalSpy zoom(&settings, &Settings::listZoomChanged);
    // Neither text is a number, so the zoom reads as its default of 3/59 before and after both
    // writes, although the stored value did change.
    defaults->setString("listThumbnailZoom", QStringLiteral("wide"));
    defaults->setString("listThumbnailZoom", QStringLiteral("narrow"));
    EXPECT_EQ(zoom.count(), 0);
    // 7.0 is limited to 1.0, which differs from the default and gives the one signal.
    settings.setListZoom(7.0);
    EXPECT_DOUBLE_EQ(settings.listZoom(), 1.0);
    // 2.0 is limited to 1.0 as well, the value already in force, so the count stays at 1.
    settings.setListZoom(2.0);
    EXPECT_EQ(zoom.count(), 1);
}

// Remembered choices are counted; clearing them announces the count and a
// change of the Group By choices, and leaves the default and the switch.
TEST(Settings, ClearingTheGroupByChoicesIsAnnounced)
{
    auto defaults = platform::DefaultsStore::inMemory();
    platform::ManualClock clock;
    Settings settings(*defaults, clock);
    // The default axis and the switch are moved away from their own defaults, "kitDefault" and
    // false, so that a clear which reset them would be noticed at the end.
    settings.setDefaultGroupByRaw(QStringLiteral("month"));
    settings.setRememberGroupBy(true);
    // Two different paths make two choices, which is the count expected below.
    settings.groupBy().rememberAxis(BrowserRegroupAxis::year, "album:a");
    settings.groupBy().rememberAxis(BrowserRegroupAxis::day, "album:b");
    EXPECT_EQ(settings.savedGroupByChoiceCount(), 2);

    // The spies start only after the choices are remembered, so they count the signals of the
    // clear alone.
    QSignalSpy saved(&settings, &Settings::savedGroupByChoicesChanged);
    QSignalSpy changed(&settings.groupBy(), &session::GroupByPreferences::changed);
    settings.clearGroupByChoices();
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(settings.savedGroupByChoiceCount(), 0);
    EXPECT_EQ(settings.groupBy().stickyAxis("album:a"), std::nullopt);
    EXPECT_EQ(settings.defaultGroupByRaw(), QStringLiteral("month"));
    EXPECT_TRUE(settings.rememberGroupBy());
    // The key itself is gone from the store; an empty map left under it would fail here.
    EXPECT_FALSE(defaults->contains("groupByStickyAxisByPath"));
}

} // namespace
} // namespace pq::ui
