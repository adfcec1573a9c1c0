#include "ui/list/browserdecisionoverlay.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "kit/textkey.h"
#include "ui/list/uriownerindex.h"

namespace pq::ui::list::BrowserDecisionOverlay {

namespace {

using kit::BrowserRow;

// What the stacks that concern one group row add up to.
struct Relevance {
    bool any = false;
    bool allDecided = true;
    std::int64_t remaining = 0;

    void add(const StackWork& stack)
    {
        any = true;
        if (!stack.decided) {
            allDecided = false;
            remaining += stack.recoverable;
        }
    }
};

// A stack concerns a group when it shares two or more photos with it and at
// most half of its photos lie outside (a stack wholly inside is the case
// where none does).
bool concerns(std::size_t shared, std::size_t stackSize)
{
    return stackSize >= 2 && shared >= 2 && shared * 2 >= stackSize;
}

// Whether the row's known photos are all ranked; false as well when none is
// known, since such a row has nothing left to show.
bool allKnownRanked(const BrowserRow& row, const URITest& isRanked, const URITest& isKnown)
{
    for (const std::string& uri : row.memberAssetURIs) {
        if (isKnown && !isKnown(uri))
            continue;
        if (!isRanked(uri))
            return false;
    }
    return true;
}

// Whether a row stays, and what it then counts when not what it says.
struct Verdict {
    bool stays = true;
    std::optional<std::int64_t> recoverable;
};

// `isDecidedStack` answers the store's decided-stack test for a row's
// members, `relevanceOf` the stacks of a group row.
template <class IsDecidedStack, class RelevanceOf>
Verdict judge(const BrowserRow& row, const URITest& isRanked, const URITest& isKnown, bool includeUnranked,
              IsDecidedStack& isDecidedStack, RelevanceOf& relevanceOf)
{
    const bool hasMembers = !row.memberAssetURIs.empty();
    if (hasMembers && isDecidedStack(row.memberAssetURIs))
        return {false, std::nullopt};
    if (isRanked && hasMembers && allKnownRanked(row, isRanked, isKnown))
        return {false, std::nullopt};
    // A stack row decided as a stack left above.
    if (row.kind != BrowserRow::Kind::group)
        return {};
    if (row.isPendingScan || row.isActivelyAnalyzing || !hasMembers)
        return {};
    const Relevance relevance = relevanceOf(row);
    if (!relevance.any)
        return {};
    if (relevance.allDecided || relevance.remaining == 0)
        return {includeUnranked, std::nullopt};
    if (row.recoverableCount == relevance.remaining && row.isDuplicateContent)
        return {};
    return {true, relevance.remaining};
}

// A group row that counts what its undecided stacks recover (not pending,
// not being analysed: judge() adjusts no other).
void adjust(BrowserRow& row, std::int64_t recoverable)
{
    row.recoverableCount = recoverable;
    row.isDuplicateContent = true;
    row.isPendingScan = false;
    row.isActivelyAnalyzing = false;
}

// Whether a row stays, adjusted.
template <class IsDecidedStack, class RelevanceOf>
bool stays(BrowserRow& row, const URITest& isRanked, const URITest& isKnown, bool includeUnranked,
           IsDecidedStack& isDecidedStack, RelevanceOf& relevanceOf)
{
    const Verdict verdict = judge(row, isRanked, isKnown, includeUnranked, isDecidedStack, relevanceOf);
    if (verdict.recoverable)
        adjust(row, *verdict.recoverable);
    return verdict.stays;
}

// The walk shared by every form.
template <class IsDecidedStack, class RelevanceOf>
std::vector<BrowserRow> overlay(std::vector<BrowserRow> rows, const URITest& isRanked, const URITest& isKnown,
                                bool includeUnranked, IsDecidedStack isDecidedStack, RelevanceOf relevanceOf)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!stays(rows[i], isRanked, isKnown, includeUnranked, isDecidedStack, relevanceOf))
            continue;
        if (kept != i)
            rows[kept] = std::move(rows[i]);
        ++kept;
    }
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(kept), rows.end());
    return rows;
}

// The store's decided-stack test behind a filter: a stack key is its member
// uris joined by "|", so a row whose key would have a length that no decided
// stack's key has cannot be a decided stack, and the sort and join of its
// uris (costly for a group of thousands) is skipped.
class DecidedStackTest {
public:
    explicit DecidedStackTest(const decisions::ReviewDecisionReader& store) : m_store(store)
    {
        for (const auto& [key, decision] : store.decisions())
            if (decision.isDecided())
                m_keyLengths.insert(key.size());
    }

    bool operator()(const std::vector<std::string>& uris) const
    {
        if (uris.empty())
            return false;
        std::size_t length = uris.size() - 1;
        for (const std::string& uri : uris)
            length += uri.size();
        return m_keyLengths.contains(length) && m_store.isStackDecided(uris);
    }

private:
    const decisions::ReviewDecisionReader& m_store;
    std::unordered_set<std::size_t> m_keyLengths;
};

// The stacks that concern a group row, through an index from uri to stack
// built once per run on first use: a row visits only the stacks its own uris
// touch.
class StackIndex {
public:
    explicit StackIndex(const std::vector<StackWork>& work) : m_work(work), m_index(urisIn(work))
    {
        // Owner numbers are the positions in the work list.
        for (const StackWork& stack : work)
            m_index.addOwner(stack.uris);
    }

    Relevance relevanceOf(const BrowserRow& row)
    {
        Relevance relevance;
        m_index.visitOverlaps(row.memberAssetURIs, [&](std::uint32_t s, std::size_t shared) {
            if (concerns(shared, m_work[s].uris.size()))
                relevance.add(m_work[s]);
        });
        return relevance;
    }

private:
    static std::size_t urisIn(const std::vector<StackWork>& work)
    {
        std::size_t count = 0;
        for (const StackWork& stack : work)
            count += stack.uris.size();
        return count;
    }

    const std::vector<StackWork>& m_work;
    URIOwnerIndex m_index;
};

// The store's decided-stack test for the stacks of the plans, most of which
// are undecided: their key (the uris sorted as the store sorts them, joined
// by "|") is looked up first, in a buffer used again for every stack, and
// only a stack whose key holds a decision takes the store's full test.
class PlanStackTest {
public:
    explicit PlanStackTest(const decisions::ReviewDecisionReader& store) : m_store(store) {}

    bool operator()(const std::vector<std::string>& memberURIs)
    {
        m_sorted.assign(memberURIs.begin(), memberURIs.end());
        std::sort(m_sorted.begin(), m_sorted.end(), kit::textLess);
        m_key.clear();
        for (std::size_t i = 0; i < m_sorted.size(); ++i) {
            if (i > 0) {
                // Two spellings of one uri sort either way: the store decides.
                if (m_sorted[i] != m_sorted[i - 1] && kit::textsEqual(m_sorted[i], m_sorted[i - 1]))
                    return m_store.isStackDecided(memberURIs);
                m_key += '|';
            }
            m_key += m_sorted[i];
        }
        const auto it = m_store.decisions().find(m_key);
        return it != m_store.decisions().end() && it->second.isDecided() && m_store.isStackDecided(memberURIs);
    }

private:
    const decisions::ReviewDecisionReader& m_store;
    std::vector<std::string_view> m_sorted;
    std::string m_key;
};

} // namespace

StackWork StackWork::of(std::vector<std::string> uris, std::int64_t recoverable, bool decided)
{
    std::sort(uris.begin(), uris.end());
    uris.erase(std::unique(uris.begin(), uris.end()), uris.end());
    return {std::move(uris), recoverable, decided};
}

namespace {

template <class Scans>
std::vector<StackWork> stackWorkOf(const Scans& scans, const decisions::ReviewDecisionReader& decisions,
                                   const std::vector<std::string>& current)
{
    const std::unordered_set<std::string_view> currentIDs(current.begin(), current.end());
    const auto counts = [&](const std::string& id) { return currentIDs.empty() || currentIDs.contains(id); };
    std::size_t count = 0;
    for (const auto& [id, snapshot] : scans)
        if (snapshot.plan && counts(id))
            for (const kit::ReviewCluster& cluster : snapshot.plan->clusters())
                count += cluster.stacks().size();
    std::vector<StackWork> out;
    out.reserve(count);
    PlanStackTest isDecided(decisions);
    std::vector<std::string> memberURIs;
    for (const auto& [id, snapshot] : scans) {
        if (!snapshot.plan || !counts(id))
            continue;
        for (const kit::ReviewCluster& cluster : snapshot.plan->clusters()) {
            for (const kit::DuplicateStack& stack : cluster.stacks()) {
                if (stack.members().size() < 2)
                    continue;
                memberURIs.clear();
                for (const kit::AssetRef& member : stack.members())
                    memberURIs.push_back(member->uri());
                const bool decided = isDecided(memberURIs);
                out.push_back(StackWork::of(memberURIs, stack.recoverableCount(), decided));
            }
        }
    }
    // One stack found by two groupings of the same photos counts once.
    std::sort(out.begin(), out.end(), [](const StackWork& a, const StackWork& b) { return a.uris < b.uris; });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const StackWork& a, const StackWork& b) { return a.uris == b.uris; }),
              out.end());
    return out;
}

} // namespace

std::vector<StackWork> stackWork(const GroupScans& scans, const decisions::ReviewDecisionReader& decisions,
                                 const std::vector<std::string>& current)
{
    return stackWorkOf(scans, decisions, current);
}

std::vector<StackWork> stackWork(const session::GroupScanMap& scans, const decisions::ReviewDecisionReader& decisions,
                                 const std::vector<std::string>& current)
{
    return stackWorkOf(scans, decisions, current);
}

std::vector<BrowserRow> applyDecisions(std::vector<BrowserRow> rows, const std::vector<StackWork>& work,
                                       const URITest& isRanked, const URITest& isKnown, bool includeUnranked,
                                       const decisions::ReviewDecisionReader& decisions)
{
    const DecidedStackTest isDecidedStack(decisions);
    std::optional<StackIndex> index;
    return overlay(std::move(rows), isRanked, isKnown, includeUnranked, isDecidedStack, [&](const BrowserRow& row) {
        if (!index)
            index.emplace(work);
        return index->relevanceOf(row);
    });
}

std::vector<BrowserRow> applyDecisionsByScan(std::vector<BrowserRow> rows, const std::vector<StackWork>& work,
                                             const URITest& isRanked, const URITest& isKnown, bool includeUnranked,
                                             const decisions::ReviewDecisionReader& decisions)
{
    auto isDecidedStack = [&decisions](const std::vector<std::string>& uris) { return decisions.isStackDecided(uris); };
    return overlay(std::move(rows), isRanked, isKnown, includeUnranked, isDecidedStack, [&](const BrowserRow& row) {
        const std::unordered_set<std::string_view> members(row.memberAssetURIs.begin(), row.memberAssetURIs.end());
        Relevance relevance;
        for (const StackWork& stack : work) {
            if (stack.uris.size() < 2)
                continue;
            bool inside = stack.uris.size() <= members.size();
            for (auto it = stack.uris.begin(); inside && it != stack.uris.end(); ++it)
                inside = members.contains(*it);
            std::size_t shared = stack.uris.size();
            if (!inside) {
                shared = 0;
                for (const std::string& uri : stack.uris)
                    shared += members.contains(uri) ? 1 : 0;
            }
            if (concerns(shared, stack.uris.size()))
                relevance.add(stack);
        }
        return relevance;
    });
}

namespace {

// The stacks a run of the overlay finds through `overlaps`.
auto relevanceThrough(const StackOverlaps& overlaps)
{
    return [&overlaps](const BrowserRow& row) {
        Relevance relevance;
        overlaps(row.memberAssetURIs, [&](std::size_t stackPhotos, std::size_t shared, std::int64_t recoverable,
                                          bool decided) {
            if (concerns(shared, stackPhotos))
                relevance.add(StackWork{{}, recoverable, decided});
        });
        return relevance;
    };
}

} // namespace

std::vector<std::optional<BrowserRow>> overlayEach(std::vector<BrowserRow> rows, const StackOverlaps& overlaps,
                                                   const URITest& isRanked, const URITest& isKnown,
                                                   bool includeUnranked,
                                                   const decisions::ReviewDecisionReader& decisions)
{
    DecidedStackTest isDecidedStack(decisions);
    auto relevanceOf = relevanceThrough(overlaps);
    std::vector<std::optional<BrowserRow>> out;
    out.reserve(rows.size());
    for (BrowserRow& row : rows) {
        if (stays(row, isRanked, isKnown, includeUnranked, isDecidedStack, relevanceOf))
            out.emplace_back(std::move(row));
        else
            out.emplace_back(std::nullopt);
    }
    return out;
}

SharedRows overlayShared(const SharedRows& rows, const StackOverlaps& overlaps, const URITest& isRanked,
                         const URITest& isKnown, bool includeUnranked, const decisions::ReviewDecisionReader& decisions)
{
    DecidedStackTest isDecidedStack(decisions);
    auto relevanceOf = relevanceThrough(overlaps);
    SharedRows out;
    out.reserve(rows.size());
    for (const SharedRow& row : rows) {
        const Verdict verdict = judge(*row, isRanked, isKnown, includeUnranked, isDecidedStack, relevanceOf);
        if (!verdict.stays) {
            out.emplace_back();
        } else if (verdict.recoverable) {
            auto adjusted = std::make_shared<BrowserRow>(*row);
            adjust(*adjusted, *verdict.recoverable);
            out.push_back(std::move(adjusted));
        } else {
            out.push_back(row);
        }
    }
    return out;
}

bool isPlanStackDecided(const std::vector<std::string>& memberURIs, const decisions::ReviewDecisionReader& decisions)
{
    PlanStackTest test(decisions);
    return test(memberURIs);
}

std::vector<std::string> recentUndecidedURIs(const std::vector<std::string>& uris,
                                             const std::vector<std::string>& fallback, std::size_t limit,
                                             const URITest& where, const URITest& isRanked)
{
    std::vector<std::string> out;
    for (auto it = uris.rbegin(); it != uris.rend() && out.size() < limit; ++it) {
        if (where && !where(*it))
            continue;
        if (isRanked && isRanked(*it))
            continue;
        // The limit is a handful of covers: a look along them beats a set.
        if (std::find(out.begin(), out.end(), *it) == out.end())
            out.push_back(*it);
    }
    if (!out.empty() || limit == 0)
        return out;
    const std::size_t n = std::min(limit, fallback.size());
    return {fallback.begin(), fallback.begin() + static_cast<std::ptrdiff_t>(n)};
}

} // namespace pq::ui::list::BrowserDecisionOverlay
