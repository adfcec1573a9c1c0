#include "ui/list/browserdecisionoverlay.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace pq::list::BrowserDecisionOverlay {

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

// The walk shared by both forms: `isDecidedStack` answers the store's
// decided-stack test for a row's members, `relevanceOf` the stacks of a group
// row.
template <class IsDecidedStack, class RelevanceOf>
std::vector<BrowserRow> overlay(std::vector<BrowserRow> rows, const URITest& isRanked, const URITest& isKnown,
                                bool includeUnranked, IsDecidedStack isDecidedStack, RelevanceOf relevanceOf)
{
    auto stays = [&](BrowserRow& row) {
        const bool hasMembers = !row.memberAssetURIs.empty();
        if (hasMembers && isDecidedStack(row.memberAssetURIs))
            return false;
        if (isRanked && hasMembers && allKnownRanked(row, isRanked, isKnown))
            return false;
        // A stack row decided as a stack left above.
        if (row.kind != BrowserRow::Kind::group)
            return true;
        if (row.isPendingScan || row.isActivelyAnalyzing || !hasMembers)
            return true;
        const Relevance relevance = relevanceOf(row);
        if (!relevance.any)
            return true;
        if (relevance.allDecided || relevance.remaining == 0)
            return includeUnranked;
        if (row.recoverableCount == relevance.remaining && row.isDuplicateContent)
            return true;
        row.recoverableCount = relevance.remaining;
        row.isDuplicateContent = true;
        row.isPendingScan = false;
        row.isActivelyAnalyzing = false;
        return true;
    };
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!stays(rows[i]))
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
    explicit DecidedStackTest(const decisions::ReviewDecisionStore& store) : m_store(store)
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
    const decisions::ReviewDecisionStore& m_store;
    std::unordered_set<std::size_t> m_keyLengths;
};

// Which stacks hold each uri, built once per run on first use; a group row
// then visits only the stacks its own uris touch.
class StackIndex {
public:
    explicit StackIndex(const std::vector<StackWork>& work) : m_work(work), m_shared(work.size(), 0)
    {
        std::size_t entries = 0;
        for (const StackWork& stack : work)
            entries += stack.uris.size();
        m_stacksOf.reserve(entries);
        for (std::size_t s = 0; s < work.size(); ++s) {
            if (work[s].uris.size() < 2)
                continue;
            for (const std::string& uri : work[s].uris)
                m_stacksOf[uri].stacks.push_back(static_cast<std::uint32_t>(s));
        }
    }

    Relevance relevanceOf(const BrowserRow& row)
    {
        ++m_stamp;
        for (const std::string& uri : row.memberAssetURIs) {
            const auto it = m_stacksOf.find(uri);
            if (it == m_stacksOf.end())
                continue;
            // A uri the row lists twice counts once.
            if (it->second.stamp == m_stamp)
                continue;
            it->second.stamp = m_stamp;
            for (std::uint32_t s : it->second.stacks)
                if (m_shared[s]++ == 0)
                    m_touched.push_back(s);
        }
        Relevance relevance;
        for (std::uint32_t s : m_touched) {
            if (concerns(m_shared[s], m_work[s].uris.size()))
                relevance.add(m_work[s]);
            m_shared[s] = 0;
        }
        m_touched.clear();
        return relevance;
    }

private:
    struct Entry {
        std::vector<std::uint32_t> stacks;
        std::uint64_t stamp = 0;
    };

    const std::vector<StackWork>& m_work;
    std::unordered_map<std::string_view, Entry> m_stacksOf;
    std::vector<std::uint32_t> m_shared;
    std::vector<std::uint32_t> m_touched;
    std::uint64_t m_stamp = 0;
};

} // namespace

std::vector<StackWork> stackWork(const GroupScans& scans, const decisions::ReviewDecisionStore& decisions)
{
    std::vector<StackWork> out;
    std::vector<std::string> memberURIs;
    for (const auto& [id, snapshot] : scans) {
        if (!snapshot.plan)
            continue;
        for (const kit::ReviewCluster& cluster : snapshot.plan->clusters()) {
            for (const kit::DuplicateStack& stack : cluster.stacks()) {
                if (stack.members().size() < 2)
                    continue;
                memberURIs.clear();
                for (const kit::AssetRef& member : stack.members())
                    memberURIs.push_back(member->uri());
                StackWork work;
                work.uris.insert(memberURIs.begin(), memberURIs.end());
                work.recoverable = stack.recoverableCount();
                work.decided = decisions.isStackDecided(memberURIs);
                out.push_back(std::move(work));
            }
        }
    }
    return out;
}

std::vector<BrowserRow> applyDecisions(std::vector<BrowserRow> rows, const std::vector<StackWork>& work,
                                       const URITest& isRanked, const URITest& isKnown, bool includeUnranked,
                                       const decisions::ReviewDecisionStore& decisions)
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
                                             const decisions::ReviewDecisionStore& decisions)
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

} // namespace pq::list::BrowserDecisionOverlay
