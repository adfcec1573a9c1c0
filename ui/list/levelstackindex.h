// The stacks of the session's published plans by photo, for the decision
// overlay of a level: which stacks share photos with a row. Made once from
// the published map, then kept current from the session's change sets, so
// that a publication costs the groups it changed, not every stack there is.
//
// A stack is one of two or more photos of a plan's clusters (isolated events
// included), as often as the plans hold it. The session keeps the plans of
// groups it no longer scans (an axis shown before): given the groups that
// count, the stacks of others are passed over, and one set of photos found
// by two groupings is visited once.
//
// Threads: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "session/groupscanchanges.h"
#include "session/groupscanmap.h"

namespace pq::ui::list {

class LevelStackIndex {
public:
    struct Stack {
        // As the plan lists them.
        std::vector<std::string> memberURIs;
        // Sorted by bytes, each once.
        std::vector<std::string> uris;
        std::int64_t recoverable = 0;
        std::string groupID;
        std::string key;
    };

    // Every stack of the map.
    void reset(const session::GroupScanMap& scans);
    // The stacks of the changed groups replaced by those of the published
    // map. The photos of the stacks that went and came are added to
    // `touched` when given.
    void apply(const session::GroupScanChanges& changes, std::unordered_set<std::string>* touched);

    // The groups whose stacks count (the session's work order, shared);
    // null or empty: all. Whether that changed: another list is looked at,
    // the same list is not. The photos of the stacks that start or stop
    // counting are added to `touched` when given.
    bool setCountedGroups(std::shared_ptr<const std::vector<std::string>> groupIDs,
                          std::unordered_set<std::string>* touched = nullptr);

    // Calls visit(stack, shared) once for every stack holding at least one
    // of the uris, with how many of its photos they hold (a uri listed twice
    // counts once).
    template <class Visit>
    void visitOverlaps(const std::vector<std::string>& uris, Visit visit) const
    {
        // Most photos are in no stack: one look each, and nothing made for
        // a row none of whose photos is.
        if (m_byURI.empty())
            return;
        std::unordered_set<std::string_view> seen;
        std::unordered_map<const Stack*, std::size_t> shared;
        for (const std::string& uri : uris) {
            const auto found = m_byURI.find(uri);
            if (found == m_byURI.end() || !seen.insert(uri).second)
                continue;
            for (const Stack* stack : found->second)
                ++shared[stack];
        }
        std::unordered_set<std::string_view> visited;
        for (const auto& [stack, count] : shared) {
            if (!m_counted.empty() && !m_counted.contains(stack->groupID))
                continue;
            if (m_repeatedSets > 0 && !visited.insert(setKey(*stack)).second)
                continue;
            visit(*stack, count);
        }
    }

    // Adds the photos of every stack holding one of the uris.
    void addStackMates(std::unordered_set<std::string>& uris) const;
    std::size_t stackCount() const { return m_stackCount; }

private:
    // The photos of a stack as one string, to tell equal sets apart cheaply.
    static std::string_view setKey(const Stack& stack) { return stack.key; }
    void remove(const std::string& groupID, std::unordered_set<std::string>* touched);
    void add(const std::string& groupID, const session::GroupScanSnapshot& snapshot,
             std::unordered_set<std::string>* touched);

    std::unordered_map<std::string, std::vector<std::unique_ptr<const Stack>>> m_byGroup;
    std::unordered_map<std::string, std::vector<const Stack*>> m_byURI;
    std::size_t m_stackCount = 0;
    // The ids of m_counted point into it.
    std::shared_ptr<const std::vector<std::string>> m_countedOrder;
    std::unordered_set<std::string_view> m_counted;
    // How many stacks repeat another's set of photos: none, no check.
    std::unordered_map<std::string, std::size_t> m_sets;
    std::size_t m_repeatedSets = 0;
};

} // namespace pq::ui::list
