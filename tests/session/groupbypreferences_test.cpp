/*
 * Checks how group-by choices are kept: one default axis, and a map from path to chosen axis that
 * is stored only while a switch is on. The tests share an in-memory defaults store and a clock
 * that moves only when told to. A restart is played by making a new preferences object over the
 * same store, so whatever the new object knows must have been written there. Other tests put raw
 * or encoded values into the store first and check what a launch makes of them.
 */
#include "session/groupbypreferences.h"

#include <chrono>
#include <memory>
#include <string>

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "platform/core/defaultsstore.h"
#include "platform/core/manualclock.h"

namespace pq::session {
namespace {

using kit::BrowserRegroupAxis;
using namespace std::chrono_literals;

class GroupByPreferencesTest : public ::testing::Test {
protected:
    // A new launch: a fresh object over the same store.
    std::unique_ptr<session::GroupByPreferences> launch()
    {
        // The object works on the fixture's store and clock and must not outlive them. In "prefs =
        // launch()" the new object is built before the old one is destroyed, so a write left to
        // the old one's destructor would come after the new one's construction.
        return std::make_unique<session::GroupByPreferences>(*m_defaults, m_clock);
    }

    // Reads the stored bytes past the class under test. A missing key or text that is not a JSON
    // object gives an empty object, so its size is 0.
    QJsonObject storedMap() const
    {
        return QJsonDocument::fromJson(m_defaults->value(session::GroupByPreferences::stickyAxisByPathKey).toByteArray()).object();
    }

    std::unique_ptr<platform::DefaultsStore> m_defaults = platform::DefaultsStore::inMemory();
    // A new clock starts at 2026-01-01T00:00:00Z; StoredFormCountsSecondsFrom2001 relies on that.
    platform::ManualClock m_clock;
};

TEST_F(GroupByPreferencesTest, DefaultAxisFallsBackToSmartGroups)
{
    auto prefs = launch();
    EXPECT_EQ(prefs->defaultAxis(), BrowserRegroupAxis::kitDefault);
    // "Year" with a capital is not an axis name, so the stored value is passed over and the
    // fallback stays.
    m_defaults->setString(session::GroupByPreferences::defaultAxisKey, QStringLiteral("Year"));
    EXPECT_EQ(prefs->defaultAxis(), BrowserRegroupAxis::kitDefault);
    prefs->setDefaultAxis(BrowserRegroupAxis::cameraModel);
    EXPECT_EQ(m_defaults->string(session::GroupByPreferences::defaultAxisKey), QStringLiteral("cameraModel"));
    EXPECT_EQ(prefs->defaultAxis(), BrowserRegroupAxis::cameraModel);
    // A path without a choice of its own starts with the default axis.
    EXPECT_EQ(prefs->startingAxis("album:x"), BrowserRegroupAxis::cameraModel);
}

TEST_F(GroupByPreferencesTest, AxisFromRawIsExact)
{
    EXPECT_EQ(session::GroupByPreferences::axisFromRaw("kitDefault"), BrowserRegroupAxis::kitDefault);
    EXPECT_EQ(session::GroupByPreferences::axisFromRaw("cameraModel"), BrowserRegroupAxis::cameraModel);
    // Names are neither trimmed nor matched without regard to case: "month" is an axis, but
    // "Month" and "month " are not.
    EXPECT_EQ(session::GroupByPreferences::axisFromRaw("Month"), std::nullopt);
    EXPECT_EQ(session::GroupByPreferences::axisFromRaw("month "), std::nullopt);
    EXPECT_EQ(session::GroupByPreferences::axisFromRaw(""), std::nullopt);
}

TEST_F(GroupByPreferencesTest, WithTheSwitchOffChoicesLastOneLaunch)
{
    auto prefs = launch();
    prefs->rememberAxis(BrowserRegroupAxis::year, "recents");
    EXPECT_EQ(prefs->stickyAxis("recents"), BrowserRegroupAxis::year);
    EXPECT_EQ(prefs->startingAxis("recents"), BrowserRegroupAxis::year);
    // With the switch off the choice is held in memory alone, so the next launch has nothing to
    // find.
    EXPECT_FALSE(m_defaults->contains(session::GroupByPreferences::stickyAxisByPathKey));

    prefs = launch();
    EXPECT_EQ(prefs->stickyAxis("recents"), std::nullopt);
}

TEST_F(GroupByPreferencesTest, WithTheSwitchOnChoicesSurviveARestart)
{
    auto prefs = launch();
    prefs->rememberAxis(BrowserRegroupAxis::month, "recents");
    // Turning the switch on stores what is in memory.
    prefs->setRememberAcrossLaunches(true);
    EXPECT_TRUE(m_defaults->boolean(session::GroupByPreferences::rememberAcrossLaunchesKey));
    EXPECT_EQ(storedMap().size(), 1);
    // Sets the two entries apart in time. The clock then stands still until the check of updatedAt
    // below, so wallNow() there is still the moment at which folder:a was chosen.
    m_clock.advance(10s);
    prefs->rememberAxis(BrowserRegroupAxis::location, "folder:a");

    prefs = launch();
    EXPECT_EQ(prefs->stickyAxis("recents"), BrowserRegroupAxis::month);
    EXPECT_EQ(prefs->stickyAxis("folder:a"), BrowserRegroupAxis::location);
    EXPECT_EQ(prefs->stickyAxisByPath().at("folder:a").updatedAt, m_clock.wallNow());

    // Turning it off removes the stored data but keeps this launch's map.
    prefs->setRememberAcrossLaunches(false);
    EXPECT_FALSE(m_defaults->contains(session::GroupByPreferences::stickyAxisByPathKey));
    EXPECT_EQ(prefs->stickyAxis("recents"), BrowserRegroupAxis::month);
    // Writes the map kept in memory to the store again; without that, the launch on the next line
    // would start empty.
    prefs->setRememberAcrossLaunches(true);
    prefs = launch();
    EXPECT_EQ(prefs->stickyAxis("recents"), BrowserRegroupAxis::month);
}

TEST_F(GroupByPreferencesTest, StoredFormCountsSecondsFrom2001)
{
    auto prefs = launch();
    prefs->setRememberAcrossLaunches(true);
    // 2026-01-01T00:00:00Z is 788_918_400 s after 2001-01-01T00:00:00Z.
    prefs->rememberAxis(BrowserRegroupAxis::day, "album:7");
    const QJsonObject entry = storedMap().value(QStringLiteral("album:7")).toObject();
    EXPECT_EQ(entry.value(QStringLiteral("axis")).toString(), QStringLiteral("day"));
    // The 25 years hold 25 * 365 + 6 leap days = 9131 days, and 9131 * 86400 = 788918400.
    EXPECT_DOUBLE_EQ(entry.value(QStringLiteral("updatedAt")).toDouble(), 788918400.0);
    EXPECT_EQ(entry.size(), 2);
}

TEST_F(GroupByPreferencesTest, SamePathReplacesItsEntry)
{
    auto prefs = launch();
    prefs->rememberAxis(BrowserRegroupAxis::year, "recents");
    // The second choice comes later, so the check below also shows that the date is replaced along
    // with the axis.
    m_clock.advance(5s);
    prefs->rememberAxis(BrowserRegroupAxis::day, "recents");
    ASSERT_EQ(prefs->stickyAxisByPath().size(), 1u);
    EXPECT_EQ(prefs->stickyAxisByPath().at("recents"),
              (session::GroupByPreferences::Entry{"day", m_clock.wallNow()}));
}

TEST_F(GroupByPreferencesTest, A501stPathEvictsTheOldest)
{
    auto prefs = launch();
    prefs->setRememberAcrossLaunches(true);
    // The oldest entry is not the first key in order: evicting by key order
    // would remove the wrong one.
    prefs->rememberAxis(BrowserRegroupAxis::year, "path-250");
    // path-250 is dated 0 s and path-i is dated i + 1 s. The clock also moves in the round that is
    // left out. That makes 1 + 499 = 500 entries, which just fit; path-new at 501 s is one too
    // many, and path-250 goes although path-0, at 1 s, sorts before it.
    for (int i = 0; i < 500; ++i) {
        m_clock.advance(1s);
        if (i != 250)
            prefs->rememberAxis(BrowserRegroupAxis::month, "path-" + std::to_string(i));
    }
    ASSERT_EQ(prefs->stickyAxisByPath().size(), 500u);
    m_clock.advance(1s);
    prefs->rememberAxis(BrowserRegroupAxis::day, "path-new");
    EXPECT_EQ(prefs->stickyAxisByPath().size(), 500u);
    EXPECT_FALSE(prefs->stickyAxisByPath().contains("path-250"));
    EXPECT_TRUE(prefs->stickyAxisByPath().contains("path-0"));
    EXPECT_EQ(prefs->stickyAxis("path-new"), BrowserRegroupAxis::day);
    // The limit holds for the stored map as well as for the one in memory.
    EXPECT_EQ(storedMap().size(), 500);
}

TEST_F(GroupByPreferencesTest, TheNewestEntryStaysWhenDatesTie)
{
    auto prefs = launch();
    // The clock never moves, so all 501 entries have the same date and the date cannot choose
    // between them. Only the entry just added is sure to stay; which of the others goes is left
    // open. The switch is off here, so the limit also holds without storing.
    for (int i = 0; i < 501; ++i)
        prefs->rememberAxis(BrowserRegroupAxis::year, "p" + std::to_string(i));
    EXPECT_EQ(prefs->stickyAxisByPath().size(), 500u);
    EXPECT_TRUE(prefs->stickyAxisByPath().contains("p500"));
}

TEST_F(GroupByPreferencesTest, AnUnknownAxisYieldsNoneButCounts)
{
    m_defaults->setBool(session::GroupByPreferences::rememberAcrossLaunchesKey, true);
    session::GroupByPreferences::StickyMap stored;
    // "hour" is not an axis name. This entry has the earliest date, and the other 499 follow at
    // one-second steps, which fills the map to exactly 500.
    stored["recents"] = {"hour", m_clock.wallNow()};
    for (int i = 0; i < 499; ++i)
        stored["p" + std::to_string(i)] = {"year", m_clock.wallNow() + std::chrono::seconds(i + 1)};
    m_defaults->setValue(session::GroupByPreferences::stickyAxisByPathKey, session::GroupByPreferences::encode(stored));
    m_defaults->setString(session::GroupByPreferences::defaultAxisKey, QStringLiteral("month"));

    auto prefs = launch();
    EXPECT_EQ(prefs->stickyAxis("recents"), std::nullopt);
    // An entry with an unknown axis counts as no choice, so the default is used, yet the entry
    // still takes up a place in the map.
    EXPECT_EQ(prefs->startingAxis("recents"), BrowserRegroupAxis::month);
    EXPECT_EQ(prefs->stickyAxisByPath().size(), 500u);

    // One hour is more than the 499 s the stored dates reach ahead, so the new entry is the
    // latest.
    m_clock.advance(1h);
    prefs->rememberAxis(BrowserRegroupAxis::day, "new");
    // The unknown entry was the oldest: it is the one that goes.
    EXPECT_EQ(prefs->stickyAxisByPath().size(), 500u);
    EXPECT_FALSE(prefs->stickyAxisByPath().contains("recents"));
}

TEST_F(GroupByPreferencesTest, UnreadableStoredDataStartsEmptyAndStaysStored)
{
    // One bad entry spoils the whole map: in the third case "recents" is complete, but "x" has no
    // date, and nothing is taken over. The last two have the wrong outer form or are not JSON at
    // all.
    const QByteArray cases[] = {
        R"({"recents":{"axis":"year"}})",                      // no date
        R"({"recents":{"updatedAt":1.0}})",                    // no axis
        R"({"recents":{"axis":"year","updatedAt":1},"x":{"axis":"day"}})",
        R"({"recents":{"axis":3,"updatedAt":1}})",
        R"(["recents"])",
        "not json",
    };
    for (const QByteArray& data : cases) {
        SCOPED_TRACE(data.toStdString());
        m_defaults->setBool(session::GroupByPreferences::rememberAcrossLaunchesKey, true);
        m_defaults->setValue(session::GroupByPreferences::stickyAxisByPathKey, data);
        auto prefs = launch();
        EXPECT_TRUE(prefs->stickyAxisByPath().empty());
        // The launch must leave the bytes as they are, neither removing them nor writing an empty
        // map over them.
        EXPECT_EQ(m_defaults->value(session::GroupByPreferences::stickyAxisByPathKey).toByteArray(), data);
    }
}

TEST_F(GroupByPreferencesTest, StoredMapIsIgnoredWithTheSwitchOff)
{
    // The map is well formed and the switch was never set, so only the switch, off by default,
    // keeps it from being read.
    session::GroupByPreferences::StickyMap stored{{"recents", {"year", m_clock.wallNow()}}};
    m_defaults->setValue(session::GroupByPreferences::stickyAxisByPathKey, session::GroupByPreferences::encode(stored));
    auto prefs = launch();
    EXPECT_EQ(prefs->stickyAxis("recents"), std::nullopt);
}

TEST_F(GroupByPreferencesTest, ClearKeepsTheDefaultAndTheSwitch)
{
    auto prefs = launch();
    prefs->setDefaultAxis(BrowserRegroupAxis::country);
    prefs->setRememberAcrossLaunches(true);
    prefs->rememberAxis(BrowserRegroupAxis::year, "recents");
    prefs->rememberAxis(BrowserRegroupAxis::day, "folder:b");

    prefs->clearStickyAxes();
    EXPECT_EQ(prefs->stickyAxis("recents"), std::nullopt);
    EXPECT_EQ(prefs->stickyAxis("folder:b"), std::nullopt);
    EXPECT_FALSE(m_defaults->contains(session::GroupByPreferences::stickyAxisByPathKey));
    EXPECT_EQ(prefs->defaultAxis(), BrowserRegroupAxis::country);
    EXPECT_TRUE(prefs->rememberAcrossLaunches());
    // The switch is still on, so this launch would show an entry that had been left in the store.
    EXPECT_EQ(launch()->stickyAxis("recents"), std::nullopt);
}

TEST_F(GroupByPreferencesTest, EncodeDecodeRoundTrip)
{
    // Covers what could get lost on the way: a key beyond ASCII, an axis name that is unknown but
    // has to be kept, and a date with half a second.
    session::GroupByPreferences::StickyMap map{
        {"recents", {"year", m_clock.wallNow()}},
        {"folder:ü/ä", {"nonsense", m_clock.wallNow() + 1500ms}},
    };
    EXPECT_EQ(session::GroupByPreferences::decode(session::GroupByPreferences::encode(map)), map);
}

} // namespace
} // namespace pq::session
