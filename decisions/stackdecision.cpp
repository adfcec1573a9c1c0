/*
 * Compares stack decisions and turns their kinds into names and back. Both name functions share
 * one table, indexed by the enum's value.
 */
#include "decisions/stackdecision.h"

#include <array>
#include <unordered_set>

#include "kit/textkey.h"

namespace pq::decisions {

namespace {

// Must stay in the order of StackDecision::Kind: skipped has the value 2 and its name stands at
// index 2.
constexpr std::array<std::string_view, 5> kKindNames = {"pending", "acceptedRecommended", "skipped", "keepAll",
                                                       "customKeep"};

std::unordered_set<std::string> uriSet(const std::vector<std::string>& uris)
{
    std::unordered_set<std::string> set;
    set.reserve(uris.size());
    for (const auto& uri : uris)
        set.insert(kit::composedText(uri));
    return set;
}

} // namespace

bool StackDecision::operator==(const StackDecision& other) const
{
    if (kind != other.kind)
        return false;
    // Uris held by another kind are ignored, so two skipped decisions are equal whatever their
    // lists contain.
    if (kind != Kind::customKeep)
        return true;
    // As sets, {a, b, a} equals {b, a}; both sides are keyed by composedText().
    return uriSet(uris) == uriSet(other.uris);
}

std::string_view kindName(StackDecision::Kind kind)
{
    return kKindNames[static_cast<std::size_t>(kind)];
}

std::optional<StackDecision::Kind> stackDecisionKindFromName(std::string_view name)
{
    for (std::size_t i = 0; i < kKindNames.size(); ++i) {
        if (kKindNames[i] == name)
            return static_cast<StackDecision::Kind>(i);
    }
    // The match is exact, case included; an unknown name gives no kind rather than pending.
    return std::nullopt;
}

} // namespace pq::decisions
