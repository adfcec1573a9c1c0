/*
 * Maintains the stacks under two lookups: m_byGroup owns them, and m_byURI points from each photo
 * to the stacks holding it. reset fills both from a whole map; apply removes and re-adds just the
 * changed groups. Beside them, m_sets counts how many stacks have the same set of photos, which
 * tells visitOverlaps whether it must look for repeats at all. add and remove have to keep all of
 * these in step. Which groups count is a separate filter that never changes the stored stacks.
 */
#include "ui/list/levelstackindex.h"

#include <algorithm>

namespace pq::ui::list {

void LevelStackIndex::reset(const session::GroupScanMap& scans)
{
    // The counted groups are not cleared, so a filter set earlier also applies to the rebuilt
    // stacks.
    m_byGroup.clear();
    m_byURI.clear();
    m_stackCount = 0;
    m_sets.clear();
    m_repeatedSets = 0;
    for (const auto& [id, snapshot] : scans)
        add(id, snapshot, nullptr);
}

void LevelStackIndex::apply(const session::GroupScanChanges& changes, std::unordered_set<std::string>* touched)
{
    for (const std::string& id : changes.ids) {
        // Removing first keeps add from appending to the group's old stacks; a changed id absent
        // from the map simply ends up gone.
        remove(id, touched);
        if (const auto found = changes.scans.find(id); found != changes.scans.end())
            add(id, found->second, touched);
    }
}

bool LevelStackIndex::setCountedGroups(std::shared_ptr<const std::vector<std::string>> groupIDs,
                                       std::unordered_set<std::string>* touched)
{
    if (groupIDs == m_countedOrder)
        return false;
    std::unordered_set<std::string_view> counted;
    if (groupIDs) {
        counted.reserve(groupIDs->size());
        counted.insert(groupIDs->begin(), groupIDs->end());
    }
    if (touched) {
        // Only the groups with stacks can change a row.
        const auto counts = [](const std::unordered_set<std::string_view>& set, const std::string& id) {
            // An empty set counts every group. Going from empty to {a}, group b stops counting and
            // its photos are touched, while a's are not.
            return set.empty() || set.contains(id);
        };
        for (const auto& [id, stacks] : m_byGroup) {
            if (counts(m_counted, id) == counts(counted, id))
                continue;
            for (const auto& stack : stacks)
                touched->insert(stack->uris.begin(), stack->uris.end());
        }
    }
    // The views in m_counted point into this list's strings, so the list is held for as long as
    // they are.
    m_countedOrder = std::move(groupIDs);
    m_counted = std::move(counted);
    return true;
}

void LevelStackIndex::addStackMates(std::unordered_set<std::string>& uris) const
{
    // Collected first, because inserting into the set while iterating over it could rehash it and
    // invalidate the iterator. It also limits the result to direct mates: with stacks {a, b} and
    // {b, c}, a brings in b but not c.
    std::vector<const Stack*> stacks;
    for (const std::string& uri : uris) {
        if (const auto found = m_byURI.find(uri); found != m_byURI.end())
            stacks.insert(stacks.end(), found->second.begin(), found->second.end());
    }
    for (const Stack* stack : stacks)
        uris.insert(stack->uris.begin(), stack->uris.end());
}

void LevelStackIndex::remove(const std::string& groupID, std::unordered_set<std::string>* touched)
{
    const auto group = m_byGroup.find(groupID);
    if (group == m_byGroup.end())
        return;
    for (const auto& stack : group->second) {
        for (const std::string& uri : stack->uris) {
            if (touched)
                touched->insert(uri);
            const auto found = m_byURI.find(uri);
            if (found == m_byURI.end())
                continue;
            std::erase(found->second, stack.get());
            if (found->second.empty())
                m_byURI.erase(found);
        }
        if (const auto set = m_sets.find(stack->key); set != m_sets.end()) {
            // m_repeatedSets is the sum of each set's count less one. A set held three times adds
            // 2; removing one leaves 1, and removing the last changes nothing.
            if (set->second > 1)
                --m_repeatedSets;
            if (--set->second == 0)
                m_sets.erase(set);
        }
        --m_stackCount;
    }
    // m_byURI holds raw pointers to these stacks, so they are freed only after every photo has let
    // go of them.
    m_byGroup.erase(group);
}

void LevelStackIndex::add(const std::string& groupID, const session::GroupScanSnapshot& snapshot,
                          std::unordered_set<std::string>* touched)
{
    if (!snapshot.plan)
        return;
    std::vector<std::unique_ptr<const Stack>> stacks;
    for (const kit::ReviewCluster& cluster : snapshot.plan->clusters()) {
        for (const kit::DuplicateStack& plan : cluster.stacks()) {
            if (plan.members().size() < 2)
                continue;
            auto stack = std::make_unique<Stack>();
            stack->memberURIs.reserve(plan.members().size());
            for (const kit::AssetRef& member : plan.members())
                stack->memberURIs.push_back(member->uri());
            stack->uris = stack->memberURIs;
            // Sorting makes the key independent of the plan's order: members b, a and a, b both
            // give "a\nb\n", and so count as one set.
            std::sort(stack->uris.begin(), stack->uris.end());
            stack->uris.erase(std::unique(stack->uris.begin(), stack->uris.end()), stack->uris.end());
            stack->recoverable = plan.recoverableCount();
            stack->groupID = groupID;
            for (const std::string& uri : stack->uris) {
                stack->key += uri;
                stack->key += '\n';
            }
            if (++m_sets[stack->key] > 1)
                ++m_repeatedSets;
            for (const std::string& uri : stack->uris) {
                // The pointer stays valid when the unique_ptr moves into the vectors below, since
                // the stack itself does not move.
                m_byURI[uri].push_back(stack.get());
                if (touched)
                    touched->insert(uri);
            }
            stacks.push_back(std::move(stack));
            ++m_stackCount;
        }
    }
    // A group without stacks gets no entry, so setCountedGroups walks only groups that can touch a
    // photo.
    if (!stacks.empty()) {
        auto& held = m_byGroup[groupID];
        for (auto& stack : stacks)
            held.push_back(std::move(stack));
    }
}

} // namespace pq::ui::list
