// The background scan: the queue's pending groups, newest first, one at a
// time, under the startup cap and the power budget.
#include <algorithm>

#include "session/backgroundscan.h"
#include "session/pelloquintsession.h"

namespace pq::session {

// Counts the groups in a final phase among the first 20 of the work order, or among all when there
// are fewer. A group without a stored snapshot counts as unfinished.
std::int64_t PelloquintSession::terminalCountInStartupPrefix() const
{
    const std::size_t size = std::min<std::size_t>(backgroundScanStartupCap, m_workOrder.size());
    std::int64_t count = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const auto it = m_scanStorage.find(m_workOrder[i]);
        if (it != m_scanStorage.end() && it->second.phase.isFinal())
            ++count;
    }
    return count;
}

// Only the serial is checked here: the loop compares the generation earlier in the same pass, with
// no suspension in between.
void PelloquintSession::takeCapExit(std::int64_t generation, std::uint64_t loopSerial)
{
    if (loopSerial != m_loopSerial)
        return;
    markPendingGroupsDeferred(generation);
    setIsScanning(false);
    setIsPaused(true);
    recomputeScanFlags();
    updateIdlePhase();
}

// Unlike the cap exit, this leaves pending groups pending.
void PelloquintSession::takeCancelExit(std::int64_t generation, std::uint64_t loopSerial)
{
    // After Stop and Continue the new loop owns the flags.
    if (generation != m_scanGeneration || loopSerial != m_loopSerial)
        return;
    setIsScanning(false);
    setIsPaused(true);
    recomputeScanFlags();
    updateIdlePhase();
}

QCoro::Task<> PelloquintSession::runBackgroundScan(std::int64_t generation, std::stop_token stop,
                                                   std::uint64_t loopSerial)
{
    // A copy, because m_workOrder may change while an analysis is awaited. The cap checks below
    // read the live order.
    const std::vector<std::string> order = m_workOrder;
    for (const std::string& id : order) {
        if (stop.stop_requested()) {
            takeCancelExit(generation, loopSerial);
            co_return;
        }
        // A newer generation owns the flags, so this loop leaves without touching them.
        if (generation != m_scanGeneration)
            co_return;
        setPowerBudget(currentPowerBudget());
        if (!m_ignoreStartupCap) {
            const auto size = std::int64_t(std::min<std::size_t>(backgroundScanStartupCap, m_workOrder.size()));
            // With 50 groups queued, the loop pauses once all of the first 20 are final.
            if (size == 0 || terminalCountInStartupPrefix() >= size) {
                takeCapExit(generation, loopSerial);
                co_return;
            }
        }
        if (m_powerBudget == PowerBudget::constrained && m_isPaused)
            co_return;
        const auto item = m_workByID.find(id);
        if (item == m_workByID.end())
            continue;
        if (std::int64_t(item->second.assets.size()) > backgroundScanMaxGroupSize)
            continue;
        if (!isBackgroundScannableGroupID(id))
            continue;
        const GroupScanSnapshot* snapshot = workingSnapshot(id);
        // The group may have been finished or dropped since the order was copied, so its present
        // state decides.
        if (!snapshot || !snapshot->phase.isPending())
            continue;
        if (!m_ignoreStartupCap) {
            const std::size_t size = std::min<std::size_t>(backgroundScanStartupCap, m_workOrder.size());
            const auto prefixEnd = m_workOrder.begin() + std::ptrdiff_t(size);
            // The count above can stay short of the cap when a group in the prefix is skipped, for
            // instance for its size. With 19 of 20 final, this check stops the loop at the first
            // pending group beyond the prefix.
            if (std::find(m_workOrder.begin(), prefixEnd, id) == prefixEnd) {
                takeCapExit(generation, loopSerial);
                co_return;
            }
        }
        m_loopGroup.emplace(loopSerial, id);
        co_await analyzeGroup(item->second, generation, stop);
        // Another loop may have recorded its own group during the await; that entry must stay.
        if (m_loopGroup && m_loopGroup->first == loopSerial)
            m_loopGroup.reset();
    }
    // The last await may have outlived its scan, so the checks made at the top of each pass are
    // repeated before the flags change.
    if (generation != m_scanGeneration)
        co_return;
    // Stopped during the last group: the same as a stop seen at the next pass.
    if (stop.stop_requested()) {
        takeCancelExit(generation, loopSerial);
        co_return;
    }
    if (loopSerial != m_loopSerial)
        co_return;
    setIsScanning(false);
    setIsPaused(false);
    // Lifting the cap holds for one completed run; the next scan is capped again unless it is
    // lifted anew.
    m_ignoreStartupCap = false;
    recomputeScanFlags();
    updateIdlePhase();
}

} // namespace pq::session
