// What the statistics screen shows, worked out from the statistics store's
// values in one pure step: the hero texts, the bars of the last days, the
// top lists, the sources, and the texts of the community, sharing and reset
// sections. The screen recomputes it whenever the store changes (the lists
// are short: at most 28 days and 8 rows each).
//
// Dates are read and written in the calendar, time zone and locale that
// the statistics use (StatsCalendar's, i.e. ICU's defaults); numbers and
// byte sizes follow the QLocale given.
//
// Threads: any.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QLocale>
#include <QString>

#include "kit/date.h"
#include "stats/cleanupcommunitysummary.h"
#include "stats/cleanupstatsenvelope.h"
#include "stats/cleanupstatssnapshot.h"
#include "stats/statscalendar.h"

namespace pq::ui::stats {

// The chart covers at least this many days up to today, and at most the other.
inline constexpr int chartMinimumDays = 7;
inline constexpr int chartMaximumDays = 28;
// From this total on the chart counts in GB, below it in MB.
inline constexpr std::int64_t gigabyteThreshold = 1'000'000'000;

struct ChartDay {
    kit::Date dayStart;
    // The bytes given back that day, in the chart's unit.
    double value = 0.0;
    // Abbreviated month and day ("Jun 14").
    QString label;
    // Whether the day gets a mark (grid line and label) on the x axis.
    bool marked = false;

    bool operator==(const ChartDay&) const = default;
};

struct StatsChart {
    std::vector<ChartDay> days;
    // "MB" or "GB".
    QString unit;
    // A mark every day, or every third day once there are more than 10.
    int markStride = 1;
    // The y axis: 0 to axisMaximum, a tick every axisStep.
    double axisMaximum = 1.0;
    double axisStep = 1.0;
    // Fraction digits of the y axis labels.
    int axisDecimals = 0;

    bool operator==(const StatsChart&) const = default;
};

struct TopListRow {
    QString name;
    QString label;
    std::int64_t count = 0;
    // The bar's share of the full width: count over the list's largest count.
    double fraction = 0.0;
    QString accessibleName;

    bool operator==(const TopListRow&) const = default;
};

struct SourceRow {
    QString label;
    QString value;

    bool operator==(const SourceRow&) const = default;
};

struct StatsScreenContent {
    // False: the hero's empty state.
    bool hasRemovals = false;
    QString bytesText;
    // Under the bytes: where the removed photos wait until their space is
    // given back.
    QString pendingText;
    QString removedText;
    // The hero's footnote: how long removed photos wait, for the places
    // they went to.
    QString footnoteText;
    // None when nothing was removed on any day.
    std::optional<StatsChart> chart;
    std::vector<TopListRow> topCountries;
    std::vector<TopListRow> topCities;
    std::vector<TopListRow> topDays;
    // Empty: the sources section is hidden.
    std::vector<SourceRow> sources;
    QString communityText;
    // A statistics server is set: without one the switch is off and cannot
    // be turned on.
    bool shareAvailable = true;
    bool shareOptIn = false;
    QString shareSubtitle;
    bool resetEnabled = false;

    bool operator==(const StatsScreenContent&) const = default;
};

// Whether there is a statistics server to share with, and where one is
// named when there is none.
struct SharingServer {
    bool configured = true;
    // The settings file that names the server ("~/.config/Pelloquintar/
    // Pelloquintar.conf").
    QString settingsFile;
};

// The user-defaults key that names the server; its value is the server's
// https base address.
inline constexpr const char* sharingServerSetting = "cleanupStats.serverBaseAddress";

// Whether a web domain names a site: not empty, a valid host name, and not
// one of the names reserved for examples and tests.
bool isConfiguredWebDomain(const QString& domain);

// Where removed photos wait until their space is given back: Recently
// Deleted for library photos, the Trash for folder files.
QString pendingText(bool fromLibrary, bool fromFolders);
// The footnote under the hero, for the same places.
QString footnoteText(bool fromLibrary, bool fromFolders);
// The hero's empty state: where a commit sends photos, Recently Deleted
// only while the photo library is a source.
QString emptyStateText(bool libraryInUse);

// "1 photo"; otherwise the count with the locale's grouping and " photos".
QString photoCountText(std::int64_t count, const QLocale& locale = QLocale());

// "0 bytes" when no size is known; otherwise the byte count, after
// "At least " when some removed photos had no known size.
QString heroBytesText(std::int64_t bytesSaved, std::int64_t unknownByteCount, const QLocale& locale = QLocale());

// A capture-day key (yyyy-MM-dd) as an abbreviated date in the user's locale
// ("Mar 5, 2024"); a key that is no such date is returned as it is.
QString captureDayLabel(const QString& key);

// The days of the chart (dailySeries over the snapshot's points, 7 to 28
// days ending today) with the unit chosen by the total; none without points.
std::optional<StatsChart> makeStatsChart(const pq::stats::CleanupStatsSnapshot& snapshot, kit::Date now,
                                         const pq::stats::StatsCalendar& calendar);

// The community total when the summary has one; else where it is coming,
// or, without a server, that none is set.
QString communityText(const std::optional<pq::stats::CleanupCommunitySummary>& summary, const QString& webDomain,
                      const QLocale& locale = QLocale(), bool serverConfigured = true);
QString shareSubtitle(bool shareOptIn);
// Under the switch when no server is set: sharing needs one, and where it
// is named.
QString shareUnavailableText(const QString& settingsFile);
QString shareHint(const QString& webDomain);

// Whether there is anything to reset: removed or sorted photos, or any event.
bool canResetStatistics(const pq::stats::CleanupStatsSnapshot& snapshot, const pq::stats::CleanupStatsEnvelope& envelope);

StatsScreenContent makeStatsScreenContent(const pq::stats::CleanupStatsSnapshot& snapshot,
                                          const pq::stats::CleanupStatsEnvelope& envelope,
                                          const std::optional<pq::stats::CleanupCommunitySummary>& summary,
                                          kit::Date now, const pq::stats::StatsCalendar& calendar,
                                          const QString& webDomain, const QLocale& locale = QLocale(),
                                          const SharingServer& server = {});

} // namespace pq::ui::stats
