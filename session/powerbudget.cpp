/*
 * Reduces the scan preference, the low-power mode and the power supplies to one of two budgets. In
 * powerBudget() the first check that settles the matter returns, so the supplies count only when
 * neither the preference nor low-power mode has decided.
 */
#include "session/powerbudget.h"

namespace pq::session {

PowerBudget powerBudgetFromPowerSources(const std::vector<platform::PowerSupply>& supplies)
{
    bool sawInternalBattery = false;
    for (const platform::PowerSupply& supply : supplies) {
        if (supply.kind == platform::PowerSupply::Kind::internalBattery)
            sawInternalBattery = true;
        switch (supply.state()) {
        case platform::PowerSourceState::acPower:
            return PowerBudget::unlimited;
        case platform::PowerSourceState::batteryPower:
            return PowerBudget::constrained;
        // Leaves the switch, not the loop: an internal battery in state unknown followed by a
        // supply on acPower gives unlimited, while that battery alone gives constrained.
        case platform::PowerSourceState::unknown:
            break;
        }
    }
    return sawInternalBattery ? PowerBudget::constrained : PowerBudget::unlimited;
}

PowerBudget powerBudgetFromPowerSources(const platform::PowerMonitor& monitor)
{
    return powerBudgetFromPowerSources(monitor.powerSupplies());
}

PowerBudget powerBudget(ScanPowerPreference preference, const platform::PowerMonitor& monitor)
{
    if (preference == ScanPowerPreference::fullAnalysis)
        return PowerBudget::unlimited;
    if (monitor.isLowPowerModeEnabled())
        return PowerBudget::constrained;
    return powerBudgetFromPowerSources(monitor);
}

} // namespace pq::session
