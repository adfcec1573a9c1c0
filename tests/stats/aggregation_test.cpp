// Month and day keys, roll-ups, the snapshot and the daily series, in a time
// zone with daylight saving (Berlin) and one that once skipped a midnight.
#include <gtest/gtest.h>

#include "stats/statsaggregation.h"
#include "support/statstestsupport.h"

namespace pq::stats {
namespace {

using test::at;
using test::event;
using test::idsOf;
using Ids = std::vector<std::string>;

// calendar() is inherited from BerlinTest, so keys and cutoffs worked out with it follow Berlin's
// offsets: UTC+1 in winter, UTC+2 in summer. Instants below are written in UTC or with an explicit
// offset, so when you change one, work out its Berlin wall time before you change the expected
// key.
class StatsAggregation : public test::BerlinTest {};

TEST_F(StatsAggregation, KeysFollowTheLocalCalendar)
{
    struct Case {
        const char* instant;
        const char* day;
        const char* month;
    };
    // The second and third rows are the ones where the UTC date and the Berlin date differ: 22:00
    // UTC plus two hours is already 1 April, and 23:30 UTC plus one hour is already the next year.
    // A key cut from the UTC text would give 2024-03-31 and 2024-12-31 there.
    const Case cases[] = {
        {"2024-03-31T21:59:59Z", "2024-03-31", "2024-03"}, // 23:59:59 summer time
        {"2024-03-31T22:00:00Z", "2024-04-01", "2024-04"}, // midnight summer time
        {"2024-12-31T23:30:00Z", "2025-01-01", "2025-01"}, // 00:30 winter time
        {"2024-10-27T00:30:00Z", "2024-10-27", "2024-10"}, // 02:30, before the clocks go back
    };
    for (const Case& c : cases) {
        EXPECT_EQ(captureDayKey(at(c.instant), calendar()), c.day) << c.instant;
        EXPECT_EQ(monthKey(at(c.instant), calendar()), c.month) << c.instant;
    }
    // The calendar system is the user's as well: Thai users count Buddhist years.
    const StatsCalendar thai = StatsCalendar::inTimeZone("Asia/Bangkok", "th_TH");
    // 18:00 UTC is 01:00 the next morning in Bangkok (UTC+7), hence 1 April, and the Buddhist year
    // is 2024 + 543 = 2567. The key takes its year from the calendar system of the locale, not
    // just its day from the time zone.
    EXPECT_EQ(captureDayKey(at("2024-03-31T18:00:00Z"), thai), "2567-04-01");
}

TEST_F(StatsAggregation, CurrentCalendarFollowsTheDefaults)
{
    const kit::Date instant = at("2024-03-31T22:30:00Z");
    EXPECT_EQ(captureDayKey(instant, StatsCalendar::current()), "2024-04-01");
    // current() has to pick up the new default on the next call. The instant stays the same: 00:30
    // on 1 April in Berlin is 18:30 on 31 March in New York (UTC-4).
    kit::calendar::setDefaults("America/New_York");
    EXPECT_EQ(captureDayKey(instant, StatsCalendar::current()), "2024-03-31");
    // The default is state outside this fixture object, so Berlin is put back for whatever runs
    // next. The checks above are EXPECT and not ASSERT, so a failed comparison still reaches this
    // line.
    kit::calendar::setDefaults("Europe/Berlin");
}

TEST_F(StatsAggregation, TheCutoffIsTwentyFourCalendarMonthsBack)
{
    // Noon on the 15th, local time, and an event at noon two years earlier.
    const kit::Date now = at("2026-07-15T12:00:00+02:00");
    const auto kept = compactEvents({event("E", "2024-07-15T12:00:00+02:00", 1)}, now, calendar());
    // An event exactly on the cutoff is kept under its own id; only strictly older ones are
    // folded, as the event one minute earlier shows next.
    EXPECT_EQ(idsOf(kept), (Ids{"E"}));
    const auto rolled = compactEvents({event("E", "2024-07-15T11:59:00+02:00", 1)}, now, calendar());
    EXPECT_EQ(idsOf(rolled), (Ids{"rollup:2024-07:deleted:apple.photos"}));
    // Even a roll-up of a single event gets the built id (month, disposition, source kind) and
    // lists the original id, so the folded event can still be recognised.
    EXPECT_EQ(rolled[0].foldedEventIds, (Ids{"E"}));

    // Across a change of the clocks the cutoff keeps the local wall time:
    // 12:00 summer time now, 12:00 winter time (11:00 UTC) two years back.
    const kit::Date spring = at("2026-03-30T12:00:00+02:00");
    // Berlin was still on winter time on 30 March 2024, so the cutoff is 11:00 UTC. Taking off 730
    // days of 24 hours would give 10:00 UTC instead, and the event at 10:59:59 in the next check
    // would wrongly be kept.
    EXPECT_EQ(idsOf(compactEvents({event("E", "2024-03-30T11:00:00Z", 1)}, spring, calendar())), (Ids{"E"}));
    EXPECT_EQ(idsOf(compactEvents({event("E", "2024-03-30T10:59:59Z", 1)}, spring, calendar())),
              (Ids{"rollup:2024-03:deleted:apple.photos"}));
}

TEST_F(StatsAggregation, OldEventsRollUpByMonthDispositionAndSource)
{
    const kit::Date now = at("2026-06-01T12:00:00Z");
    // A is passed before B but was committed later, so the roll-up's date and its list of ids
    // cannot simply be taken from the first event met.
    CleanupEvent a = event("A", "2023-05-20T10:00:00Z", 2, CleanupDisposition::deleted,
                           CleanupSourceKind::applePhotos, 200);
    a.byCountry = {{"France", {2, 200}}};
    a.byCaptureDay = {{"2023-05-01", {2, 200}}};
    CleanupEvent b = event("B", "2023-05-03T10:00:00Z", 3, CleanupDisposition::deleted,
                           CleanupSourceKind::applePhotos, 30);
    b.unknownByteCount = 1;
    b.byCountry = {{"France", {1, 10}}, {"Italy", {2, 20}}};
    b.byCaptureDay = {{"2023-05-01", {3, 30}}};
    const CleanupEvent c = event("C", "2023-05-10T10:00:00Z", 4, CleanupDisposition::trashed,
                                 CleanupSourceKind::localFolders, 40);
    const CleanupEvent recent = event("R", "2026-05-01T10:00:00Z", 1);

    // The cutoff is 1 June 2024, so A, B and C are old and R is not. C shares the month with A and
    // B but differs in disposition and source, which gives it a roll-up of its own. The result
    // comes out in date order although R was passed first.
    const auto compacted = compactEvents({recent, a, b, c}, now, calendar());
    ASSERT_EQ(idsOf(compacted), (Ids{"rollup:2023-05:deleted:apple.photos", "rollup:2023-05:trashed:local.folders", "R"}));
    const CleanupEvent& photos = compacted[0];
    // The roll-up carries the earliest date of its members, B's 3 May. That keeps it inside its
    // own month, so a later compaction finds the same group again.
    EXPECT_EQ(photos.committedAt, at("2023-05-03T10:00:00Z"));
    EXPECT_EQ(photos.count, 5);
    EXPECT_EQ(photos.bytes, 230);
    EXPECT_EQ(photos.unknownByteCount, 1);
    // Buckets with the same key are added up, count and bytes separately: France is 2 + 1 photos
    // and 200 + 10 bytes. Italy occurs only in B and is copied over as it is.
    EXPECT_EQ(photos.byCountry, (CleanupBucketMap{{"France", {3, 210}}, {"Italy", {2, 20}}}));
    EXPECT_EQ(photos.byCaptureDay, (CleanupBucketMap{{"2023-05-01", {5, 230}}}));
    EXPECT_EQ(photos.foldedEventIds, (Ids{"A", "B"}));
    EXPECT_EQ(compacted[1].count, 4);
    EXPECT_EQ(compacted[2], recent);

    // A roll-up and a newly old event of its month become one; compacting a
    // compacted list again changes nothing.
    const auto later = compactEvents({compacted[0], event("D", "2023-05-30T10:00:00Z", 6)}, now, calendar());
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].count, 11);
    // Folding a roll-up again passes on the ids it already holds, A and B, and adds D. The
    // roll-up's own id does not enter the list, and the count is 5 + 6 = 11.
    EXPECT_EQ(later[0].foldedEventIds, (Ids{"A", "B", "D"}));
    EXPECT_EQ(compactEvents(compacted, now, calendar()), compacted);
}

TEST_F(StatsAggregation, RollupMonthIsTheLocalMonth)
{
    // 23:30 UTC on 31 January is 00:30 on 1 February in Berlin.
    const auto compacted =
        compactEvents({event("E", "2024-01-31T23:30:00Z", 1)}, at("2026-06-01T00:00:00Z"), calendar());
    EXPECT_EQ(idsOf(compacted), (Ids{"rollup:2024-02:deleted:apple.photos"}));
}

TEST_F(StatsAggregation, WithoutOldEventsCompactionOnlySorts)
{
    const std::vector<CleanupEvent> events{event("B", "2026-05-02T00:00:00Z", 1), event("A", "2026-05-01T00:00:00Z", 1),
                                           event("C", "2026-05-02T00:00:00Z", 1)};
    // B and C share one instant; B comes first both by id and in the input. A was passed second
    // and moves to the front because of its earlier date.
    EXPECT_EQ(idsOf(compactEvents(events, at("2026-06-01T00:00:00Z"), calendar())), (Ids{"A", "B", "C"}));
}

TEST_F(StatsAggregation, SnapshotCountsRemovalsSortingsAndSources)
{
    CleanupStatsEnvelope envelope;
    // Late and early fall on the same Berlin day, 29 March, though one is in summer time and the
    // other in winter time. Grouping by UTC date would put early on 28 March together with before.
    CleanupEvent late = event("late", "2026-03-29T20:00:00Z", 2, CleanupDisposition::deleted,
                              CleanupSourceKind::applePhotos, 20);   // 22:00 summer time, 29 March
    late.byCountry = {{"France", {2, 20}}};
    late.byCity = {{"Lyon, France", {2, 20}}};
    late.byCaptureDay = {{"2026-01-01", {2, 20}}};
    CleanupEvent early = event("early", "2026-03-28T23:30:00Z", 3, CleanupDisposition::trashed,
                               CleanupSourceKind::localFolders, 30); // 00:30 winter time, 29 March
    early.unknownByteCount = 1;
    early.byCountry = {{"France", {1, 10}}, {"Spain", {2, 20}}};
    early.byCaptureDay = {{"2026-01-01", {3, 30}}};
    const CleanupEvent before = event("before", "2026-03-28T22:30:00Z", 1, CleanupDisposition::deleted,
                                      CleanupSourceKind::applePhotos, 5); // 23:30, 28 March
    const CleanupEvent relocated = event("moved", "2026-03-29T10:00:00Z", 10, CleanupDisposition::relocated,
                                         CleanupSourceKind::localFolders, 999);
    const CleanupEvent album = event("album", "2026-03-29T10:00:00Z", 4, CleanupDisposition::album,
                                     CleanupSourceKind::applePhotos, 0);
    envelope.events = {before, early, relocated, album, late};

    const CleanupStatsSnapshot s = makeStatsSnapshot(envelope, calendar());
    // Only deleted and trashed events count as removed: 1 + 3 + 2 = 6 photos and 5 + 30 + 20 = 55
    // bytes. The 999 bytes of the relocated event are not saved space and must not show up here.
    EXPECT_EQ(s.photosRemoved, 6);
    EXPECT_EQ(s.bytesSaved, 55);
    EXPECT_EQ(s.unknownByteCount, 1);
    EXPECT_EQ(s.albumSortedCount, 14);
    // The source counts cover removed and sorted photos alike: 1 + 4 + 2 from the library and 3 +
    // 10 from folders. Together they make 20, the same as 6 removed plus 14 sorted.
    EXPECT_EQ(s.photosSourceCount, 7);
    EXPECT_EQ(s.folderSourceCount, 13);
    // Each point is dated at local midnight, which is 23:00 UTC of the day before in winter time.
    // The second point joins early and late: 3 + 2 photos, 30 + 20 bytes. The relocated and album
    // events of that day add nothing.
    EXPECT_EQ(s.daily, (std::vector<CleanupDayPoint>{{at("2026-03-27T23:00:00Z"), 1, 5},
                                                     {at("2026-03-28T23:00:00Z"), 5, 50}}));
    EXPECT_EQ(s.topCountries, (std::vector<CleanupNamedCount>{{"France", 3, 30}, {"Spain", 2, 20}}));
    EXPECT_EQ(s.topCities, (std::vector<CleanupNamedCount>{{"Lyon, France", 2, 20}}));
    // These are the days the photos were taken, not the days of the commits, which is why a
    // January date appears for events of March.
    EXPECT_EQ(s.topDays, (std::vector<CleanupNamedCount>{{"2026-01-01", 5, 50}}));

    // Sorted photos only: nothing removed, nothing on the chart or in the lists.
    envelope.events = {relocated};
    const CleanupStatsSnapshot sorted = makeStatsSnapshot(envelope, calendar());
    CleanupStatsSnapshot expected;
    expected.albumSortedCount = 10;
    expected.folderSourceCount = 10;
    // Comparing the whole snapshot also proves that the fields not set in expected stay at their
    // defaults.
    EXPECT_EQ(sorted, expected);
    EXPECT_EQ(makeStatsSnapshot(CleanupStatsEnvelope{}, calendar()), CleanupStatsSnapshot{});
}

TEST(TopNamedCounts, OrderByCountThenBytesThenComposedName)
{
    // Oslo has no bytes but the highest count, and Rome has by far the most bytes but the lowest
    // count, so a ranking by size would turn the list round. Nice and Paris tie on both numbers
    // and are left to the name.
    const CleanupBucketMap map{{"Paris", {3, 2}}, {"Nice", {3, 2}}, {"Lyon", {3, 5}}, {"Oslo", {9, 0}}, {"Rome", {1, 900}}};
    EXPECT_EQ(topNamedCounts(map, 8), (std::vector<CleanupNamedCount>{
                                          {"Oslo", 9, 0}, {"Lyon", 3, 5}, {"Nice", 3, 2}, {"Paris", 3, 2}, {"Rome", 1, 900}}));
    EXPECT_EQ(topNamedCounts(map, 2).size(), 2u);
    EXPECT_TRUE(topNamedCounts(map, 0).empty());

    CleanupBucketMap twelve;
    for (int i = 0; i < 12; ++i)
        twelve["k" + std::to_string(i)] = {i, 0};
    EXPECT_EQ(topNamedCounts(twelve, 8).size(), 8u);
    // k11 leads through its count of 11; by name alone k0 would be first. The limit therefore has
    // to be applied after sorting, or the largest entries could be cut off.
    EXPECT_EQ(topNamedCounts(twelve, 8).front().name, "k11");

    // "Écully" written with a combining accent sorts as its composed form
    // (after "Zug"), not by its first byte "E".
    const CleanupBucketMap accents{{"E\xCC\x81" "cully", {1, 1}}, {"Zug", {1, 1}}};
    // Count and bytes are equal, so the name decides. The composed É starts with the byte C3,
    // which is above "Z" (5A), while the decomposed form starts with a plain "E" (45), which is
    // below it.
    EXPECT_EQ(topNamedCounts(accents, 8).front().name, "Zug");
}

class DailySeries : public test::BerlinTest {
protected:
    // Noon on 2 April 2026; the clocks went forward on 29 March.
    const kit::Date now = at("2026-04-02T12:00:00+02:00");

    // Steps back in calendar days from today's local midnight, so the result is a local midnight
    // on either side of the clock change; subtracting multiples of 24 hours would be an hour off
    // before 29 March. A negative argument gives a day in the future.
    kit::Date daysAgo(int days) const { return *calendar().addingDays(*calendar().startOfDay(now), -days); }
};

TEST_F(DailySeries, ShowsAtLeastAWeekEndingToday)
{
    // The last two arguments are the least and the greatest number of days. The point is three
    // days back and would need only four days, so the series is filled up to seven, and the point
    // lands at index 6 - 3 = 3.
    const auto series = dailySeries({{daysAgo(3), 4, 40}}, now, calendar(), 7, 28);
    ASSERT_EQ(series.size(), 7u);
    EXPECT_EQ(series.back().dayStart, at("2026-04-02T00:00:00+02:00"));
    EXPECT_EQ(series.front().dayStart, at("2026-03-27T00:00:00+01:00"));
    for (size_t i = 0; i < series.size(); ++i) {
        EXPECT_EQ(series[i].count, i == 3 ? 4 : 0) << i;
        EXPECT_EQ(series[i].bytes, i == 3 ? 40 : 0) << i;
        // A day start that is already the first instant of its day must come back unchanged; an
        // hour of drift after the clock change would show up here.
        EXPECT_EQ(calendar().startOfDay(series[i].dayStart), series[i].dayStart) << i;
    }
    // Every point is a local midnight, so the 29th is 23 hours long.
    EXPECT_EQ(series[3].dayStart - series[2].dayStart, 23 * 3600.0);
    EXPECT_EQ(series[2].dayStart - series[1].dayStart, 24 * 3600.0);
}

TEST_F(DailySeries, ReachesBackToTheFirstDayButNoMoreThanTheMaximum)
{
    // Ten days back plus today makes eleven days, which lies between the two limits and is used as
    // it is.
    EXPECT_EQ(dailySeries({{daysAgo(10), 1, 1}}, now, calendar(), 7, 28).size(), 11u);

    const auto old = dailySeries({{daysAgo(40), 1, 1}}, now, calendar(), 7, 28);
    ASSERT_EQ(old.size(), 28u);
    EXPECT_EQ(old.back().dayStart, daysAgo(0));
    // 28 days including today reach back 27 days. The point of 40 days ago falls outside the
    // window and is dropped, not moved onto the first day, so all counts are zero.
    EXPECT_EQ(old.front().dayStart, daysAgo(27));
    for (const CleanupDayPoint& point : old)
        EXPECT_EQ(point.count, 0);

    // No points at all gives an empty series and not a week of zeros, so the minimum length
    // applies only once there is something to show.
    EXPECT_TRUE(dailySeries({}, now, calendar(), 7, 28).empty());
}

TEST_F(DailySeries, PointsAreMatchedByDayAndFutureDaysAreLeftOut)
{
    // Two points of one day (any instant of it): the later one in the list wins.
    const auto series = dailySeries({{daysAgo(1) + 3600, 1, 1}, {daysAgo(1), 5, 50}, {daysAgo(-2), 9, 9}}, now,
                                    calendar(), 7, 28);
    ASSERT_EQ(series.size(), 7u);
    // Yesterday holds 5 and 50, not the sums 6 and 51: a later point replaces an earlier one of
    // the same day. The start is local midnight, even though the first point was given at 01:00.
    EXPECT_EQ(series[5], (CleanupDayPoint{daysAgo(1), 5, 50}));
    // The point two days ahead neither lengthens the series nor spills into today, which stays the
    // last entry with zeros.
    EXPECT_EQ(series.back(), (CleanupDayPoint{daysAgo(0), 0, 0}));
}

TEST(DailySeriesSkippedMidnight, EveryDayStartsAtItsOwnFirstInstant)
{
    // São Paulo skipped 4 November 2018 00:00 to 01:00: that day began at 01:00.
    const StatsCalendar saoPaulo = StatsCalendar::inTimeZone("America/Sao_Paulo", "en_US");
    const kit::Date now = at("2018-11-06T12:00:00-02:00");
    const auto series = dailySeries({{at("2018-11-03T12:00:00-03:00"), 2, 2}}, now, saoPaulo, 7, 28);
    ASSERT_EQ(series.size(), 7u);
    // The point was given at noon and is matched to its day, so it is reported at that day's
    // midnight, still at UTC-3.
    EXPECT_EQ(series[3], (CleanupDayPoint{at("2018-11-03T00:00:00-03:00"), 2, 2}));
    EXPECT_EQ(series[4].dayStart, at("2018-11-04T01:00:00-02:00"));
    // The day after the skipped midnight starts at 00:00 again. Stepping on from the previous
    // start of 01:00 would carry the extra hour into this day and the next.
    EXPECT_EQ(series[5].dayStart, at("2018-11-05T00:00:00-02:00"));
    EXPECT_EQ(series[6].dayStart, at("2018-11-06T00:00:00-02:00"));
}

} // namespace
} // namespace pq::stats
