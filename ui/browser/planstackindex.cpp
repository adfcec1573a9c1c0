/*
 * Indexes copies of the review plans' stacks by their set of member uris, so that a lookup builds
 * one key and probes one hash map. update() skips the work while the publication is unchanged.
 * Pointers from find() lead into the map and are good only until the next rebuild or clear().
 */
#include "ui/browser/planstackindex.h"

#include <algorithm>


namespace pq::ui::browser {

std::string PlanStackIndex::key(std::vector<std::string> uris)
{
    // Sorting comes first because std::unique drops only adjacent repeats. The uris b, a, b become
    // a, b and give a key of 4 bytes, each uri followed by its separator.
    std::sort(uris.begin(), uris.end());
    uris.erase(std::unique(uris.begin(), uris.end()), uris.end());
    std::size_t length = 0;
    for (const auto& uri : uris)
        length += uri.size() + 1;
    std::string joined;
    joined.reserve(length);
    for (const auto& uri : uris) {
        joined += uri;
        // A separator no uri holds.
        joined += '\0';
    }
    return joined;
}

void PlanStackIndex::clear()
{
    m_stacks.clear();
    m_source.reset();
}

void PlanStackIndex::update(const session::GroupScanMap& scans)
{
    if (m_source && m_source->isSameVersion(scans))
        return;
    rebuild(scans);
}

void PlanStackIndex::rebuild(const session::GroupScanMap& scans)
{
    m_stacks.clear();
    m_source = scans;
    for (const auto& [id, snapshot] : scans) {
        if (!snapshot.plan)
            continue;
        for (kit::DuplicateStack& stack : snapshot.plan->allStacks()) {
            if (stack.members().size() < 2)
                continue;
            std::vector<std::string> uris;
            uris.reserve(stack.members().size());
            for (const auto& member : stack.members())
                uris.push_back(member->uri());
            // try_emplace keeps the stack already stored under an equal key. The uris were
            // collected beforehand, since the stack is moved from here.
            m_stacks.try_emplace(key(std::move(uris)), std::move(stack));
        }
    }
}

const kit::DuplicateStack* PlanStackIndex::find(const std::vector<std::string>& memberURIs) const
{
    const auto it = m_stacks.find(key(memberURIs));
    return it == m_stacks.end() ? nullptr : &it->second;
}

} // namespace pq::ui::browser
