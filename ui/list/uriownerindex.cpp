/*
 * Maps each uri to the chain of owners holding it, through a linear-probing hash table. Owners are
 * filed first through file(); countShared() then walks the chains of the looked-up uris and
 * tallies hits per owner, and visitOverlaps() reports those tallies and resets them for the next
 * lookup.
 */
#include "ui/list/uriownerindex.h"

namespace pq::ui::list {

namespace {

std::size_t hashOf(std::string_view uri)
{
    return std::hash<std::string_view>{}(uri);
}

} // namespace

URIOwnerIndex::URIOwnerIndex(std::size_t uris)
{
    // The capacity stays a power of two so that the mask can replace a modulo: 100 uris get 256
    // slots.
    std::size_t capacity = 16;
    while (capacity < uris * 2)
        capacity *= 2;
    m_slots.assign(capacity, 0);
    m_mask = capacity - 1;
    m_entries.reserve(uris);
    m_links.reserve(uris);
}

std::size_t URIOwnerIndex::slotOf(std::string_view uri, std::size_t hash) const
{
    const std::uint64_t tag = tagOf(hash);
    // Ends at the uri's slot or at the empty one where it belongs; the table is kept at most half
    // full, so an empty slot exists.
    for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
        const std::uint64_t slot = m_slots[i];
        if (slot == 0)
            return i;
        if ((slot & ~kIndexMask) == tag && m_entries[(slot & kIndexMask) - 1].uri == uri)
            return i;
    }
}

void URIOwnerIndex::grow()
{
    std::vector<std::uint64_t> old(m_slots.size() * 2, 0);
    old.swap(m_slots);
    m_mask = m_slots.size() - 1;
    for (std::uint64_t slot : old) {
        if (slot == 0)
            continue;
        // The slot keeps just the high half of the hash, while its position needs the low bits, so
        // the uri is hashed again.
        const std::size_t hash = hashOf(m_entries[(slot & kIndexMask) - 1].uri);
        std::size_t i = hash & m_mask;
        while (m_slots[i] != 0)
            i = (i + 1) & m_mask;
        m_slots[i] = slot;
    }
}

bool URIOwnerIndex::file(std::uint32_t owner, std::string_view uri)
{
    // Growing has to come before the slot reference below is taken, since it replaces the table.
    // With 16 slots, the ninth entry triggers it.
    if ((m_entries.size() + 1) * 2 > m_slots.size())
        grow();
    const std::size_t hash = hashOf(uri);
    std::uint64_t& slot = m_slots[slotOf(uri, hash)];
    if (slot == 0) {
        m_entries.push_back({uri, kNone, 0});
        slot = tagOf(hash) | m_entries.size();
    }
    Entry& entry = m_entries[(slot & kIndexMask) - 1];
    // Owners are filed one after the other: a repeat within the owner finds
    // itself at the head of the chain.
    if (entry.head != kNone && m_links[entry.head].owner == owner)
        return false;
    m_links.push_back({owner, entry.head});
    entry.head = static_cast<std::uint32_t>(m_links.size() - 1);
    return true;
}

void URIOwnerIndex::countShared(const std::vector<std::string>& uris)
{
    // A new stamp per call marks entries already counted, without clearing old marks.
    ++m_stamp;
    for (const std::string& uri : uris) {
        const std::uint64_t slot = m_slots[slotOf(uri, hashOf(uri))];
        if (slot == 0)
            continue;
        Entry& entry = m_entries[(slot & kIndexMask) - 1];
        if (entry.stamp == m_stamp)
            continue;
        entry.stamp = m_stamp;
        for (std::uint32_t l = entry.head; l != kNone; l = m_links[l].next) {
            const std::uint32_t owner = m_links[l].owner;
            // The first hit lists the owner once, which relies on tallies starting at zero.
            if (m_shared[owner]++ == 0)
                m_touched.push_back(owner);
        }
    }
}

} // namespace pq::ui::list
