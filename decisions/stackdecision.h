// The decision of one stack of near-duplicates, as the store holds it while
// the program runs.
//
// Threads: a plain value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pq::decisions {

struct StackDecision {
    enum class Kind {
        // No decision yet, or reopened because one of its photos was un-decided.
        pending,
        // Keep the recommended keepers, reject the other members.
        acceptedRecommended,
        // Passed over: nobody is rejected.
        skipped,
        keepAll,
        // Keep the members whose uris are listed, reject the others.
        customKeep,
    };

    Kind kind = Kind::pending;
    // Only for customKeep; a set in meaning (order and repetitions do not count).
    std::vector<std::string> uris;

    static StackDecision pending() { return {}; }
    static StackDecision acceptedRecommended() { return {Kind::acceptedRecommended, {}}; }
    static StackDecision skipped() { return {Kind::skipped, {}}; }
    static StackDecision keepAll() { return {Kind::keepAll, {}}; }
    static StackDecision customKeep(std::vector<std::string> uris) { return {Kind::customKeep, std::move(uris)}; }

    // Anything but pending.
    bool isDecided() const { return kind != Kind::pending; }

    // Same case; customKeep also the same set of uris.
    bool operator==(const StackDecision& other) const;
};

// "pending", "acceptedRecommended", "skipped", "keepAll", "customKeep".
std::string_view kindName(StackDecision::Kind kind);
std::optional<StackDecision::Kind> stackDecisionKindFromName(std::string_view name);

} // namespace pq::decisions
