// What the statistics screen shows, from real snapshots of statistics
// envelopes, in Berlin at a fixed time, with English (United States) texts.
#include "ui/stats/statsscreencontent.h"

#include <gtest/gtest.h>

#include "kit/calendar.h"
#include "stats/statsaggregation.h"

namespace pq::ui::stats {
namespace {

using pq::stats::CleanupDisposition;
using pq::stats::CleanupEvent;
using pq::stats::CleanupSourceKind;

const QString domain = QStringLiteral("pelloquintar.net");
// Handed to the text functions explicitly, so the expected strings do not depend on the locale of
// the machine. Day labels take no such argument and follow the calendar defaults instead.
const QLocale english(QLocale::English, QLocale::UnitedStates);

// Uses `EXPECT_TRUE` because the fatal `ASSERT_` macros work only in functions that return void. A
// bad string therefore marks the test as failed, and the test goes on with a default date.
kit::Date at(const char* iso)
{
    const auto date = kit::Date::fromIso8601(iso);
    EXPECT_TRUE(date) << iso;
    return date.value_or(kit::Date{});
}

// The defaults describe the plainest commit: photos deleted from the library, with every size
// known. `unknown` is the number of photos whose size could not be counted in `bytes`.
CleanupEvent event(const char* committedAt, std::int64_t count, std::int64_t bytes,
                   CleanupDisposition disposition = CleanupDisposition::deleted,
                   CleanupSourceKind kind = CleanupSourceKind::applePhotos, std::int64_t unknown = 0)
{
    // Static, so each event made in this process gets its own id (E1, E2 and so on), and no two
    // events in one envelope can be taken for the same one.
    static int next = 0;
    CleanupEvent e;
    e.eventId = "E" + std::to_string(++next);
    e.committedAt = at(committedAt);
    e.disposition = disposition;
    e.sourceKind = kind;
    e.count = count;
    e.bytes = bytes;
    e.unknownByteCount = unknown;
    return e;
}

class StatsScreenContentTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture, which also undoes the switch to German made by the
    // capture day test. Plain `TEST` cases do not pass through here.
    void SetUp() override { kit::calendar::setDefaults("Europe/Berlin", "en_US"); }

    // 12:00 in Berlin.
    const kit::Date now = at("2025-06-14T10:00:00Z");

    // Takes the events the whole way: envelope, then snapshot, then screen content. The snapshot
    // has to be made from the envelope first, and both steps use the current calendar, so they
    // agree on where a day begins. Each call replaces the envelope and snapshot of the one before.
    StatsScreenContent contentOf(std::vector<CleanupEvent> events,
                                 std::optional<pq::stats::CleanupCommunitySummary> summary = std::nullopt)
    {
        // Starts the envelope before the earliest event used in these tests, which is on April 1.
        m_envelope = pq::stats::CleanupStatsEnvelope::fresh(at("2025-01-01T00:00:00Z"));
        m_envelope.events = std::move(events);
        m_snapshot = pq::stats::makeStatsSnapshot(m_envelope, pq::stats::StatsCalendar::current());
        return makeStatsScreenContent(m_snapshot, m_envelope, summary, now, pq::stats::StatsCalendar::current(), domain,
                                      english);
    }

    static std::vector<QString> labels(const StatsChart& chart)
    {
        std::vector<QString> out;
        for (const ChartDay& day : chart.days)
            out.push_back(day.label);
        return out;
    }
    // Returns the indexes of the marked days rather than their labels, so the spacing of the marks
    // can be read off directly.
    static std::vector<std::size_t> marked(const StatsChart& chart)
    {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < chart.days.size(); ++i) {
            if (chart.days[i].marked)
                out.push_back(i);
        }
        return out;
    }

    pq::stats::CleanupStatsEnvelope m_envelope;
    pq::stats::CleanupStatsSnapshot m_snapshot;
};

// Runs three mixes of sources through the same checks. The folders case also holds four library
// photos that were only relocated: these are not removed, so they must not bring in the text about
// Recently Deleted. When both sources have removals, the two notes are joined by one space, the
// library's first.
TEST_F(StatsScreenContentTest, TheHeroSaysWhereTheRemovedPhotosWaitByTheirSource)
{
    const char* libraryNote = "Photos stay in Recently Deleted for about 30 days before their storage is reclaimed.";
    const char* foldersNote = "Folder files stay in Trash until you empty it.";
    struct Case {
        const char* name;
        std::vector<CleanupEvent> events;
        const char* pending;
        QString footnote;
    };
    const std::vector<Case> cases{
        {"library", {event("2025-06-14T08:00:00Z", 3, 4'500'000)}, "in Recently Deleted, given back after about 30 days",
         QString::fromUtf8(libraryNote)},
        // Folders alone never hear of Recently Deleted.
        {"folders",
         {event("2025-06-14T08:00:00Z", 2, 79'900'000, CleanupDisposition::trashed, CleanupSourceKind::localFolders),
          event("2025-06-14T09:00:00Z", 4, 0, CleanupDisposition::relocated, CleanupSourceKind::applePhotos)},
         "in the Trash, given back once you empty it", QString::fromUtf8(foldersNote)},
        {"both",
         {event("2025-06-14T08:00:00Z", 3, 4'500'000),
          event("2025-06-14T09:00:00Z", 2, 79'900'000, CleanupDisposition::trashed, CleanupSourceKind::localFolders)},
         "in Recently Deleted and the Trash, given back once they are emptied",
         QString::fromUtf8(libraryNote) + u' ' + QString::fromUtf8(foldersNote)},
    };
    for (const Case& c : cases) {
        // Adds the case's name to any failure inside the loop.
        SCOPED_TRACE(c.name);
        const StatsScreenContent content = contentOf(c.events);
        // The texts are only meaningful when something was removed, so a case without removals
        // stops the test here.
        ASSERT_TRUE(content.hasRemovals);
        EXPECT_EQ(content.pendingText, QString::fromUtf8(c.pending));
        EXPECT_EQ(content.footnoteText, c.footnote);
    }
    // Without events there is nothing waiting, so both texts are empty rather than a general note.
    EXPECT_TRUE(contentOf({}).pendingText.isEmpty());
    EXPECT_TRUE(contentOf({}).footnoteText.isEmpty());
}

// A single day of data is widened to seven, June 8 to 14, with today last. The six days before it
// hold zero, so the chart never shrinks to one bar in this case.
TEST_F(StatsScreenContentTest, OneCommitTodayGivesSevenDaysEachMarked)
{
    const StatsScreenContent content = contentOf({event("2025-06-14T08:00:00Z", 3, 4'500'000)});
    // Stops the test if there is no chart, since the next line dereferences it.
    ASSERT_TRUE(content.chart);
    const StatsChart& chart = *content.chart;
    ASSERT_EQ(chart.days.size(), 7u);
    EXPECT_EQ(chart.markStride, 1);
    EXPECT_EQ(marked(chart), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(labels(chart), (std::vector<QString>{"Jun 8", "Jun 9", "Jun 10", "Jun 11", "Jun 12", "Jun 13", "Jun 14"}));
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(chart.days[i].value, 0.0) << i;
    // Units are decimal: 4,500,000 bytes divided by 1,000,000 is 4.5. The day's start is checked
    // next: Berlin is two hours ahead of UTC in June, so June 14 begins there at 22:00 UTC on June
    // 13.
    EXPECT_DOUBLE_EQ(chart.days[6].value, 4.5);
    // Berlin's midnight, not UTC's.
    EXPECT_EQ(chart.days[6].dayStart, at("2025-06-13T22:00:00Z"));
    EXPECT_EQ(chart.unit, "MB");
    // Round steps up to the largest day.
    EXPECT_EQ(chart.axisStep, 2.0);
    // The largest day is 4.5 and the step is 2, so the axis needs three steps: 4 would be too low
    // and 6 is the next multiple. Whole steps need no decimals.
    EXPECT_EQ(chart.axisMaximum, 6.0);
    EXPECT_EQ(chart.axisDecimals, 0);
}

// June 3 to June 14 is eleven days apart but twelve days long, since both ends count. More than
// seven days of data stretch the chart back to the first event.
TEST_F(StatsScreenContentTest, DataFromElevenDaysAgoGivesTwelveDaysMarkedEveryThird)
{
    const StatsScreenContent content =
        contentOf({event("2025-06-03T12:00:00Z", 2, 2'000'000), event("2025-06-14T09:00:00Z", 1, 500'000)});
    ASSERT_TRUE(content.chart);
    const StatsChart& chart = *content.chart;
    ASSERT_EQ(chart.days.size(), 12u);
    EXPECT_EQ(chart.markStride, 3);
    // Marks are counted from the first day, so the last day, index 11, goes without one.
    EXPECT_EQ(marked(chart), (std::vector<std::size_t>{0, 3, 6, 9}));
    EXPECT_EQ(chart.days.front().label, "Jun 3");
    EXPECT_EQ(chart.days.back().label, "Jun 14");
    EXPECT_DOUBLE_EQ(chart.days.front().value, 2.0);
    EXPECT_DOUBLE_EQ(chart.days.back().value, 0.5);
}

// June 5 to 14 with both ends counted is ten days, the longest run checked here that still has a
// mark on each day; the twelve days above already use a stride of 3. One byte is enough to set the
// start of the chart.
TEST_F(StatsScreenContentTest, TenDaysAreStillMarkedEveryDay)
{
    const StatsScreenContent content = contentOf({event("2025-06-05T12:00:00Z", 1, 1)});
    ASSERT_TRUE(content.chart);
    EXPECT_EQ(content.chart->days.size(), 10u);
    EXPECT_EQ(content.chart->markStride, 1);
}

// The window reaches back no further than 28 days: 14 from May 18 to 31 and 14 in June. Both
// events are older, so the chart is empty but still present, while the hero counts over all time.
TEST_F(StatsScreenContentTest, OnlyOldDataGivesTheLast28EmptyDaysWhileTheHeroKeepsItsTotals)
{
    const StatsScreenContent content =
        contentOf({event("2025-04-01T12:00:00Z", 1000, 2'500'000'000), event("2025-05-10T12:00:00Z", 234, 0)});
    ASSERT_TRUE(content.chart);
    const StatsChart& chart = *content.chart;
    ASSERT_EQ(chart.days.size(), 28u);
    for (const ChartDay& day : chart.days)
        EXPECT_EQ(day.value, 0.0) << day.label.toStdString();
    EXPECT_EQ(chart.days.front().label, "May 18");
    EXPECT_EQ(chart.days.back().label, "Jun 14");
    EXPECT_EQ(chart.markStride, 3);
    // With every day at zero there is no largest value to scale by, so the axis falls back to 0 to
    // 1. Its step of 0.5 is what calls for one decimal.
    EXPECT_EQ(chart.axisMaximum, 1.0);
    EXPECT_EQ(chart.axisStep, 0.5);
    EXPECT_EQ(chart.axisDecimals, 1);
    EXPECT_TRUE(content.hasRemovals);
    EXPECT_EQ(content.bytesText, "2.5 GB");
    // The sum of both events, 1,000 and 234. The second has no bytes but its photos still count.
    EXPECT_EQ(content.removedText, "1,234 photos removed");
}

// Today always holds 250,000,000 bytes, and the rest lies on May 1, outside the 28 days. A total
// of exactly 1,000,000,000 gives GB and 0.25 for today; one byte less gives MB and 250. The chart
// thus shares its unit with the total, even when no day shown comes near it.
TEST_F(StatsScreenContentTest, TheUnitFollowsTheTotalNotTheLargestDay)
{
    struct Case {
        std::int64_t total;
        const char* unit;
        double today;
    };
    // The total of a billion bytes is 1 GB whatever a day holds.
    for (const Case& c : {Case{1'000'000'000, "GB", 0.25}, Case{999'999'999, "MB", 250.0}}) {
        const StatsScreenContent content = contentOf(
            {event("2025-05-01T12:00:00Z", 1, c.total - 250'000'000), event("2025-06-14T09:00:00Z", 1, 250'000'000)});
        ASSERT_TRUE(content.chart);
        EXPECT_EQ(content.chart->unit, c.unit) << c.total;
        EXPECT_DOUBLE_EQ(content.chart->days.back().value, c.today) << c.total;
    }
}

// Unknown sizes turn the total into a lower bound, hence "At least". With zero known bytes the
// words are left out, because "At least 0 bytes" would say nothing. A single byte is singular.
TEST_F(StatsScreenContentTest, TheBytesTextSaysAtLeastOnlyWhenSomeSizesAreUnknown)
{
    struct Case {
        std::int64_t bytes;
        std::int64_t unknown;
        const char* text;
    };
    for (const Case& c : {Case{0, 4, "0 bytes"}, Case{0, 0, "0 bytes"}, Case{12'300'000, 2, "At least 12.3 MB"},
                          Case{12'300'000, 0, "12.3 MB"}, Case{1, 1, "At least 1 byte"}}) {
        const StatsScreenContent content =
            contentOf({event("2025-06-14T09:00:00Z", 5, c.bytes, CleanupDisposition::trashed,
                             CleanupSourceKind::localFolders, c.unknown)});
        EXPECT_EQ(content.bytesText, c.text) << c.bytes << " " << c.unknown;
        // Calls the text function directly as well, so a failure of only one of the two checks
        // tells whether the wording or the way the counts reach it is at fault.
        EXPECT_EQ(heroBytesText(c.bytes, c.unknown, english), c.text);
    }
}

// Only a count of 1 is singular; 0 takes the plural. The digits follow the locale passed in while
// the words stay English, as the German case with its dots shows.
TEST(StatsTextsTest, PhotoCountsCarryTheLocalesGrouping)
{
    EXPECT_EQ(photoCountText(1, english), "1 photo");
    EXPECT_EQ(photoCountText(0, english), "0 photos");
    EXPECT_EQ(photoCountText(2, english), "2 photos");
    EXPECT_EQ(photoCountText(1000, english), "1,000 photos");
    EXPECT_EQ(photoCountText(1234567, QLocale(QLocale::German, QLocale::Germany)), "1.234.567 photos");
    // The C locale leaves grouping out unless asked.
    EXPECT_EQ(photoCountText(1000, QLocale::c()), "1,000 photos");
}

// Follows the singular through the whole content and not just `photoCountText`. 3,000 bytes read
// as 3 KB, since the units are decimal.
TEST_F(StatsScreenContentTest, OnePhotoRemovedIsSingular)
{
    const StatsScreenContent content = contentOf({event("2025-06-14T09:00:00Z", 1, 3'000)});
    EXPECT_EQ(content.removedText, "1 photo removed");
    EXPECT_EQ(content.bytesText, "3 KB");
}

TEST_F(StatsScreenContentTest, CaptureDaysReadAsDatesAndAnythingElseVerbatim)
{
    EXPECT_EQ(captureDayLabel("2024-03-05"), "Mar 5, 2024");
    EXPECT_EQ(captureDayLabel("2024-12-31"), "Dec 31, 2024");
    // Each key fails in its own way: no such month, no such day, trailing text, free text, nothing
    // at all, and a missing day. February 30 must not roll over into March, and the part before
    // the x must not be accepted as a date.
    for (const char* key : {"2024-13-40", "2024-02-30", "2024-03-05x", "March 5", "", "2024-03"})
        EXPECT_EQ(captureDayLabel(key), key);
    // `captureDayLabel` takes no locale, so the only way to change its format is through the
    // shared defaults. `SetUp` puts them back before the next test of this fixture.
    kit::calendar::setDefaults("Europe/Berlin", "de_DE");
    EXPECT_EQ(captureDayLabel("2024-03-05"), "05.03.2024");
}

// Each bar is the row's count divided by the largest in its own list: for the countries 4/4, 2/4
// and 1/4. These fractions are exact in binary, so they can be compared with `EXPECT_EQ`.
TEST_F(StatsScreenContentTest, TopListsScaleTheirBarsByTheLargestCount)
{
    CleanupEvent a = event("2025-06-14T09:00:00Z", 7, 7'000);
    // Each pair holds the count first and then the bytes; only the count decides the length of a
    // bar.
    a.byCountry = {{"Portugal", {4, 4'000}}, {"Spain", {2, 2'000}}, {"Japan", {1, 1'000}}};
    a.byCity = {{"Lisbon, Portugal", {1, 1}}, {"Kyoto, Japan", {1, 1}}};
    // The second key is no real date, so it is shown unchanged but keeps its place in the list.
    a.byCaptureDay = {{"2024-03-05", {5, 10}}, {"2024-13-40", {2, 5}}};
    const StatsScreenContent content = contentOf({a});

    ASSERT_EQ(content.topCountries.size(), 3u);
    EXPECT_EQ(content.topCountries[0].label, "Portugal");
    EXPECT_EQ(content.topCountries[0].fraction, 1.0);
    EXPECT_EQ(content.topCountries[1].fraction, 0.5);
    EXPECT_EQ(content.topCountries[2].fraction, 0.25);
    EXPECT_EQ(content.topCountries[0].accessibleName, "Portugal, 4");
    // Counts all 1: every bar is full.
    ASSERT_EQ(content.topCities.size(), 2u);
    for (const TopListRow& row : content.topCities)
        EXPECT_EQ(row.fraction, 1.0) << row.label.toStdString();
    ASSERT_EQ(content.topDays.size(), 2u);
    EXPECT_EQ(content.topDays[0].label, "Mar 5, 2024");
    // `name` keeps the raw key while `label` has the readable date. For a key that is no date,
    // both carry the same text.
    EXPECT_EQ(content.topDays[0].name, "2024-03-05");
    EXPECT_EQ(content.topDays[1].label, "2024-13-40");
    EXPECT_EQ(content.topDays[1].accessibleName, "2024-13-40, 2");
}

// Sorted photos are counted twice on purpose of the layout: once under their source and once in
// the last row. The library has 1,200 deleted and 1 put in an album, which gives 1,201; the
// folders have 3 relocated. The last row adds the 3 relocated and the 1 in an album to 4.
TEST_F(StatsScreenContentTest, SourcesNameEachSourceThatCommittedAndTheSortedPhotos)
{
    const StatsScreenContent content = contentOf({
        event("2025-06-14T09:00:00Z", 1200, 1, CleanupDisposition::deleted, CleanupSourceKind::applePhotos),
        event("2025-06-14T09:00:00Z", 3, 1, CleanupDisposition::relocated, CleanupSourceKind::localFolders),
        event("2025-06-14T09:00:00Z", 1, 0, CleanupDisposition::album, CleanupSourceKind::applePhotos),
    });
    ASSERT_EQ(content.sources.size(), 3u);
    EXPECT_EQ(content.sources[0].label, "Photo Library");
    EXPECT_EQ(content.sources[0].value, "1,201 photos");
    EXPECT_EQ(content.sources[1].label, "Local folders");
    EXPECT_EQ(content.sources[1].value, "3 photos");
    EXPECT_EQ(content.sources[2].label, "Sorted, still on disk");
    EXPECT_EQ(content.sources[2].value, "4 photos · album or folder");
}

// Putting photos in an album removes nothing, so there is no chart and no hero total. The event
// still counts as a use of the library and can be reset.
TEST_F(StatsScreenContentTest, PhotosOnlySortedShowTheEmptyHeroWithSourcesAndCanBeReset)
{
    const StatsScreenContent content =
        contentOf({event("2025-06-12T09:00:00Z", 5, 0, CleanupDisposition::album, CleanupSourceKind::applePhotos)});
    EXPECT_FALSE(content.hasRemovals);
    EXPECT_FALSE(content.chart);
    EXPECT_TRUE(content.topCountries.empty());
    EXPECT_TRUE(content.topCities.empty());
    EXPECT_TRUE(content.topDays.empty());
    // One row for the library and one for the sorted photos; a source without any commit gets no
    // row, so local folders are absent.
    ASSERT_EQ(content.sources.size(), 2u);
    EXPECT_EQ(content.sources[0].value, "5 photos");
    EXPECT_EQ(content.sources[1].value, "5 photos · album or folder");
    EXPECT_TRUE(content.resetEnabled);
}

// Reset depends on whether there are events, not on what they add up to: an empty list turns it
// off, while one event with zero photos and zero bytes keeps it on.
TEST_F(StatsScreenContentTest, NoEventsLeaveNothingToShowOrReset)
{
    const StatsScreenContent content = contentOf({});
    EXPECT_FALSE(content.hasRemovals);
    EXPECT_FALSE(content.chart);
    EXPECT_TRUE(content.sources.empty());
    EXPECT_FALSE(content.resetEnabled);
    // A fresh envelope has not opted in, and the subtitle must say so.
    EXPECT_FALSE(content.shareOptIn);
    EXPECT_EQ(content.shareSubtitle, "Off — nothing leaves this device");

    // An event of nothing (a damaged or hand-made file) is still there to reset.
    EXPECT_TRUE(contentOf({event("2025-06-12T09:00:00Z", 0, 0)}).resetEnabled);
}

// A missing summary and one with zero photos both read as coming soon, so a server without data
// never shows a total of nothing. One photo is enough to switch to the totals, and zero bytes do
// not switch back: 12,000 photos with 0 bytes are still reported.
TEST(StatsTextsTest, CommunityTexts)
{
    const QString comingSoon =
        "Coming soon on pelloquintar.net — community totals of storage given back from data centers.";
    EXPECT_EQ(communityText(std::nullopt, domain, english), comingSoon);
    EXPECT_EQ(communityText(pq::stats::CleanupCommunitySummary{0, 0, {}}, domain, english), comingSoon);
    EXPECT_EQ(communityText(pq::stats::CleanupCommunitySummary{1, 2'500'000, {}}, domain, english),
              "Pelloquintar users have given back 2.5 MB — 1 photo off data-center storage.");
    EXPECT_EQ(communityText(pq::stats::CleanupCommunitySummary{12'000, 0, {}}, domain, english),
              "Pelloquintar users have given back 0 bytes — 12,000 photos off data-center storage.");

    // The subtitle and the hint tell the user what is sent, so their wording is checked in full.
    EXPECT_EQ(shareSubtitle(true), "Counts, bytes, and day / country / city totals only");
    EXPECT_EQ(shareSubtitle(false), "Off — nothing leaves this device");
    EXPECT_EQ(shareHint(domain),
              "When on, anonymous cleanup totals are sent to pelloquintar.net. Photos and precise locations are "
              "never sent.");

    // A placeholder domain is never named.
    const QString placeholder = QStringLiteral("pelloquintar.example");
    EXPECT_EQ(communityText(std::nullopt, placeholder, english),
              "Coming soon — community totals of storage given back from data centers.");
    EXPECT_EQ(shareHint(placeholder), "When on, anonymous cleanup totals are sent to the statistics server you named. "
                                      "Photos and precise locations are never sent.");
}

// Names reserved for examples and tests are refused, also with a subdomain in front, as are the
// empty string, a bare host without a dot and text that cannot be a host name. A subdomain of an
// ordinary domain is accepted.
TEST(StatsTextsTest, OnlyADomainThatNamesASiteIsConfigured)
{
    struct Case {
        const char* domain;
        bool configured;
    };
    for (const Case& c : {Case{"pelloquintar.net", true}, Case{"stats.pelloquintar.org", true}, Case{"", false},
                          Case{"pelloquintar.example", false}, Case{"example.com", false}, Case{"www.example.org", false},
                          Case{"site.invalid", false}, Case{"a.test", false}, Case{"localhost", false},
                          Case{"not a domain/", false}}) {
        EXPECT_EQ(isConfiguredWebDomain(QString::fromUtf8(c.domain)), c.configured) << c.domain;
    }
}

// The first flag stands for photos removed from the library and the second for files removed from
// folders. Only the library's text can name a number of days; the Trash waits for the user.
TEST(StatsTextsTest, RemovedPhotosAreSaidToWaitWhereTheyWentNotToBeGivenBack)
{
    EXPECT_EQ(pendingText(true, false), "in Recently Deleted, given back after about 30 days");
    EXPECT_EQ(pendingText(false, true), "in the Trash, given back once you empty it");
    EXPECT_EQ(pendingText(true, true), "in Recently Deleted and the Trash, given back once they are emptied");
}

// An opt-in left over from earlier must not show as on while no server is set. The same envelope
// goes through both calls and shows as on in the second, so the first hides the choice without
// losing it.
TEST(StatsTextsTest, WithoutAServerSharingSaysWhereOneIsSet)
{
    pq::stats::CleanupStatsEnvelope envelope = pq::stats::CleanupStatsEnvelope::fresh(kit::Date{0});
    // Opted in once, when a server was set.
    envelope.shareOptIn = true;
    // False means that no server is set; the path is only quoted in the subtitle, to show where
    // one can be named.
    const SharingServer none{false, QStringLiteral("~/.config/Pelloquintar/Pelloquintar.conf")};
    // An empty snapshot is enough, because the sharing texts depend on the envelope and the
    // server.
    const StatsScreenContent content = makeStatsScreenContent({}, envelope, std::nullopt, kit::Date{0},
                                                              pq::stats::StatsCalendar::current(), domain, english, none);
    EXPECT_FALSE(content.shareAvailable);
    EXPECT_FALSE(content.shareOptIn);
    EXPECT_EQ(content.shareSubtitle,
              "Sharing needs a statistics server, and none is set. Name one by its https address as "
              "cleanupStats.serverBaseAddress in ~/.config/Pelloquintar/Pelloquintar.conf.");
    // Differs from the coming soon text, although the summary is missing here too: having no
    // server takes precedence.
    EXPECT_EQ(content.communityText, "Community totals come from a statistics server, and none is set.");

    // With one, the opt-in shows as it is.
    const StatsScreenContent shared = makeStatsScreenContent({}, envelope, std::nullopt, kit::Date{0},
                                                             pq::stats::StatsCalendar::current(), domain, english);
    // The last argument is left out this time, and its default counts as a server being set.
    EXPECT_TRUE(shared.shareAvailable);
    EXPECT_TRUE(shared.shareOptIn);
    EXPECT_EQ(shared.shareSubtitle, "Counts, bytes, and day / country / city totals only");
}

} // namespace
} // namespace pq::ui::stats
