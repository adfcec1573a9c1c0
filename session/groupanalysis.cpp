// Settings of the analysis of one group that its tests and benchmarks share.
#include "session/groupanalysis.h"

#include <algorithm>

#include "platform/core/executors.h"

namespace pq::session {

std::size_t analysisConcurrency(PowerBudget budget)
{
    if (budget == PowerBudget::constrained)
        return 1;
    return std::size_t(std::max(1, platform::workerPool(platform::TaskPriority::utility).maxThreadCount()));
}

const kit::PelloquintarAnalyzer& sharedAnalyzer()
{
    static const kit::PelloquintarAnalyzer analyzer;
    return analyzer;
}

} // namespace pq::session
