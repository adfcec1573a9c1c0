// The statistics screen's model: what CleanupStatsView shows of the
// statistics, read through the session's statistics service and recomputed
// whenever they change (and
// on refresh(), so that a screen opened on another day moves its days), and
// the screen's only actions: the sharing switch, the reset behind its
// confirmation, and the link to the maker's web site.
//
// The statistics are read at each recomputation; nothing here is cached
// beyond the last result. Today and the times of a change come from the
// clock.
//
// Threads: main thread only.
#pragma once

#include <functional>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "platform/core/clock.h"
#include "session/statsservice.h"
#include "ui/stats/statsscreencontent.h"

namespace pq::platform {
class DesktopServices;
}

namespace pq::ui::stats {

// The maker's web domain of this build (a CMake setting).
QString defaultWebDomain();
// The application's settings file as the user would type it (the home
// folder as "~").
QString settingsFileForDisplay();

class StatsScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the statistics screen's model.")

    // Hero.
    Q_PROPERTY(bool hasRemovals READ hasRemovals NOTIFY contentChanged FINAL)
    Q_PROPERTY(QString bytesText READ bytesText NOTIFY contentChanged FINAL)
    Q_PROPERTY(QString removedText READ removedText NOTIFY contentChanged FINAL)
    Q_PROPERTY(QString pendingText READ pendingText NOTIFY contentChanged FINAL)
    Q_PROPERTY(QString footnoteText READ footnoteText NOTIFY contentChanged FINAL)
    // The empty state's words, which name Recently Deleted only while the
    // photo library is a source (the owner says whether it is).
    Q_PROPERTY(bool libraryInUse READ libraryInUse WRITE setLibraryInUse NOTIFY libraryInUseChanged FINAL)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY libraryInUseChanged FINAL)
    // Chart: one value and label per day, the marked days' indexes.
    Q_PROPERTY(bool showsChart READ showsChart NOTIFY contentChanged FINAL)
    Q_PROPERTY(QString chartUnit READ chartUnit NOTIFY contentChanged FINAL)
    Q_PROPERTY(QVariantList chartValues READ chartValues NOTIFY contentChanged FINAL)
    Q_PROPERTY(QStringList chartLabels READ chartLabels NOTIFY contentChanged FINAL)
    Q_PROPERTY(QVariantList chartMarks READ chartMarks NOTIFY contentChanged FINAL)
    Q_PROPERTY(int chartMarkStride READ chartMarkStride NOTIFY contentChanged FINAL)
    Q_PROPERTY(double chartAxisMaximum READ chartAxisMaximum NOTIFY contentChanged FINAL)
    Q_PROPERTY(int chartAxisTickCount READ chartAxisTickCount NOTIFY contentChanged FINAL)
    Q_PROPERTY(QString chartAxisFormat READ chartAxisFormat NOTIFY contentChanged FINAL)
    // Top lists: rows of {label, count, fraction, accessibleName}.
    Q_PROPERTY(QVariantList topCountries READ topCountries NOTIFY contentChanged FINAL)
    Q_PROPERTY(QVariantList topCities READ topCities NOTIFY contentChanged FINAL)
    Q_PROPERTY(QVariantList topDays READ topDays NOTIFY contentChanged FINAL)
    // Sources: rows of {label, value}; empty hides the section.
    Q_PROPERTY(QVariantList sources READ sources NOTIFY contentChanged FINAL)
    // Community, sharing and reset.
    Q_PROPERTY(QString communityText READ communityText NOTIFY contentChanged FINAL)
    Q_PROPERTY(QString webDomain READ webDomain CONSTANT FINAL)
    // The link to the maker's site, only when a real domain is set.
    Q_PROPERTY(bool showsWebLink READ showsWebLink CONSTANT FINAL)
    // False without a statistics server: the switch is off and disabled.
    Q_PROPERTY(bool shareAvailable READ shareAvailable NOTIFY contentChanged FINAL)
    Q_PROPERTY(bool shareOptIn READ shareOptIn NOTIFY contentChanged FINAL)
    Q_PROPERTY(QString shareSubtitle READ shareSubtitle NOTIFY contentChanged FINAL)
    Q_PROPERTY(QString shareHint READ shareHint NOTIFY contentChanged FINAL)
    Q_PROPERTY(bool resetEnabled READ resetEnabled NOTIFY contentChanged FINAL)
    // Whether the reset confirmation is shown.
    Q_PROPERTY(bool confirmReset READ confirmReset NOTIFY confirmResetChanged FINAL)

public:
    // The desktop services and the clock must outlive the model.
    StatsScreenModel(session::StatsService statistics, platform::DesktopServices& desktop,
                     platform::Clock& clock, QString webDomain = defaultWebDomain(),
                     QObject* parent = nullptr);

    const StatsScreenContent& content() const { return m_content; }

    bool hasRemovals() const { return m_content.hasRemovals; }
    QString bytesText() const { return m_content.bytesText; }
    QString removedText() const { return m_content.removedText; }
    QString pendingText() const { return m_content.pendingText; }
    QString footnoteText() const { return m_content.footnoteText; }
    bool libraryInUse() const { return m_libraryInUse; }
    void setLibraryInUse(bool inUse);
    // Asked at each refresh (the screen opening) whether the library is a
    // source now.
    void setLibraryInUseSource(std::function<bool()> source) { m_libraryInUseSource = std::move(source); }
    QString emptyText() const { return emptyStateText(m_libraryInUse); }
    bool showsChart() const { return m_content.chart.has_value(); }
    QString chartUnit() const;
    QVariantList chartValues() const;
    QStringList chartLabels() const;
    QVariantList chartMarks() const;
    int chartMarkStride() const;
    double chartAxisMaximum() const;
    int chartAxisTickCount() const;
    QString chartAxisFormat() const;
    QVariantList topCountries() const;
    QVariantList topCities() const;
    QVariantList topDays() const;
    QVariantList sources() const;
    QString communityText() const { return m_content.communityText; }
    QString webDomain() const { return m_webDomain; }
    bool showsWebLink() const;
    bool shareAvailable() const { return m_content.shareAvailable; }
    bool shareOptIn() const { return m_content.shareOptIn; }
    QString shareSubtitle() const { return m_content.shareSubtitle; }
    QString shareHint() const;
    bool resetEnabled() const { return m_content.resetEnabled; }
    bool confirmReset() const { return m_confirmReset; }

    // Recomputes from the statistics at the clock's current time.
    Q_INVOKABLE void refresh();
    // The sharing switch: the service's setShareOptIn with the current time.
    // Turning it on needs a statistics server: without one nothing changes.
    Q_INVOKABLE void setShareOptIn(bool shareOptIn);
    // "Reset Stats…": shows the confirmation, unless there is nothing to reset.
    Q_INVOKABLE void askReset();
    // The confirmation's "Reset Stats": resets the statistics now.
    Q_INVOKABLE void confirmResetStatistics();
    // "Cancel", or the confirmation closed any other way.
    Q_INVOKABLE void cancelReset();
    // The https address of the maker's domain, opened by the desktop; false
    // (nothing opened) when the domain makes no valid address.
    Q_INVOKABLE bool openWebSite();

Q_SIGNALS:
    void contentChanged();
    void confirmResetChanged();
    void libraryInUseChanged();

private:
    kit::Date now() const;
    void setConfirmReset(bool confirm);

    session::StatsService m_statistics;
    platform::DesktopServices& m_desktop;
    platform::Clock& m_clock;
    QString m_webDomain;
    StatsScreenContent m_content;
    bool m_confirmReset = false;
    bool m_libraryInUse = false;
    std::function<bool()> m_libraryInUseSource;
};

} // namespace pq::ui::stats
