// The duplicate stack behind a stack row of the library browser's list: the
// analysed stack of exactly its photos, found in the session's published
// plans, else one made on the spot from its photos still in the scope.
//
// Threads: main thread; owned by the model, which it never outlives.
#pragma once

#include <optional>
#include <string_view>

#include "kit/browserrow.h"
#include "kit/reviewplan.h"
#include "session/groupscanmap.h"
#include "session/scope/planstackindex.h"

namespace pq::session {
class PelloquintSession;
} // namespace pq::session

namespace pq::session {

class LibraryScope;

class StackLookup {
public:
    explicit StackLookup(LibraryScope& model);

    // The duplicate stack behind a stack row: the analysed stack of exactly
    // its photos, else one made from its photos for review; none for other
    // rows or fewer than two photos present.
    std::optional<kit::DuplicateStack> duplicateStack(const kit::BrowserRow& row,
                                                      const PelloquintSession& session);
    // The same with the model's session.
    std::optional<kit::DuplicateStack> duplicateStack(const kit::BrowserRow& row);
    // The same over published snapshots of any session.
    std::optional<kit::DuplicateStack> duplicateStack(const kit::BrowserRow& row, const GroupScanMap& scans);
    // A stack made on the spot from the row's photos still in the scope.
    std::optional<kit::DuplicateStack> manualDuplicateStack(const kit::BrowserRow& row) const;
    static constexpr std::string_view manualStackIDPrefix = "manual:";

private:
    LibraryScope& m_model;
    // The plan stacks by member set of the publication last searched,
    // rebuilt on first use after each publication.
    PlanStackIndex m_stackIndex;
};

} // namespace pq::session
