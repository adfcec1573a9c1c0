// A hash map from texts, compared byte for byte, for maps with hundreds of
// thousands of keys that are rebuilt often (the identity key index of a
// whole library on every resolving pass). It is laid out flat: the keys'
// text in a few large blocks, the entries in insertion order in chunks of
// a thousand (their addresses never move), and an open-addressing table of
// entry numbers probed linearly. An erased entry keeps its place, marked,
// until the map goes. The value type must be default-constructible.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace pq::storage {

template <class Value>
class FlatTextMap {
public:
    // (key, value); the key's text belongs to the map.
    using Entry = std::pair<std::string_view, Value>;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = const Entry&;

        const_iterator() = default;
        reference operator*() const { return m_map->entryAt(m_index); }
        pointer operator->() const { return &m_map->entryAt(m_index); }
        const_iterator& operator++()
        {
            m_index = m_map->liveFrom(m_index + 1);
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }

    private:
        friend class FlatTextMap;
        const_iterator(const FlatTextMap* map, std::size_t index)
            : m_map(map)
            , m_index(index)
        {
        }
        const FlatTextMap* m_map = nullptr;
        std::size_t m_index = 0;
    };

    FlatTextMap() = default;
    // The blocks move with the entries, so the keys stay where they are.
    FlatTextMap(FlatTextMap&& other) noexcept { swap(other); }
    FlatTextMap& operator=(FlatTextMap&& other) noexcept
    {
        FlatTextMap taken;
        taken.swap(other);
        swap(taken);
        return *this;
    }
    // The keys are copied into the new map's own blocks.
    FlatTextMap(const FlatTextMap& other)
    {
        reserve(other.size());
        for (const auto& [key, value] : other)
            emplaceKey(key, Value(value));
    }
    FlatTextMap& operator=(const FlatTextMap& other)
    {
        if (this != &other) {
            FlatTextMap copy(other);
            *this = std::move(copy);
        }
        return *this;
    }

    void reserve(std::size_t count)
    {
        if (count > m_size)
            growTo(count);
    }

    // Inserts, or replaces the value of an equal key.
    void assign(std::string_view key, Value value)
    {
        const auto [entry, inserted] = tryEmplace(key, std::move(value));
        if (!inserted)
            *entry = std::move(value);
    }

    // Inserts when no equal key is held. The value held under the key, and
    // whether it was inserted. A value that was not inserted is left as given.
    std::pair<Value*, bool> tryEmplace(std::string_view key, Value&& value) { return emplaceKey(key, std::move(value)); }

    // Nothing when the key is not held.
    const Value* find(std::string_view key) const
    {
        if (m_size == 0)
            return nullptr;
        const std::uint32_t number = numberOf(m_slots[slotOf(key, hashOf(key))]);
        return number == kEmpty ? nullptr : &entryAt(number - 1).second;
    }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Removes the key, when it is held.
    void erase(std::string_view key)
    {
        if (m_size == 0)
            return;
        std::size_t hole = slotOf(key, hashOf(key));
        const std::uint32_t number = numberOf(m_slots[hole]);
        if (number == kEmpty)
            return;
        if (m_erased.size() < m_size)
            m_erased.resize(m_size, false);
        m_erased[number - 1] = true;
        ++m_erasedCount;
        entryAt(number - 1).second = Value();
        // Shift the rest of the probe run back, so that no search stops
        // early at the hole.
        std::size_t slot = hole;
        for (;;) {
            slot = (slot + 1) & m_mask;
            const std::uint32_t next = numberOf(m_slots[slot]);
            if (next == kEmpty)
                break;
            const std::size_t home = m_hashes[next - 1] & m_mask;
            const bool staysPut = hole <= slot ? (hole < home && home <= slot) : (hole < home || home <= slot);
            if (staysPut)
                continue;
            m_slots[hole] = m_slots[slot];
            hole = slot;
        }
        m_slots[hole] = kEmpty;
    }

    std::size_t size() const { return m_size - m_erasedCount; }
    bool empty() const { return size() == 0; }
    // (key, value) pairs in insertion order.
    const_iterator begin() const { return const_iterator(this, liveFrom(0)); }
    const_iterator end() const { return const_iterator(this, m_size); }

    void swap(FlatTextMap& other) noexcept
    {
        m_blocks.swap(other.m_blocks);
        std::swap(m_blockNext, other.m_blockNext);
        std::swap(m_blockFree, other.m_blockFree);
        m_chunks.swap(other.m_chunks);
        std::swap(m_size, other.m_size);
        m_erased.swap(other.m_erased);
        std::swap(m_erasedCount, other.m_erasedCount);
        m_hashes.swap(other.m_hashes);
        m_slots.swap(other.m_slots);
        std::swap(m_mask, other.m_mask);
    }

private:
    static constexpr std::uint32_t kEmpty = 0;
    static constexpr std::size_t kChunkShift = 10;
    static constexpr std::size_t kChunkSize = std::size_t{1} << kChunkShift;

    bool isErased(std::size_t index) const { return index < m_erased.size() && m_erased[index]; }
    // The first entry from index on that is not erased, or m_size.
    std::size_t liveFrom(std::size_t index) const
    {
        while (index < m_size && isErased(index))
            ++index;
        return index;
    }

    Entry& entryAt(std::size_t index) { return m_chunks[index >> kChunkShift][index & (kChunkSize - 1)]; }
    const Entry& entryAt(std::size_t index) const { return m_chunks[index >> kChunkShift][index & (kChunkSize - 1)]; }

    static std::size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

    // A slot holds the entry number + 1 (kEmpty for none) in its low half
    // and the high half of the key's hash, so that most probes that miss
    // never touch an entry.
    static std::uint32_t numberOf(std::uint64_t slot) { return static_cast<std::uint32_t>(slot); }
    static std::uint64_t tagOf(std::size_t hash) { return static_cast<std::uint64_t>(hash) & 0xffffffff00000000ull; }

    // The slot that holds the key, or the empty slot where it would go.
    std::size_t slotOf(std::string_view key, std::size_t hash) const
    {
        const std::uint64_t tag = tagOf(hash);
        std::size_t slot = hash & m_mask;
        for (;;) {
            const std::uint64_t content = m_slots[slot];
            const std::uint32_t number = numberOf(content);
            if (number == kEmpty)
                return slot;
            if ((content & 0xffffffff00000000ull) == tag && entryAt(number - 1).first == key)
                return slot;
            slot = (slot + 1) & m_mask;
        }
    }

    std::pair<Value*, bool> emplaceKey(std::string_view key, Value&& value)
    {
        // At most half the slots in use keeps the probes short.
        if ((m_size + 1) * 2 > m_slots.size())
            growTo(m_size + 1);
        const std::size_t hash = hashOf(key);
        const std::size_t slot = slotOf(key, hash);
        if (const std::uint32_t number = numberOf(m_slots[slot]); number != kEmpty)
            return {&entryAt(number - 1).second, false};
        if ((m_size & (kChunkSize - 1)) == 0)
            m_chunks.push_back(std::make_unique<Entry[]>(kChunkSize));
        Entry& entry = entryAt(m_size);
        entry.first = stored(key);
        entry.second = std::move(value);
        ++m_size;
        m_hashes.push_back(hash);
        m_slots[slot] = tagOf(hash) | m_size;
        return {&entry.second, true};
    }

    // The text copied into the blocks.
    std::string_view stored(std::string_view text)
    {
        if (text.empty())
            return {};
        if (text.size() > m_blockFree) {
            const std::size_t size = std::max(kBlockSize, text.size());
            m_blocks.push_back(std::unique_ptr<char[]>(new char[size]));
            m_blockNext = m_blocks.back().get();
            m_blockFree = size;
        }
        char* start = m_blockNext;
        std::memcpy(start, text.data(), text.size());
        m_blockNext += text.size();
        m_blockFree -= text.size();
        return {start, text.size()};
    }

    void growTo(std::size_t count)
    {
        std::size_t capacity = 16;
        while (capacity < count * 2)
            capacity *= 2;
        if (capacity <= m_slots.size())
            return;
        m_slots.assign(capacity, kEmpty);
        m_mask = capacity - 1;
        m_hashes.reserve(count);
        for (std::size_t i = 0; i < m_hashes.size(); ++i) {
            if (isErased(i))
                continue;
            std::size_t slot = m_hashes[i] & m_mask;
            while (numberOf(m_slots[slot]) != kEmpty)
                slot = (slot + 1) & m_mask;
            m_slots[slot] = tagOf(m_hashes[i]) | (i + 1);
        }
    }

    static constexpr std::size_t kBlockSize = 64 * 1024;

    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_blockNext = nullptr;
    std::size_t m_blockFree = 0;
    std::vector<std::unique_ptr<Entry[]>> m_chunks;
    std::size_t m_size = 0;
    std::vector<bool> m_erased;
    std::size_t m_erasedCount = 0;
    // The hash of each entry's key, by entry: for growing.
    std::vector<std::size_t> m_hashes;
    std::vector<std::uint64_t> m_slots;
    std::size_t m_mask = 0;
};

} // namespace pq::storage
