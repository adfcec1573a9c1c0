// The user's review decisions laid over the rows of a browser level: a
// decided stack or a row whose photos are all ranked leaves the list, a
// group row counts only the photos its undecided stacks can recover, and a
// group whose stacks are all decided leaves or stays by the list filter.
// Also picks a row's cover photos among the photos still undecided.
//
// Pure: keeps no state and changes nothing. Any thread, as long as the
// decision store it reads is not changed meanwhile; the store lives on the
// main thread, so in the application these run there. The predicates are
// called on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "decisions/reviewdecisionreader.h"
#include "kit/browserrow.h"
#include "ui/list/browserrows.h"
#include "ui/list/sharedrows.h"

namespace pq::ui::list::BrowserDecisionOverlay {

// One stack of two or more photos of an analysed group.
struct StackWork {
    // The members' uris as a set: sorted by bytes, each once.
    std::vector<std::string> uris;
    // Members less recommended, at least 0.
    std::int64_t recoverable = 0;
    // The store counts the stack as decided.
    bool decided = false;

    // Sorts the uris and drops repeats.
    static StackWork of(std::vector<std::string> uris, std::int64_t recoverable, bool decided);

    bool operator==(const StackWork&) const = default;
};

// A test on a photo uri; an empty function stands for "not given".
using URITest = std::function<bool(const std::string& uri)>;

// Every stack of two or more photos (isolated events included) of every
// snapshot that has a plan, each set of photos once. The session keeps the
// plans of groups it no longer scans (an axis shown before), whose stacks
// would count the same photos again: with `current` (the session's work
// order) only the snapshots of those groups count. The order carries no
// meaning.
std::vector<StackWork> stackWork(const GroupScans& scans, const decisions::ReviewDecisionReader& decisions,
                                 const std::vector<std::string>& current = {});
// The same over the session's published map, read in place.
std::vector<StackWork> stackWork(const session::GroupScanMap& scans, const decisions::ReviewDecisionReader& decisions,
                                 const std::vector<std::string>& current = {});

// The rows that stay, in their order, group rows adjusted to their undecided
// stacks. `isRanked` tells a photo with a decision, `isKnown` a photo the
// library holds (only known photos count for "every photo ranked"); with
// includeUnranked false a group whose stacks are all decided, or recover
// nothing, leaves the list. Group rows pending or under analysis keep their
// counts. Pass the rows in by move: kept rows are moved, not copied.
std::vector<kit::BrowserRow> applyDecisions(std::vector<kit::BrowserRow> rows, const std::vector<StackWork>& work,
                                            const URITest& isRanked, const URITest& isKnown, bool includeUnranked,
                                            const decisions::ReviewDecisionReader& decisions);

// The same answer by the plain walk (every group row against every stack,
// by subset and intersection tests): the reference that applyDecisions, which
// goes through an index from uri to stack, must agree with.
std::vector<kit::BrowserRow> applyDecisionsByScan(std::vector<kit::BrowserRow> rows,
                                                  const std::vector<StackWork>& work, const URITest& isRanked,
                                                  const URITest& isKnown, bool includeUnranked,
                                                  const decisions::ReviewDecisionReader& decisions);

// Where a run of the overlay finds the stacks that concern a group row:
// calls visit(stackPhotos, shared, recoverable, decided) for every stack of
// two or more photos sharing photos with the uris, with its number of
// distinct photos and how many of them the uris hold.
using StackVisit =
    std::function<void(std::size_t stackPhotos, std::size_t shared, std::int64_t recoverable, bool decided)>;
using StackOverlaps = std::function<void(const std::vector<std::string>& uris, const StackVisit& visit)>;

// Each row on its own: the row as it stays, or none where it leaves. For
// the rows it is given, the answer applyDecisions gives when `overlaps`
// finds the stacks of its work list.
std::vector<std::optional<kit::BrowserRow>> overlayEach(std::vector<kit::BrowserRow> rows,
                                                        const StackOverlaps& overlaps, const URITest& isRanked,
                                                        const URITest& isKnown, bool includeUnranked,
                                                        const decisions::ReviewDecisionReader& decisions);

// The same over shared rows: for each row, the row itself where it stays as
// it is, a changed copy where it stays adjusted, null where it leaves.
SharedRows overlayShared(const SharedRows& rows, const StackOverlaps& overlaps, const URITest& isRanked,
                         const URITest& isKnown, bool includeUnranked, const decisions::ReviewDecisionReader& decisions);

// The store's decided-stack test for a plan's stack, as stackWork() makes it.
bool isPlanStackDecided(const std::vector<std::string>& memberURIs, const decisions::ReviewDecisionReader& decisions);

// Up to `limit` uris, newest first when the uris are oldest first: those that
// pass `where` (every uri without it) and are not ranked, each once; none
// such gives the first `limit` of the fallback.
std::vector<std::string> recentUndecidedURIs(const std::vector<std::string>& uris,
                                             const std::vector<std::string>& fallback, std::size_t limit,
                                             const URITest& where, const URITest& isRanked);

} // namespace pq::ui::list::BrowserDecisionOverlay
