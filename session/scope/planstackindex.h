// The stacks of the session's published review plans by their member
// photos, so that a stack row of the list finds its analysed stack without
// walking every plan: the key is the set of member uris.
//
// Threads: plain value; the model rebuilds and reads it on the main thread.
// It holds the publication it indexed, whose snapshots never change, and
// points into their plans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/reviewplan.h"
#include "session/groupscanmap.h"

namespace pq::session {

class PlanStackIndex {
public:
    // Every stack of two or more members of every plan; where several
    // stacks share one member set, the first met (map order, then plan
    // order) wins.
    void rebuild(const GroupScanMap& scans);
    // Rebuilds only when the map is another publication than the one the
    // index was built from (every publication is a new version).
    void update(const GroupScanMap& scans);
    void clear();

    // The stack whose members' uris form exactly this set (order and
    // repeats do not matter), or null. Valid until the next rebuild.
    const kit::DuplicateStack* find(const std::vector<std::string>& memberURIs) const;
    std::size_t size() const { return m_stacks.size(); }

private:
    // Order-free hash of a set of uris; equal sets hash alike.
    static std::uint64_t setHash(std::vector<std::uint64_t> uriHashes);
    static bool sameSet(const kit::DuplicateStack& stack, std::vector<std::string> uris);

    struct Entry {
        std::uint64_t hash;
        const kit::DuplicateStack* stack;
    };
    // By set hash; equal hashes in the order met (one flat sorted list
    // builds faster than a hash map of 10,000 keys).
    std::vector<Entry> m_stacks;
    // The publication indexed; shares its data, copies nothing.
    std::optional<GroupScanMap> m_source;
};

} // namespace pq::session
