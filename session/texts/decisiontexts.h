// The words of the review decisions' problems and holds: what the problem
// board tells (the window's alert, the command line's report) and why
// commits wait. The decisions hand each as a value; the session gives these
// texts to their persistence.
//
// Threads: any.
#pragma once

#include "decisions/decisionproblem.h"

namespace pq::session {

class DecisionProblemTexts final : public decisions::DecisionTexts {
public:
    decisions::DecisionProblemWords report(const decisions::DecisionProblem& problem) const override;
    decisions::DecisionProblemWords hold(const decisions::DecisionProblem& problem) const override;
};

// The texts of the process; they last as long as it does.
const decisions::DecisionTexts& decisionTexts();

} // namespace pq::session
