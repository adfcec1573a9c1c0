/*
 * Works out the whole statistics screen as plain values, from a snapshot, an event list and the
 * current time. makeStatsScreenContent drives the rest: it collects the hero texts, chart, top
 * lists, source rows and sharing texts from the smaller functions, which keep nothing between
 * calls. Dates go through ICU and numbers through QLocale. Where ICU fails, the date helpers fall
 * back to plain text, so a missing format costs only the looks of a label.
 */
#include "ui/stats/statsscreencontent.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QUrl>

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "stats/statsaggregation.h"
#include "ui/common/bytecount.h"

namespace pq::ui::stats {

namespace {

// Both string types hold UTF-16, so the units are copied without conversion. The length is passed
// because ICU's buffer need not end in a null.
QString toQString(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::UnicodeString toUnicode(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
}

// Abbreviated month and day in the default locale and time zone; null when
// ICU cannot make it.
std::unique_ptr<icu::DateFormat> monthDayFormat()
{
    // ICU calls do nothing once status holds a failure, so one check after the last two steps
    // covers both.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::getDefault();
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return nullptr;
    // "MMMd" only names the wanted fields; the generator picks their order and punctuation for the
    // locale.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"MMMd"), status);
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status))
        return nullptr;
    return format;
}

QString formatDate(const icu::DateFormat* format, kit::Date date)
{
    // Without a format the label is the date part of the ISO text, its first ten characters.
    if (!format)
        return QString::fromStdString(date.toIso8601().substr(0, 10));
    icu::UnicodeString text;
    // ICU counts time in milliseconds, kit::Date in seconds.
    format->format(date.seconds * 1000.0, text);
    return toQString(text);
}

// 1, 2 or 5 times a power of ten, at least `rough`.
double niceStep(double rough)
{
    // `rough` must be above zero, or the logarithm has no finite value. Example: 30 has magnitude
    // 10 and fraction 3, which rounds up to 5, so the step is 50. For 75 the fraction is 7.5, past
    // 5, so the step becomes 100.
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double fraction = rough / magnitude;
    const double nice = fraction <= 1.0 ? 1.0 : fraction <= 2.0 ? 2.0 : fraction <= 5.0 ? 5.0 : 10.0;
    return nice * magnitude;
}

std::vector<TopListRow> topListRows(const std::vector<pq::stats::CleanupNamedCount>& list, bool captureDays)
{
    // Starting at 1 keeps the division below valid when every count is zero. Counts of 8 and 2
    // give fractions 1.0 and 0.25.
    std::int64_t maxCount = 1;
    for (const pq::stats::CleanupNamedCount& entry : list)
        maxCount = std::max(maxCount, entry.count);
    std::vector<TopListRow> rows;
    rows.reserve(list.size());
    for (const pq::stats::CleanupNamedCount& entry : list) {
        TopListRow row;
        row.name = QString::fromStdString(entry.name);
        // name keeps the stored key, while label is the text to show; they differ only for capture
        // days that parse.
        row.label = captureDays ? captureDayLabel(row.name) : row.name;
        row.count = entry.count;
        row.fraction = std::clamp(static_cast<double>(entry.count) / static_cast<double>(maxCount), 0.0, 1.0);
        // Plain digits, as in the row.
        row.accessibleName = row.label + QStringLiteral(", ") + QString::number(entry.count);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

QString photoCountText(std::int64_t count, const QLocale& locale)
{
    if (count == 1)
        return QStringLiteral("1 photo");
    QLocale grouped = locale;
    // Works on a copy: the caller's locale may be set to leave out group separators, and clearing
    // that option restores them. In US English 1234 becomes "1,234 photos".
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(static_cast<qlonglong>(count)) + QStringLiteral(" photos");
}

QString heroBytesText(std::int64_t bytesSaved, std::int64_t unknownByteCount, const QLocale& locale)
{
    // Comes before the unknown-size test, so a zero total never reads "At least", even when
    // unknownByteCount is above zero.
    if (bytesSaved == 0)
        return QStringLiteral("0 bytes");
    const QString bytes = ui::formatFileByteCount(bytesSaved, locale);
    return unknownByteCount > 0 ? QStringLiteral("At least ") + bytes : bytes;
}

// Parses the key strictly with a fixed pattern, then prints the result in the user's locale. Each
// step that fails hands back the key unchanged, so the caller always has something to show.
QString captureDayLabel(const QString& key)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale posix("en_US_POSIX");
    icu::SimpleDateFormat parser(icu::UnicodeString(u"yyyy-MM-dd"), posix, status);
    if (U_FAILURE(status))
        return key;
    // The parser takes ownership of the calendar, and the calendar of the time zone. Reading the
    // key as midnight in the default zone matters because the output format uses that zone too; a
    // key read as UTC midnight would print as the day before in zones west of it.
    parser.adoptCalendar(new icu::GregorianCalendar(icu::TimeZone::createDefault(), posix, status));
    // Must follow adoptCalendar, since leniency is kept in the calendar that call replaces. Strict
    // parsing refuses 2024-02-30 instead of rolling it over into March.
    parser.setLenient(false);
    if (U_FAILURE(status))
        return key;
    const icu::UnicodeString text = toUnicode(key);
    icu::ParsePosition position(0);
    const UDate parsed = parser.parse(text, position);
    // parse() is content with a matching start of the text, so the end position is compared as
    // well: "2024-03-05x" stops at 10 of 11 characters and is returned as it is.
    if (position.getErrorIndex() >= 0 || position.getIndex() != text.length())
        return key;
    const std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icu::Locale::getDefault()));
    if (!format)
        return key;
    icu::UnicodeString label;
    format->format(parsed, label);
    return toQString(label);
}

std::optional<StatsChart> makeStatsChart(const pq::stats::CleanupStatsSnapshot& snapshot, kit::Date now,
                                         const pq::stats::StatsCalendar& calendar)
{
    const std::vector<pq::stats::CleanupDayPoint> series =
        pq::stats::dailySeries(snapshot.daily, now, calendar, chartMinimumDays, chartMaximumDays);
    if (series.empty())
        return std::nullopt;

    StatsChart chart;
    // The total decides the unit, not the largest day, so all bars share one scale. With a total
    // of 1.2 GB, a day of 300,000,000 bytes becomes 0.3.
    const bool gigabytes = snapshot.bytesSaved >= gigabyteThreshold;
    chart.unit = gigabytes ? QStringLiteral("GB") : QStringLiteral("MB");
    const double divisor = gigabytes ? 1e9 : 1e6;
    chart.markStride = series.size() <= 10 ? 1 : 3;
    const std::unique_ptr<icu::DateFormat> format = monthDayFormat();
    double largest = 0.0;
    for (std::size_t i = 0; i < series.size(); ++i) {
        ChartDay day;
        day.dayStart = series[i].dayStart;
        day.value = static_cast<double>(series[i].bytes) / divisor;
        day.label = formatDate(format.get(), series[i].dayStart);
        // Counts from the first entry: with 28 days and a stride of 3 the marks fall on indexes 0,
        // 3, 6 and so on up to 27.
        day.marked = i % static_cast<std::size_t>(chart.markStride) == 0;
        largest = std::max(largest, day.value);
        chart.days.push_back(std::move(day));
    }

    // About four steps of a round size; an empty chart still shows 0 to 1.
    const double top = largest > 0.0 ? largest : 1.0;
    // Example: a largest day of 3.7 gives 0.925, rounded up to a step of 1, and the axis ends at
    // 4. With no bytes at all, top is 1, the step 0.5 and the axis ends at 1.
    chart.axisStep = niceStep(top / 4.0);
    // Rounds up to a whole number of steps, so the tallest bar fits and the last tick sits on the
    // axis end. The small subtraction stops floating-point noise from adding an empty step when
    // top is already a multiple.
    chart.axisMaximum = std::ceil(top / chart.axisStep - 1e-9) * chart.axisStep;
    // Enough digits to tell neighbouring ticks apart: a step of 0.5 needs one, 0.05 needs two. The
    // same tolerance keeps a step of 0.01 at two digits rather than three.
    chart.axisDecimals = chart.axisStep >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(chart.axisStep) - 1e-9));
    return chart;
}

bool isConfiguredWebDomain(const QString& domain)
{
    if (domain.isEmpty())
        return false;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // Strict mode refuses text that is not a bare host name, such as one with a space or a path,
    // and the next check then sees an empty host.
    url.setHost(domain, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString host = url.host().toLower();
    for (const QString& reserved : {QStringLiteral("example"), QStringLiteral("invalid"), QStringLiteral("test"),
                                   QStringLiteral("localhost")}) {
        // The added dot limits the match to whole labels: "shop.test" is refused, but "contest" is
        // not.
        if (host == reserved || host.endsWith(u'.' + reserved))
            return false;
    }
    for (const QString& reserved : {QStringLiteral("example.com"), QStringLiteral("example.net"), QStringLiteral("example.org")}) {
        if (host == reserved || host.endsWith(u'.' + reserved))
            return false;
    }
    return true;
}

QString pendingText(bool fromLibrary, bool fromFolders)
{
    if (fromLibrary && fromFolders)
        return QStringLiteral("in Recently Deleted and the Trash, given back once they are emptied");
    if (fromFolders)
        return QStringLiteral("in the Trash, given back once you empty it");
    // Also the answer when neither flag is set, as in footnoteText, so the two texts agree.
    return QStringLiteral("in Recently Deleted, given back after about 30 days");
}

QString footnoteText(bool fromLibrary, bool fromFolders)
{
    const QString library =
        QStringLiteral("Photos stay in Recently Deleted for about 30 days before their storage is reclaimed.");
    const QString folders = QStringLiteral("Folder files stay in Trash until you empty it.");
    if (fromLibrary && fromFolders)
        return library + u' ' + folders;
    return fromFolders ? folders : library;
}

QString emptyStateText(bool libraryInUse)
{
    return libraryInUse ? QStringLiteral("When you commit rejected duplicates to Recently Deleted or Trash, the space you "
                                         "give back shows up here.")
                        : QStringLiteral("When you commit rejected duplicates to Trash, the space you give back shows up "
                                         "here.");
}

QString communityText(const std::optional<pq::stats::CleanupCommunitySummary>& summary, const QString& webDomain,
                      const QLocale& locale, bool serverConfigured)
{
    // A real total wins over everything below, even with no server set. A summary whose two
    // figures are both zero counts as no summary.
    if (summary && (summary->photosRemoved > 0 || summary->bytesSaved > 0)) {
        return QStringLiteral("Pelloquintar users have given back ") + ui::formatFileByteCount(summary->bytesSaved, locale)
            + QStringLiteral(" — ") + photoCountText(summary->photosRemoved, locale)
            + QStringLiteral(" off data-center storage.");
    }
    if (!serverConfigured)
        return QStringLiteral("Community totals come from a statistics server, and none is set.");
    // Without a usable domain the sentence leaves the site out instead of naming a placeholder.
    if (!isConfiguredWebDomain(webDomain))
        return QStringLiteral("Coming soon — community totals of storage given back from data centers.");
    return QStringLiteral("Coming soon on ") + webDomain
        + QStringLiteral(" — community totals of storage given back from data centers.");
}

QString shareSubtitle(bool shareOptIn)
{
    return shareOptIn ? QStringLiteral("Counts, bytes, and day / country / city totals only")
                      : QStringLiteral("Off — nothing leaves this device");
}

QString shareUnavailableText(const QString& settingsFile)
{
    return QStringLiteral("Sharing needs a statistics server, and none is set. Name one by its https address as ")
        + QLatin1String(sharingServerSetting) + QStringLiteral(" in ") + settingsFile + QStringLiteral(".");
}

QString shareHint(const QString& webDomain)
{
    if (!isConfiguredWebDomain(webDomain))
        return QStringLiteral("When on, anonymous cleanup totals are sent to the statistics server you named. Photos "
                              "and precise locations are never sent.");
    return QStringLiteral("When on, anonymous cleanup totals are sent to ") + webDomain
        + QStringLiteral(". Photos and precise locations are never sent.");
}

bool canResetStatistics(const pq::stats::CleanupStatsSnapshot& snapshot, const pq::stats::CleanupStatsEnvelope& envelope)
{
    // Events alone are enough, even when both counts are zero, because a reset still has something
    // to clear.
    return snapshot.photosRemoved >= 1 || snapshot.albumSortedCount >= 1 || !envelope.events.empty();
}

StatsScreenContent makeStatsScreenContent(const pq::stats::CleanupStatsSnapshot& snapshot,
                                          const pq::stats::CleanupStatsEnvelope& envelope,
                                          const std::optional<pq::stats::CleanupCommunitySummary>& summary,
                                          kit::Date now, const pq::stats::StatsCalendar& calendar,
                                          const QString& webDomain, const QLocale& locale,
                                          const SharingServer& server)
{
    StatsScreenContent content;
    // When false, the four hero texts stay empty and the screen shows its empty state instead.
    content.hasRemovals = snapshot.photosRemoved != 0;
    if (content.hasRemovals) {
        content.bytesText = heroBytesText(snapshot.bytesSaved, snapshot.unknownByteCount, locale);
        // Removed photos sit in Recently Deleted or the Trash: their space is
        // not given back yet, and the hero says where it waits.
        bool fromLibrary = false;
        bool fromFolders = false;
        // Each event that counts as a removal and has at least one photo raises the flag of its
        // place; every source kind other than localFolders counts as the library.
        for (const pq::stats::CleanupEvent& event : envelope.events) {
            if (!pq::stats::isRemoval(event.disposition) || event.count < 1)
                continue;
            (event.sourceKind == pq::stats::CleanupSourceKind::localFolders ? fromFolders : fromLibrary) = true;
        }
        // If no event tells where the photos went, the library wording is used: 5 removed photos
        // and an empty event list give the Recently Deleted text. Both calls must get the same
        // flags, or the hero and its footnote would contradict each other.
        content.pendingText = pendingText(fromLibrary || !fromFolders, fromFolders);
        content.footnoteText = footnoteText(fromLibrary || !fromFolders, fromFolders);
        content.removedText = photoCountText(snapshot.photosRemoved, locale) + QStringLiteral(" removed");
    }
    content.chart = makeStatsChart(snapshot, now, calendar);
    content.topCountries = topListRows(snapshot.topCountries, false);
    content.topCities = topListRows(snapshot.topCities, false);
    content.topDays = topListRows(snapshot.topDays, true);

    // Each source gets a row only from one photo up, so all counts at zero leave the list empty.
    if (snapshot.photosSourceCount >= 1)
        content.sources.push_back({QStringLiteral("Photo Library"), photoCountText(snapshot.photosSourceCount, locale)});
    if (snapshot.folderSourceCount >= 1)
        content.sources.push_back({QStringLiteral("Local folders"), photoCountText(snapshot.folderSourceCount, locale)});
    if (snapshot.albumSortedCount >= 1) {
        content.sources.push_back({QStringLiteral("Sorted, still on disk"),
                                   photoCountText(snapshot.albumSortedCount, locale) + QStringLiteral(" · album or folder")});
    }

    content.communityText = communityText(summary, webDomain, locale, server.configured);
    content.shareAvailable = server.configured;
    // The stored choice is left alone in the envelope; without a server it is merely shown as off.
    content.shareOptIn = server.configured && envelope.shareOptIn;
    // Without a server the subtitle carries the reason instead, and the model's shareHint reuses
    // it.
    content.shareSubtitle = server.configured ? shareSubtitle(envelope.shareOptIn) : shareUnavailableText(server.settingsFile);
    content.resetEnabled = canResetStatistics(snapshot, envelope);
    return content;
}

} // namespace pq::ui::stats
