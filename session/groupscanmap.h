// The published scan state of every group: an immutable map from group id to
// GroupScanSnapshot. Copying one (handing it to a screen) copies a shared
// pointer; the next version, made with a few entries changed, shares every
// untouched part with this one, so a publication costs in proportion to the
// groups that changed, not to the size of the map.
//
// Shape: a two-level table of 64 x 64 buckets picked by the id's hash; an
// edit copies the top level (64 pointers), the pages and buckets it touches,
// and makes new entries for what it sets. Entries are never changed in place.
//
// Threads: a GroupScanMap is immutable once made: any thread may read and
// copy it, and a snapshot it shares stays valid for as long as it is held.
// An Editor belongs to one thread until finish().
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "session/groupscansnapshot.h"

namespace pq::session {

class GroupScanMap {
    struct Entry;
    struct Page;
    struct Root;
    static constexpr std::size_t fanOut = 64;

public:
    using key_type = std::string;
    using mapped_type = GroupScanSnapshot;
    using value_type = std::pair<const std::string, GroupScanSnapshot>;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = GroupScanMap::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = const value_type&;

        const_iterator() = default;
        reference operator*() const;
        pointer operator->() const { return &**this; }
        const_iterator& operator++();
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const
        {
            return m_root == other.m_root && m_page == other.m_page && m_bucket == other.m_bucket
                && m_entry == other.m_entry;
        }

    private:
        friend class GroupScanMap;
        const_iterator(const Root* root, std::size_t page, std::size_t bucket, std::size_t entry);
        // Moves on to the next entry from the current position, or to end().
        void settle();

        const Root* m_root = nullptr;
        std::size_t m_page = fanOut;
        std::size_t m_bucket = 0;
        std::size_t m_entry = 0;
    };
    using iterator = const_iterator;

    // Empty.
    GroupScanMap();

    bool empty() const;
    std::size_t size() const;
    const_iterator begin() const;
    const_iterator end() const;
    const_iterator find(const std::string& id) const;
    std::size_t count(const std::string& id) const { return find(id) == end() ? 0 : 1; }
    bool contains(const std::string& id) const { return count(id) > 0; }
    // Throws std::out_of_range when absent, as a standard map does.
    const GroupScanSnapshot& at(const std::string& id) const;
    // The group's snapshot held by this map, kept alive by the pointer alone;
    // null when absent. A list row can keep it without copying.
    std::shared_ptr<const GroupScanSnapshot> share(const std::string& id) const;
    // Both maps are the same version (one was copied from the other).
    bool isSameVersion(const GroupScanMap& other) const { return m_root == other.m_root; }

    // A snapshot made into an entry ahead of its edit, on any thread: the
    // edit then only places it. Immutable once made.
    class Prepared {
    public:
        Prepared() = default;
        explicit Prepared(GroupScanSnapshot snapshot);
        explicit operator bool() const { return bool(m_entry); }
        const GroupScanSnapshot& snapshot() const;

    private:
        friend class GroupScanMap;
        std::shared_ptr<const Entry> m_entry;
    };

    // Makes the next version of a map: sets and erases entries of a private
    // copy of the parts they touch; finish() hands out the new map.
    class Editor {
    public:
        explicit Editor(const GroupScanMap& base);
        void set(const std::string& id, GroupScanSnapshot snapshot);
        // Sets the prepared snapshot under its own id, without a copy.
        void set(Prepared prepared);
        void erase(const std::string& id);
        // The edited map, or the base itself when nothing was changed. The
        // editor starts over from the new map afterwards.
        GroupScanMap finish();

    private:
        // The page and bucket of the hash, made private to this edit.
        std::vector<std::shared_ptr<const Entry>>& ownBucket(std::size_t hash);
        void place(std::shared_ptr<const Entry> entry);

        std::shared_ptr<const Root> m_base;
        std::shared_ptr<Root> m_root;
        std::bitset<fanOut> m_ownedPages;
        std::bitset<fanOut * fanOut> m_ownedBuckets;
    };

private:
    explicit GroupScanMap(std::shared_ptr<const Root> root) : m_root(std::move(root)) {}
    const Entry* findEntry(const std::string& id) const;

    std::shared_ptr<const Root> m_root;
};

} // namespace pq::session
