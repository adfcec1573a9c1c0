/*
 * Finds an analysed stack by the set of its members' uris. A rebuild hashes each stack of the
 * plans into a flat list sorted by hash; a lookup hashes the wanted uris the same way, searches
 * the list by bisection and confirms a hit by comparing the uris themselves. The entries point
 * into plans kept alive by the scan map stored beside them, so the list and that map are replaced
 * and cleared together.
 */
#include "session/scope/planstackindex.h"

#include <algorithm>
#include <functional>

namespace pq::session {

namespace {

std::uint64_t uriHash(const std::string& uri)
{
    return std::hash<std::string>{}(uri);
}

// A 64-bit finaliser: spreads the bits of each element before they are combined.
std::uint64_t mix(std::uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

std::vector<std::string> sortedUnique(std::vector<std::string> uris)
{
    std::sort(uris.begin(), uris.end());
    uris.erase(std::unique(uris.begin(), uris.end()), uris.end());
    return uris;
}

} // namespace

// Sorting and removing repeats first makes the result independent of order: hashes {7, 3, 7} and
// {3, 7} both start from mix(2) and then fold in 3 and 7.
std::uint64_t PlanStackIndex::setHash(std::vector<std::uint64_t> uriHashes)
{
    std::sort(uriHashes.begin(), uriHashes.end());
    uriHashes.erase(std::unique(uriHashes.begin(), uriHashes.end()), uriHashes.end());
    std::uint64_t hash = mix(uriHashes.size());
    for (std::uint64_t h : uriHashes)
        hash = mix(hash ^ (h + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2)));
    return hash;
}

// The uris passed in must already be sorted and free of repeats; only the stack's side is put in
// that form here.
bool PlanStackIndex::sameSet(const kit::DuplicateStack& stack, std::vector<std::string> uris)
{
    std::vector<std::string> members;
    members.reserve(stack.members().size());
    for (const auto& member : stack.members())
        members.push_back(member->uri());
    return sortedUnique(std::move(members)) == uris;
}

void PlanStackIndex::clear()
{
    m_stacks.clear();
    m_source.reset();
}

void PlanStackIndex::update(const GroupScanMap& scans)
{
    if (m_source && m_source->isSameVersion(scans))
        return;
    rebuild(scans);
}

void PlanStackIndex::rebuild(const GroupScanMap& scans)
{
    m_stacks.clear();
    m_stacks.reserve(scans.size());
    // The copy is kept before the walk, and the walk goes over the copy, because the entries'
    // pointers rely on its snapshots staying alive.
    m_source = scans;
    std::vector<std::uint64_t> hashes;
    for (const auto& [id, snapshot] : *m_source) {
        if (!snapshot.plan)
            continue;
        for (const kit::ReviewCluster& cluster : snapshot.plan->clusters()) {
            for (const kit::DuplicateStack& stack : cluster.stacks()) {
                // This counts members, not distinct uris.
                if (stack.members().size() < 2)
                    continue;
                hashes.clear();
                for (const auto& member : stack.members())
                    hashes.push_back(uriHash(member->uri()));
                // setHash takes its argument by value, so it sorts a copy and this buffer is
                // reused for the next stack.
                m_stacks.push_back(Entry{setHash(hashes), &stack});
            }
        }
    }
    // Stability keeps equal hashes in the order met, which lets the first of several stacks with
    // one member set win in find.
    std::stable_sort(m_stacks.begin(), m_stacks.end(), [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
}

const kit::DuplicateStack* PlanStackIndex::find(const std::vector<std::string>& memberURIs) const
{
    std::vector<std::uint64_t> hashes;
    hashes.reserve(memberURIs.size());
    for (const auto& uri : memberURIs)
        hashes.push_back(uriHash(uri));
    const std::uint64_t hash = setHash(std::move(hashes));
    auto it = std::lower_bound(m_stacks.begin(), m_stacks.end(), hash,
                               [](const Entry& entry, std::uint64_t value) { return entry.hash < value; });
    if (it == m_stacks.end() || it->hash != hash)
        return nullptr;
    const std::vector<std::string> wanted = sortedUnique(memberURIs);
    // Different sets can share a hash, so each entry of the equal run is compared in full before
    // it is returned.
    for (; it != m_stacks.end() && it->hash == hash; ++it)
        if (sameSet(*it->stack, wanted))
            return it->stack;
    return nullptr;
}

} // namespace pq::session
