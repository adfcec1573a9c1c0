/*
 * Checks ISO 8601 parsing and printing, the distance between two coordinates, and the calendar day
 * of a moment. The day depends on a default time zone held outside the test. The calendar test
 * therefore sets the zone before each set of checks.
 */
#include <gtest/gtest.h>

#include "kit/calendar.h"
#include "kit/date.h"

using namespace pq::kit;

TEST(Date, Iso8601)
{
    EXPECT_EQ(Date::fromIso8601("1970-01-01T00:00:00Z"), Date{0});
    EXPECT_EQ(Date::fromIso8601("2026-12-12T10:20:30Z")->toIso8601(), "2026-12-12T10:20:30Z");
    EXPECT_EQ(Date::fromIso8601("2024-02-29T12:00:00+02:00"), Date::fromIso8601("2024-02-29T10:00:00Z"));
    EXPECT_EQ(Date::fromIso8601("2024-01-01T00:00:00.5Z")->seconds, Date::fromIso8601("2024-01-01T00:00:00Z")->seconds + 0.5);
    // Rejected are days that do not exist, a space in place of the T, a missing zone, hour 24 and
    // trailing text.
    for (const char* bad : {"", "2024-02-30T00:00:00Z", "2023-02-29T00:00:00Z", "2024-01-01 00:00:00Z",
                            "2024-01-01T00:00:00", "2024-01-01T24:00:00Z", "2024-01-01T00:00:00Zjunk"})
        EXPECT_FALSE(Date::fromIso8601(bad)) << bad;
}

TEST(GeoLocation, DistanceIsSymmetricAndPlausible)
{
    const GeoLocation paris{48.8566, 2.3522, 5};
    const GeoLocation london{51.5074, -0.1278, 5};
    EXPECT_EQ(paris.distanceTo(paris), 0.0);
    EXPECT_EQ(paris.distanceTo(london), london.distanceTo(paris));
    EXPECT_NEAR(paris.distanceTo(london), 343500, 1500);
    // One thousandth of a degree of latitude is about 111 m.
    EXPECT_NEAR((GeoLocation{0, 0, 0}).distanceTo(GeoLocation{0.001, 0, 0}), 111.2, 0.2);
}

TEST(Calendar, SameDayFollowsTheUsersTimeZone)
{
    const Date lateUtc = *Date::fromIso8601("2024-12-31T23:30:00Z");
    const Date earlyUtc = *Date::fromIso8601("2024-12-31T00:30:00Z");
    calendar::setDefaults("UTC");
    EXPECT_TRUE(calendar::sameDay(lateUtc, earlyUtc));
    EXPECT_EQ(calendar::components(lateUtc), (calendar::DayComponents{1, 2024, 12, 31}));
    // Berlin is an hour ahead of UTC in winter. 23:30 becomes 00:30 on 1 January 2025, while 00:30
    // becomes 01:30 on 31 December, so the two no longer share a day.
    calendar::setDefaults("Europe/Berlin");
    EXPECT_FALSE(calendar::sameDay(lateUtc, earlyUtc));
    EXPECT_EQ(calendar::components(lateUtc), (calendar::DayComponents{1, 2025, 1, 1}));
    // 23:59 and 00:01 local are different days even two minutes apart.
    EXPECT_FALSE(calendar::sameDay(*Date::fromIso8601("2024-06-01T23:59:00+02:00"),
                                   *Date::fromIso8601("2024-06-02T00:01:00+02:00")));
    EXPECT_TRUE(calendar::sameDay(*Date::fromIso8601("2024-06-01T00:00:00+02:00"),
                                  *Date::fromIso8601("2024-06-01T23:59:59+02:00")));
    // The default outlives this test, so a known zone is left for whatever runs next.
    calendar::setDefaults("UTC");
}
