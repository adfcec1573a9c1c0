// The words of the review decisions' problems and holds: what the problem
// board tells (the window's alert, the command line's report) and why
// commits wait. The decisions hand each as a value; the session gives these
// texts to their persistence.
//
// Threads: any.
#pragma once

#include "decisions/decisionproblem.h"
#include "decisions/reviewdecisionsstoreerror.h"

namespace pq::session {

class DecisionProblemTexts final : public decisions::DecisionTexts {
public:
    decisions::DecisionProblemWords report(const decisions::DecisionProblem& problem) const override;
    decisions::DecisionProblemWords hold(const decisions::DecisionProblem& problem) const override;
};

// The texts of the process; they last as long as it does.
const decisions::DecisionTexts& decisionTexts();

// The words of a cause: the reason as it came, the step that failed, on
// which file, and why, or what is wrong with a file read. A process that
// links these texts words every failure with them.
QString causeWords(const decisions::DecisionCause& cause);

// What is wrong with a decisions file, or on which line of a journal and
// what: as the reason after the file's name.
QString damageWords(const decisions::DecisionDamage& damage);

// The words of a decisions file refused for another source or version: the
// refusal's words wherever it is told (its cause). A process that links
// these texts words every refusal with them.
QString refusedFileWords(const decisions::ReviewDecisionsStoreError::Details& details);

} // namespace pq::session
