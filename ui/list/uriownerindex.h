// Which of a number of uri sets (stacks, snapshots: "owners") hold each uri,
// and, for a list of uris, how many of each owner's uris the list holds.
// This is what lets a row find the stacks or snapshots that overlap it by
// looking up its own uris once, instead of testing every owner in turn.
//
// Laid out flat, since it is rebuilt for every run that needs it: an
// open-addressing table of uri entries whose keys are views into the
// caller's strings (which must outlive the index), each entry's owners
// chained through one list. Not shared between threads: any thread may
// build and use its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pq::ui::list {

class URIOwnerIndex {
public:
    // Room for this many uri entries (repeats included) without growing.
    explicit URIOwnerIndex(std::size_t uris);

    // Files the uris under the next owner number (0, 1, …); a uri given
    // twice is filed once. Returns the owner's number and how many distinct
    // uris it has.
    template <class URIs>
    std::pair<std::uint32_t, std::size_t> addOwner(const URIs& uris)
    {
        const std::uint32_t owner = m_ownerCount++;
        std::size_t distinct = 0;
        for (const auto& uri : uris)
            distinct += file(owner, uri) ? 1 : 0;
        m_shared.push_back(0);
        return {owner, distinct};
    }

    std::uint32_t ownerCount() const { return m_ownerCount; }

    // Calls visit(owner, shared) once for every owner that holds at least one
    // of the uris, with the number of its distinct uris among them (a uri
    // listed twice counts once), in no particular order.
    template <class Visit>
    void visitOverlaps(const std::vector<std::string>& uris, Visit visit)
    {
        countShared(uris);
        for (std::uint32_t owner : m_touched) {
            visit(owner, static_cast<std::size_t>(m_shared[owner]));
            m_shared[owner] = 0;
        }
        m_touched.clear();
    }

private:
    static constexpr std::uint32_t kNone = 0xffffffffu;
    static constexpr std::uint64_t kIndexMask = 0xffffffffu;

    struct Entry {
        std::string_view uri;
        std::uint32_t head;
        std::uint32_t stamp;
    };
    struct Link {
        std::uint32_t owner;
        std::uint32_t next;
    };

    // Whether the uri was new to the owner.
    bool file(std::uint32_t owner, std::string_view uri);
    void countShared(const std::vector<std::string>& uris);
    void grow();

    // A slot holds the entry number + 1 in its low half (0: empty) and the
    // high half of the uri's hash, so that most misses touch no entry.
    static std::uint64_t tagOf(std::size_t hash) { return static_cast<std::uint64_t>(hash) & ~kIndexMask; }
    std::size_t slotOf(std::string_view uri, std::size_t hash) const;

    std::vector<std::uint64_t> m_slots;
    std::size_t m_mask = 0;
    std::vector<Entry> m_entries;
    std::vector<Link> m_links;
    std::vector<std::uint32_t> m_shared;
    std::vector<std::uint32_t> m_touched;
    std::uint32_t m_ownerCount = 0;
    std::uint32_t m_stamp = 0;
};

} // namespace pq::ui::list
