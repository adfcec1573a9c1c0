// Settings of the analysis of one group that its tests and benchmarks share.
#pragma once

#include <cstddef>

#include "kit/analyzer.h"
#include "session/powerbudget.h"

namespace pq::session {

// Long side of the image a photo is analysed on.
inline constexpr int analysisImagePixelSize = 512;

// Photos of a group analysed at once: one at a time on a constrained budget,
// as many as the utility pool has threads otherwise.
std::size_t analysisConcurrency(PowerBudget budget);

// One analyzer for the process, made on first use; safe on any thread.
const kit::PelloquintarAnalyzer& sharedAnalyzer();

} // namespace pq::session
