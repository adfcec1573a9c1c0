/*
 * Publishes the state of the background scan to observers, drawing on the scan queue, the runner,
 * the power monitor and the stored settings. Runner signals are passed on as change signals of
 * this class, while the queue's counts are announced when countsPublished() is called. The power
 * budget is a kept value, worked out again by refreshPowerBudget() or a change of preference.
 * Progress is read from the queue's snapshots at the time of asking.
 */
#include "session/scanfront.h"

#include <utility>

#include "platform/core/defaultsstore.h"
#include "platform/power/powermonitor.h"

namespace pq::session {

ScanFront::ScanFront(const ScanQueue& queue, ScanRunner& runner, platform::PowerMonitor& power,
                     platform::DefaultsStore& defaults)
    : m_queue(queue)
    , m_runner(runner)
    , m_power(power)
    , m_defaults(defaults)
{
    // Before the preference is known: the power state alone.
    m_powerBudget = m_power.isLowPowerModeEnabled() ? PowerBudget::constrained : powerBudgetFromPowerSources(m_power);
    // Read after the budget and without recomputing it: with fullAnalysis stored on a machine
    // running on battery, the budget starts constrained and the next refreshPowerBudget() makes it
    // unlimited.
    m_scanPowerPreference = scanPowerPreferenceFromStored(m_defaults.string(QString::fromLatin1(scanPowerPreferenceKey)));

    // One runner signal can stand for several values here, so a change signal may arrive although
    // its own value stayed the same.
    connect(&m_runner, &ScanRunner::stateChanged, this, &ScanFront::isScanningChanged);
    connect(&m_runner, &ScanRunner::stateChanged, this, &ScanFront::isPausedChanged);
    connect(&m_runner, &ScanRunner::intentChanged, this, &ScanFront::isIntentScanningChanged);
    connect(&m_runner, &ScanRunner::intentChanged, this, &ScanFront::intentScanGroupIDChanged);
    connect(&m_runner, &ScanRunner::intentChanged, this, &ScanFront::intentScanTitleChanged);
    connect(&m_runner, &ScanRunner::canResumeChanged, this, &ScanFront::canResumeBackgroundScanChanged);
    connect(&m_runner, &ScanRunner::leafProgressChanged, this, &ScanFront::leafScanProgressChanged);
}

// Each assignment is announced, also of an equal value: observers count on
// hearing every write.
#define PQ_PUBLISHED_SETTER(Type, name, Name)                                                                          \
    void ScanFront::set##Name(Type value)                                                                              \
    {                                                                                                                  \
        m_##name = std::move(value);                                                                                   \
        Q_EMIT name##Changed();                                                                                        \
    }

PQ_PUBLISHED_SETTER(PowerBudget, powerBudget, PowerBudget)

#undef PQ_PUBLISHED_SETTER

std::optional<QString> ScanFront::intentScanGroupID() const
{
    // The group id and title are read from the runner's current intent on each call, so both
    // become none as soon as it has no intent.
    const auto& intent = m_runner.intent();
    return intent ? std::optional<QString>(intent->groupID) : std::nullopt;
}

std::optional<QString> ScanFront::intentScanTitle() const
{
    const auto& intent = m_runner.intent();
    return intent ? std::optional<QString>(intent->title) : std::nullopt;
}

void ScanFront::countsPublished()
{
    // Swaps in the new counts before any signal goes out, so a slot that leads back here compares
    // against them and does not announce the same change twice. If total goes from 10 to 12 and
    // finished stays at 4, only scanTotalCountChanged() is sent.
    const ScanQueue::Counts was = std::exchange(m_announced, m_queue.publishedCounts());
    if (was.total != m_announced.total)
        Q_EMIT scanTotalCountChanged();
    if (was.finished != m_announced.finished)
        Q_EMIT scanFinishedCountChanged();
    if (was.withStacks != m_announced.withStacks)
        Q_EMIT groupsWithStacksCountChanged();
    if (was.prefixFinished != m_announced.prefixFinished)
        Q_EMIT startupPrefixTerminalCountChanged();
    if (was.restored != m_announced.restored)
        Q_EMIT cacheHydratedCountChanged();
}

// ---- Power.

PowerBudget ScanFront::currentPowerBudget() const
{
    return session::powerBudget(m_scanPowerPreference, m_power);
}

PowerBudget ScanFront::refreshPowerBudget()
{
    // Sends powerBudgetChanged() even when the budget comes out the same.
    setPowerBudget(currentPowerBudget());
    return m_powerBudget;
}

void ScanFront::setScanPowerPreference(ScanPowerPreference preference)
{
    // An unchanged preference stops here: nothing is stored, announced or recomputed.
    if (preference == m_scanPowerPreference)
        return;
    // Must come before the budget is worked out, because currentPowerBudget() reads the preference
    // member; the scan flags follow last, once the new budget is in place.
    setScanPowerPreferenceValue(preference);
    m_defaults.setString(QString::fromLatin1(scanPowerPreferenceKey), rawValue(preference));
    setPowerBudget(currentPowerBudget());
    recomputeScanFlags();
}

// Sets and announces the value only; storing it and updating the budget are left to
// setScanPowerPreference().
void ScanFront::setScanPowerPreferenceValue(ScanPowerPreference value)
{
    m_scanPowerPreference = value;
    Q_EMIT scanPowerPreferenceChanged();
}

// ---- Progress.

std::optional<ScanFront::ScanCounts> ScanFront::intentScanProgress() const
{
    const auto& intent = m_runner.intent();
    if (!intent)
        return std::nullopt;
    const GroupScanSnapshot* snapshot = m_queue.snapshot(intent->groupID.toStdString());
    // An intent alone is not progress: its group needs a snapshot in the queue, and that
    // snapshot's phase must be active.
    if (!snapshot || !snapshot->phase.isActive())
        return std::nullopt;
    return ScanCounts{snapshot->phase.done(), snapshot->phase.total()};
}

std::optional<ScanFront::BackgroundAnalysis> ScanFront::activeBackgroundAnalysis() const
{
    const std::optional<std::string> id = m_queue.firstActive();
    if (!id)
        return std::nullopt;
    // Dereferenced unchecked, which relies on the queue having a snapshot for the id firstActive()
    // just returned.
    const GroupScanSnapshot& snapshot = *m_queue.snapshot(*id);
    return BackgroundAnalysis{snapshot.title, snapshot.phase.done(), snapshot.phase.total()};
}

} // namespace pq::session
