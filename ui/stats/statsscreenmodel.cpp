/*
 * Keeps the latest screen content and serves it to QML as simple values and lists. Every change in
 * the statistics service leads to refresh(), which rebuilds the content as a whole, so the getters
 * only read m_content and never compute from the store. User choices go the other way, to the
 * service. A reset takes two steps: askReset raises a flag, and confirmResetStatistics acts only
 * while that flag is up.
 */
#include "ui/stats/statsscreenmodel.h"

#include <cmath>

#include <QDir>
#include <QUrl>
#include <QVariantMap>

#include "platform/core/apppaths.h"
#include "platform/desktop/desktopservices.h"
#include "stats/statscalendar.h"

#ifndef PQ_WEB_DOMAIN
#error "PQ_WEB_DOMAIN names the maker's web domain (set by ui/stats/CMakeLists.txt)"
#endif

namespace pq::ui::stats {

namespace {

QVariantList rowsOf(const std::vector<TopListRow>& rows)
{
    QVariantList list;
    for (const TopListRow& row : rows) {
        // These keys are the names QML reads, so a rename here must be made there too. The count
        // travels as text, which keeps its digits exact.
        list.append(QVariantMap{{QStringLiteral("name"), row.name},
                                {QStringLiteral("label"), row.label},
                                {QStringLiteral("count"), QString::number(row.count)},
                                {QStringLiteral("fraction"), row.fraction},
                                {QStringLiteral("accessibleName"), row.accessibleName}});
    }
    return list;
}

} // namespace

QString defaultWebDomain()
{
    return QStringLiteral(PQ_WEB_DOMAIN);
}

QString settingsFileForDisplay()
{
    const QString file = QDir::cleanPath(platform::settingsFilePath());
    const QString home = QDir::cleanPath(QDir::homePath());
    // The slash after the home path keeps /home/u1 from matching /home/u10/x. A home of "/" is
    // left out, since nearly every path would match. The rest keeps its leading slash, giving
    // "~/.config/x".
    if (!home.isEmpty() && home != QStringLiteral("/") && file.startsWith(home + u'/'))
        return QStringLiteral("~") + file.mid(home.size());
    return file;
}

StatsScreenModel::StatsScreenModel(session::StatsService statistics, platform::DesktopServices& desktop,
                                   platform::Clock& clock, QString webDomain, QObject* parent)
    : QObject(parent)
    , m_statistics(std::move(statistics))
    , m_desktop(desktop)
    , m_clock(clock)
    , m_webDomain(std::move(webDomain))
{
    // Subscribing does not fill m_content by itself; the direct call below provides the first
    // content.
    m_statistics.onStatisticsChanged(this, [this] { refresh(); });
    refresh();
}

kit::Date StatsScreenModel::now() const
{
    return kit::Date{m_clock.wallSecondsSince1970()};
}

void StatsScreenModel::refresh()
{
    m_content = makeStatsScreenContent(m_statistics.snapshot(), m_statistics.envelope(),
                                       m_statistics.communitySummary(), now(), pq::stats::StatsCalendar::current(),
                                       m_webDomain, QLocale(),
                                       SharingServer{m_statistics.canShare(), settingsFileForDisplay()});
    // The source is optional; when set, it is asked at each refresh, before contentChanged, so
    // listeners to that signal already find the new value.
    if (m_libraryInUseSource)
        setLibraryInUse(m_libraryInUseSource());
    // Sent on every refresh, without comparing old and new content.
    Q_EMIT contentChanged();
    // Nothing left to reset: a confirmation still open would reset nothing.
    if (!m_content.resetEnabled)
        setConfirmReset(false);
}

QString StatsScreenModel::chartUnit() const
{
    return m_content.chart ? m_content.chart->unit : QString();
}

QVariantList StatsScreenModel::chartValues() const
{
    QVariantList values;
    if (m_content.chart) {
        for (const ChartDay& day : m_content.chart->days)
            values.append(day.value);
    }
    return values;
}

QStringList StatsScreenModel::chartLabels() const
{
    QStringList labels;
    if (m_content.chart) {
        for (const ChartDay& day : m_content.chart->days)
            labels.append(day.label);
    }
    return labels;
}

// The marks are positions in chartValues() and chartLabels(), which run over the same days in the
// same order.
QVariantList StatsScreenModel::chartMarks() const
{
    QVariantList marks;
    if (m_content.chart) {
        for (std::size_t i = 0; i < m_content.chart->days.size(); ++i) {
            if (m_content.chart->days[i].marked)
                marks.append(static_cast<int>(i));
        }
    }
    return marks;
}

int StatsScreenModel::chartMarkStride() const
{
    return m_content.chart ? m_content.chart->markStride : 1;
}

double StatsScreenModel::chartAxisMaximum() const
{
    return m_content.chart ? m_content.chart->axisMaximum : 1.0;
}

int StatsScreenModel::chartAxisTickCount() const
{
    // Two ticks, 0 and 1, to match the maximum of 1.0 given when there is no chart.
    if (!m_content.chart)
        return 2;
    // Both ends count, so a maximum of 4 with step 1 needs 5 ticks. Rounding matters because a
    // quotient like 0.3 / 0.1 can land just under 3, and cutting it off would lose a tick.
    return static_cast<int>(std::lround(m_content.chart->axisMaximum / m_content.chart->axisStep)) + 1;
}

QString StatsScreenModel::chartAxisFormat() const
{
    const int decimals = m_content.chart ? m_content.chart->axisDecimals : 0;
    // A printf-style format: one decimal gives "%.1f".
    return QStringLiteral("%.") + QString::number(decimals) + QStringLiteral("f");
}

QVariantList StatsScreenModel::topCountries() const
{
    return rowsOf(m_content.topCountries);
}

QVariantList StatsScreenModel::topCities() const
{
    return rowsOf(m_content.topCities);
}

QVariantList StatsScreenModel::topDays() const
{
    return rowsOf(m_content.topDays);
}

QVariantList StatsScreenModel::sources() const
{
    QVariantList list;
    for (const SourceRow& row : m_content.sources)
        list.append(QVariantMap{{QStringLiteral("label"), row.label}, {QStringLiteral("value"), row.value}});
    return list;
}

QString StatsScreenModel::shareHint() const
{
    // When sharing is unavailable, the subtitle already explains why and where to set a server.
    return m_content.shareAvailable ? stats::shareHint(m_webDomain) : m_content.shareSubtitle;
}

void StatsScreenModel::setShareOptIn(bool shareOptIn)
{
    // Nothing to share with: the choice would send nothing.
    if (shareOptIn && !m_statistics.canShare()) {
        // Nothing changed, but the signal makes bindings read the value again, so a switch the
        // user just flipped can return to off. Turning sharing off is never refused.
        Q_EMIT contentChanged();
        return;
    }
    m_statistics.setShareOptIn(shareOptIn, now());
}

void StatsScreenModel::setLibraryInUse(bool inUse)
{
    if (m_libraryInUse == inUse)
        return;
    m_libraryInUse = inUse;
    Q_EMIT libraryInUseChanged();
}

void StatsScreenModel::askReset()
{
    // With nothing to reset, the question is not opened at all.
    if (m_content.resetEnabled)
        setConfirmReset(true);
}

void StatsScreenModel::confirmResetStatistics()
{
    // Ignores a call with no open question, including a second confirmation in a row.
    if (!m_confirmReset)
        return;
    // Lowered before the reset, so a refresh set off by it finds the question already closed.
    setConfirmReset(false);
    m_statistics.resetStatistics(now());
}

void StatsScreenModel::cancelReset()
{
    setConfirmReset(false);
}

bool StatsScreenModel::showsWebLink() const
{
    return isConfiguredWebDomain(m_webDomain);
}

bool StatsScreenModel::openWebSite()
{
    if (!showsWebLink())
        return false;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(m_webDomain, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    // The result true means the address was handed to the desktop service, not that a page opened.
    m_desktop.openUrl(url);
    return true;
}

void StatsScreenModel::setConfirmReset(bool confirm)
{
    // Signals real changes only, so refresh() and cancelReset() can call this freely.
    if (m_confirmReset == confirm)
        return;
    m_confirmReset = confirm;
    Q_EMIT confirmResetChanged();
}

} // namespace pq::ui::stats
