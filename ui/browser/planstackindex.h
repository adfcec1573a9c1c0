// The stacks of the session's published review plans by their member
// photos, so that a stack row of the list finds its analysed stack without
// walking every plan: the key is the set of member uris.
//
// Threads: plain value; the model rebuilds and reads it on the main thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/reviewplan.h"
#include "session/groupscanmap.h"

namespace pq::ui::browser {

class PlanStackIndex {
public:
    // Every stack of two or more members of every plan; where several
    // stacks share one member set, the first met (map order, then plan
    // order) wins.
    void rebuild(const session::GroupScanMap& scans);
    // Rebuilds only when the map is another publication than the one the
    // index was built from (every publication is a new version).
    void update(const session::GroupScanMap& scans);
    void clear();

    // The stack whose members' uris form exactly this set (order and
    // repeats do not matter), or null.
    const kit::DuplicateStack* find(const std::vector<std::string>& memberURIs) const;
    std::size_t size() const { return m_stacks.size(); }

    // The sorted, de-duplicated uris joined into one key.
    static std::string key(std::vector<std::string> uris);

private:
    std::unordered_map<std::string, kit::DuplicateStack> m_stacks;
    // The publication indexed; shares its data, copies nothing.
    std::optional<session::GroupScanMap> m_source;
};

} // namespace pq::ui::browser
