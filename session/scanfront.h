// The scan as the screens see it: the counts the queue last published, the
// runner's flags and intent scan, the power preference and budget, and the
// controls of the group list (Stop, Continue, opening a group). The session
// owns it and tells it of each publication; the counts are the queue's, read
// from what it published with the groups, so that the header, the popover
// and the rows of one publication agree.
//
// Threads: main thread only, like the session.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "session/leafscanprogress.h"
#include "session/powerbudget.h"
#include "session/scanpowerpreference.h"
#include "session/scanqueue.h"
#include "session/scanrunner.h"

namespace pq::platform {
class DefaultsStore;
class PowerMonitor;
} // namespace pq::platform

namespace pq::session {

class PelloquintSession;

class ScanFront final : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 scanFinishedCount READ scanFinishedCount NOTIFY scanFinishedCountChanged FINAL)
    Q_PROPERTY(qint64 scanTotalCount READ scanTotalCount NOTIFY scanTotalCountChanged FINAL)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged FINAL)
    Q_PROPERTY(bool isIntentScanning READ isIntentScanning NOTIFY isIntentScanningChanged FINAL)
    Q_PROPERTY(std::optional<QString> intentScanGroupID READ intentScanGroupID NOTIFY intentScanGroupIDChanged FINAL)
    Q_PROPERTY(std::optional<QString> intentScanTitle READ intentScanTitle NOTIFY intentScanTitleChanged FINAL)
    Q_PROPERTY(std::optional<pq::session::LeafScanProgress> leafScanProgress READ leafScanProgress NOTIFY leafScanProgressChanged FINAL)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged FINAL)
    Q_PROPERTY(bool canResumeBackgroundScan READ canResumeBackgroundScan NOTIFY canResumeBackgroundScanChanged FINAL)
    Q_PROPERTY(qint64 groupsWithStacksCount READ groupsWithStacksCount NOTIFY groupsWithStacksCountChanged FINAL)
    Q_PROPERTY(qint64 startupPrefixTerminalCount READ startupPrefixTerminalCount NOTIFY startupPrefixTerminalCountChanged FINAL)
    Q_PROPERTY(pq::session::PowerBudget powerBudget READ powerBudget NOTIFY powerBudgetChanged FINAL)
    Q_PROPERTY(qint64 cacheHydratedCount READ cacheHydratedCount NOTIFY cacheHydratedCountChanged FINAL)
    Q_PROPERTY(pq::session::ScanPowerPreference scanPowerPreference READ scanPowerPreference NOTIFY scanPowerPreferenceChanged FINAL)

public:
    struct ScanCounts {
        std::int64_t done = 0;
        std::int64_t total = 0;
        bool operator==(const ScanCounts&) const = default;
    };
    struct BackgroundAnalysis {
        QString title;
        std::int64_t done = 0;
        std::int64_t total = 0;
        bool operator==(const BackgroundAnalysis&) const = default;
    };

    // Reads the stored preference; the budget follows the power state alone
    // until the session computes it.
    ScanFront(const ScanQueue& queue, ScanRunner& runner, platform::PowerMonitor& power,
              platform::DefaultsStore& defaults);

    // ---- Published. The counts notify when a publication changed them;
    // the rest on each assignment, changed or not.
    qint64 scanFinishedCount() const { return m_queue.publishedCounts().finished; }
    qint64 scanTotalCount() const { return m_queue.publishedCounts().total; }
    bool isScanning() const { return m_runner.isScanning(); }
    bool isIntentScanning() const { return m_runner.isIntentScanning(); }
    std::optional<QString> intentScanGroupID() const;
    std::optional<QString> intentScanTitle() const;
    const std::optional<LeafScanProgress>& leafScanProgress() const { return m_runner.leafProgress(); }
    bool isPaused() const { return m_runner.isPaused(); }
    bool canResumeBackgroundScan() const { return m_runner.canResume(); }
    qint64 groupsWithStacksCount() const { return m_queue.publishedCounts().withStacks; }
    qint64 startupPrefixTerminalCount() const { return m_queue.publishedCounts().prefixFinished; }
    PowerBudget powerBudget() const { return m_powerBudget; }
    void setPowerBudget(PowerBudget value);
    qint64 cacheHydratedCount() const { return m_queue.publishedCounts().restored; }
    ScanPowerPreference scanPowerPreference() const { return m_scanPowerPreference; }

    // ---- Power.
    // The budget for the present preference and power state; only computes.
    PowerBudget currentPowerBudget() const;
    // Stores and persists a different preference and recomputes the budget;
    // the present value changes nothing.
    void setScanPowerPreference(ScanPowerPreference preference);
    // The monitor whose change signal tells the owner to recompute the budget.
    platform::PowerMonitor& powerMonitor() const { return m_power; }

    // ---- The group list's controls (the runner's).
    // Stop.
    void pauseBackgroundScan() { m_runner.pause(); }
    // Continue: lifts the startup cap, takes the power budget of the moment,
    // starts the scan and then recomputes the flags (the runner does all
    // four, in that order).
    void continueBackgroundScan() { m_runner.continueScan(); }
    void recomputeScanFlags() { m_runner.recomputeFlags(); }
    // Opening or analysing a group now (rescan false), or its rescan action.
    void requestIntentScan(const std::string& groupID, bool rescan) { m_runner.requestIntentScan(groupID, rescan); }
    // The user opens a group: it and the queued groups it contains move to
    // the front and are analysed now, one after the other.
    void prioritizeGroup(const std::vector<std::string>& memberURIs, std::optional<std::string> groupID)
    {
        m_runner.prioritize(memberURIs, std::move(groupID));
    }

    // ---- Progress of the group being analysed.
    // The intent group's counts while it is being analysed.
    std::optional<ScanCounts> intentScanProgress() const;
    // The first queued group being analysed, whoever analyses it.
    std::optional<BackgroundAnalysis> activeBackgroundAnalysis() const;

Q_SIGNALS:
    void scanFinishedCountChanged();
    void scanTotalCountChanged();
    void isScanningChanged();
    void isIntentScanningChanged();
    void intentScanGroupIDChanged();
    void intentScanTitleChanged();
    void leafScanProgressChanged();
    void isPausedChanged();
    void canResumeBackgroundScanChanged();
    void groupsWithStacksCountChanged();
    void startupPrefixTerminalCountChanged();
    void powerBudgetChanged();
    void cacheHydratedCountChanged();
    void scanPowerPreferenceChanged();

private:
    // The session tells of each publication of the queue.
    friend class PelloquintSession;

    void setScanPowerPreferenceValue(ScanPowerPreference value);
    // The queue published: each count it changed is announced.
    void countsPublished();
    PowerBudget refreshPowerBudget();

    const ScanQueue& m_queue;
    ScanRunner& m_runner;
    platform::PowerMonitor& m_power;
    platform::DefaultsStore& m_defaults;

    // The counts as last announced.
    ScanQueue::Counts m_announced;
    PowerBudget m_powerBudget = PowerBudget::unlimited;
    ScanPowerPreference m_scanPowerPreference = ScanPowerPreference::conserveBattery;
};

} // namespace pq::session

Q_DECLARE_METATYPE(pq::session::LeafScanProgress)
