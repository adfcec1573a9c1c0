/*
 * Stores group scan snapshots in a hash tree of fixed depth: a root points to pages, pages to
 * buckets, and buckets to entries that are not changed once made. Maps share whatever parts they
 * have in common. Changes go through an Editor, which copies the root on its first change, then
 * each page and bucket it touches once, and leaves the base map as it was. finish() hands the
 * edited tree out as a new map, from which the editor can go on.
 */
#include "session/groupscanmap.h"

#include <functional>
#include <stdexcept>

namespace pq::session {

struct GroupScanMap::Entry {
    // Made in place: the snapshot is moved once, from the caller's copy.
    Entry(std::size_t h, const std::string& id, GroupScanSnapshot&& snapshot)
        : hash(h)
        , value(id, std::move(snapshot))
    {
    }

    // Kept so that a search compares id strings only when the full hashes agree, and so that
    // place() need not hash again.
    std::size_t hash = 0;
    value_type value;
};

// A null page or bucket holds nothing. A bucket emptied by erase() stays in place, so readers must
// cope with both forms.
struct GroupScanMap::Page {
    std::array<std::shared_ptr<std::vector<std::shared_ptr<const Entry>>>, fanOut> buckets;
};

struct GroupScanMap::Root {
    std::array<std::shared_ptr<Page>, fanOut> pages;
    // Entries in the whole tree, kept in step by place() and erase() so that size() needs no walk.
    std::size_t size = 0;
};

namespace {

// std::hash promises equal results only within one run of the program, so neither the hash nor the
// order of iteration may be stored or relied on.
std::size_t hashOf(const std::string& id)
{
    return std::hash<std::string>{}(id);
}

// The page picks on the low bits, the bucket on the next ones.
std::size_t pageOf(std::size_t hash, std::size_t fanOut)
{
    return hash % fanOut;
}

// Dividing first drops the digits the page was picked on; otherwise all entries of a page would
// fall into one bucket. With a fan-out of 16, hash 1234 goes to page 2 and, as 1234 / 16 is 77, to
// bucket 13.
std::size_t bucketOf(std::size_t hash, std::size_t fanOut)
{
    return (hash / fanOut) % fanOut;
}

} // namespace

// Default maps share one empty root, so m_root can be dereferenced without a test for null.
GroupScanMap::GroupScanMap()
{
    static const std::shared_ptr<const Root> empty = std::make_shared<Root>();
    m_root = empty;
}

bool GroupScanMap::empty() const
{
    return m_root->size == 0;
}

std::size_t GroupScanMap::size() const
{
    return m_root->size;
}

GroupScanMap::const_iterator GroupScanMap::begin() const
{
    // The first position may hold no entry; settle() moves on to one, or to end() in an empty map.
    const_iterator it(m_root.get(), 0, 0, 0);
    it.settle();
    return it;
}

GroupScanMap::const_iterator GroupScanMap::end() const
{
    return const_iterator(m_root.get(), fanOut, 0, 0);
}

// The pointer is borrowed: it is good only while something still holds the entry.
const GroupScanMap::Entry* GroupScanMap::findEntry(const std::string& id) const
{
    const std::size_t hash = hashOf(id);
    const auto& page = m_root->pages[pageOf(hash, fanOut)];
    if (!page)
        return nullptr;
    const auto& bucket = page->buckets[bucketOf(hash, fanOut)];
    if (!bucket)
        return nullptr;
    for (const auto& entry : *bucket) {
        if (entry->hash == hash && entry->value.first == id)
            return entry.get();
    }
    return nullptr;
}

// Repeats the search of findEntry() because an iterator needs the three indexes, not the entry.
GroupScanMap::const_iterator GroupScanMap::find(const std::string& id) const
{
    const std::size_t hash = hashOf(id);
    const std::size_t pageIndex = pageOf(hash, fanOut);
    const std::size_t bucketIndex = bucketOf(hash, fanOut);
    const auto& page = m_root->pages[pageIndex];
    if (!page || !page->buckets[bucketIndex])
        return end();
    const auto& bucket = *page->buckets[bucketIndex];
    for (std::size_t i = 0; i < bucket.size(); ++i) {
        if (bucket[i]->hash == hash && bucket[i]->value.first == id)
            return const_iterator(m_root.get(), pageIndex, bucketIndex, i);
    }
    return end();
}

const GroupScanSnapshot& GroupScanMap::at(const std::string& id) const
{
    const Entry* entry = findEntry(id);
    if (!entry)
        throw std::out_of_range("no group scan for " + id);
    return entry->value.second;
}

std::shared_ptr<const GroupScanSnapshot> GroupScanMap::share(const std::string& id) const
{
    const std::size_t hash = hashOf(id);
    const auto& page = m_root->pages[pageOf(hash, fanOut)];
    if (!page || !page->buckets[bucketOf(hash, fanOut)])
        return nullptr;
    for (const auto& entry : *page->buckets[bucketOf(hash, fanOut)]) {
        // Points at the snapshot but shares ownership of its entry: nothing is copied, and the
        // snapshot outlives the map without keeping the rest of the tree alive.
        if (entry->hash == hash && entry->value.first == id)
            return std::shared_ptr<const GroupScanSnapshot>(entry, &entry->value.second);
    }
    return nullptr;
}

// The root is passed as a plain pointer, so a map that holds it must outlive the iterator.
GroupScanMap::const_iterator::const_iterator(const Root* root, std::size_t page, std::size_t bucket, std::size_t entry)
    : m_root(root), m_page(page), m_bucket(bucket), m_entry(entry)
{
}

GroupScanMap::const_iterator::reference GroupScanMap::const_iterator::operator*() const
{
    return (*m_root->pages[m_page]->buckets[m_bucket])[m_entry]->value;
}

GroupScanMap::const_iterator& GroupScanMap::const_iterator::operator++()
{
    ++m_entry;
    settle();
    return *this;
}

// Stays put on a valid entry, else goes forward to the next one. Past the last entry of bucket 5
// it tries bucket 6 from entry 0, and after the last bucket the next page from bucket 0.
void GroupScanMap::const_iterator::settle()
{
    while (m_page < fanOut) {
        const auto& page = m_root->pages[m_page];
        if (page) {
            while (m_bucket < fanOut) {
                const auto& bucket = page->buckets[m_bucket];
                if (bucket && m_entry < bucket->size())
                    return;
                ++m_bucket;
                m_entry = 0;
            }
        }
        ++m_page;
        m_bucket = 0;
        m_entry = 0;
    }
    // end(): the same position whatever the walk went through.
    m_bucket = 0;
    m_entry = 0;
}

GroupScanMap::Editor::Editor(const GroupScanMap& base) : m_base(base.m_root) {}

// Gives the bucket for a hash in a form that may be written to. Each level is copied shallowly the
// first time it is touched, so untouched pages, buckets and entries stay shared with the base.
std::vector<std::shared_ptr<const GroupScanMap::Entry>>& GroupScanMap::Editor::ownBucket(std::size_t hash)
{
    if (!m_root)
        m_root = std::make_shared<Root>(*m_base);
    const std::size_t pageIndex = pageOf(hash, fanOut);
    const std::size_t bucketIndex = bucketOf(hash, fanOut);
    std::shared_ptr<Page>& page = m_root->pages[pageIndex];
    if (!m_ownedPages.test(pageIndex)) {
        page = page ? std::make_shared<Page>(*page) : std::make_shared<Page>();
        m_ownedPages.set(pageIndex);
    }
    auto& bucket = page->buckets[bucketIndex];
    // One flat index for each bucket of the tree: with a fan-out of 16, page 2 and bucket 13 give
    // 45.
    const std::size_t owned = pageIndex * fanOut + bucketIndex;
    if (!m_ownedBuckets.test(owned)) {
        bucket = bucket ? std::make_shared<std::vector<std::shared_ptr<const Entry>>>(*bucket)
                        : std::make_shared<std::vector<std::shared_ptr<const Entry>>>();
        m_ownedBuckets.set(owned);
    }
    return *bucket;
}

GroupScanMap::Prepared::Prepared(GroupScanSnapshot snapshot)
{
    // Copied out first, so that the key does not refer into the snapshot being moved from. Hashing
    // and allocation are done here, which leaves the editor only the placing.
    const std::string id = snapshot.id;
    m_entry = std::make_shared<const Entry>(hashOf(id), id, std::move(snapshot));
}

const GroupScanSnapshot& GroupScanMap::Prepared::snapshot() const
{
    return m_entry->value.second;
}

// The key is the id given, which is not compared with the snapshot's own; a Prepared takes its key
// from the snapshot.
void GroupScanMap::Editor::set(const std::string& id, GroupScanSnapshot snapshot)
{
    place(std::make_shared<const Entry>(hashOf(id), id, std::move(snapshot)));
}

void GroupScanMap::Editor::set(Prepared prepared)
{
    place(std::move(prepared.m_entry));
}

void GroupScanMap::Editor::place(std::shared_ptr<const Entry> entry)
{
    const std::size_t hash = entry->hash;
    const std::string& id = entry->value.first;
    auto& bucket = ownBucket(hash);
    for (auto& existing : bucket) {
        if (existing->hash == hash && existing->value.first == id) {
            // A replacement leaves the size alone. Maps that share the old entry keep it, since
            // only this editor's copy of the bucket changes.
            existing = std::move(entry);
            return;
        }
    }
    bucket.push_back(std::move(entry));
    ++m_root->size;
}

void GroupScanMap::Editor::erase(const std::string& id)
{
    // Nothing is copied for an id the map does not hold.
    const GroupScanMap current(m_root ? std::shared_ptr<const Root>(m_root) : m_base);
    // Looks in the edited tree once there is one, so an id set earlier through this editor is
    // found too.
    if (!current.findEntry(id))
        return;
    const std::size_t hash = hashOf(id);
    auto& bucket = ownBucket(hash);
    for (auto it = bucket.begin(); it != bucket.end(); ++it) {
        if ((*it)->hash == hash && (*it)->value.first == id) {
            bucket.erase(it);
            --m_root->size;
            return;
        }
    }
}

GroupScanMap GroupScanMap::Editor::finish()
{
    // Without changes the result shares the base's root.
    if (!m_root)
        return GroupScanMap(m_base);
    GroupScanMap made(std::shared_ptr<const Root>(std::move(m_root)));
    // Later edits start from the map just made.
    m_base = made.m_root;
    m_root.reset();
    // The pages and buckets now belong to the map handed out. With the marks left set, the next
    // change would write straight into that map instead of a copy.
    m_ownedPages.reset();
    m_ownedBuckets.reset();
    return made;
}

} // namespace pq::session
