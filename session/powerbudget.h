// What the background scan may spend: constrained on battery or in the
// system's low-power mode, unlimited otherwise or when the user asked for a
// full analysis.
#pragma once

#include <vector>

#include "platform/power/powermonitor.h"
#include "session/scanpowerpreference.h"

namespace pq::session {

enum class PowerBudget {
    constrained,
    unlimited,
};

// The budget from the supplies alone, in their order: the first that says
// the machine is on mains or on battery decides; without an answer, a
// machine with a battery of its own is constrained and any other (a
// desktop, no supplies at all) unlimited.
PowerBudget powerBudgetFromPowerSources(const std::vector<platform::PowerSupply>& supplies);
PowerBudget powerBudgetFromPowerSources(const platform::PowerMonitor& monitor);

// fullAnalysis: unlimited; otherwise low-power mode: constrained; otherwise
// the supplies decide.
PowerBudget powerBudget(ScanPowerPreference preference, const platform::PowerMonitor& monitor);

} // namespace pq::session
