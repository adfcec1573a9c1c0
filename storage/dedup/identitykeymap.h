// A hash map keyed by identity keys, which compare by canonical
// equivalence: keys are held in their composed form and every lookup
// composes its key first (nothing to do for ASCII keys, which are looked up
// without a copy).
//
// The index of a whole library holds hundreds of thousands of keys and is
// rebuilt on every resolving pass, so it is laid out flat: the entries in
// insertion order (their addresses never move), and an open-addressing table
// of entry numbers probed linearly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "storage/json/textkey.h"

namespace pq::storage {

template <class Value>
class IdentityKeyMap {
public:
    // (composed key, value).
    using Entry = std::pair<std::string, Value>;
    using const_iterator = typename std::deque<Entry>::const_iterator;

    void reserve(std::size_t count)
    {
        if (count > m_entries.size())
            growTo(count);
    }

    // Inserts, or replaces the value of an equal key.
    template <class Key>
    void assign(Key&& key, Value value)
    {
        const auto [entry, inserted] = tryEmplace(std::forward<Key>(key), std::move(value));
        if (!inserted)
            *entry = std::move(value);
    }

    // Inserts when no equal key is held. The value held under the key, and
    // whether it was inserted. A value that was not inserted is left as given.
    template <class Key>
    std::pair<Value*, bool> tryEmplace(Key&& key, Value&& value)
    {
        if constexpr (std::is_same_v<std::remove_cvref_t<Key>, std::string> && !std::is_lvalue_reference_v<Key>) {
            std::string composed = isAscii(key) ? std::move(key) : composedText(key);
            return emplaceComposed(std::move(composed), std::move(value));
        } else {
            const std::string_view text(key);
            if (isAscii(text))
                return emplaceComposed(text, std::move(value));
            return emplaceComposed(composedText(text), std::move(value));
        }
    }

    // Nothing when the key is not held.
    const Value* find(std::string_view key) const
    {
        if (m_entries.empty())
            return nullptr;
        if (isAscii(key))
            return findComposed(key);
        return findComposed(composedText(key));
    }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    // (composed key, value) pairs in insertion order.
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

    // Hands every (composed key, value) pair over, in insertion order, and
    // leaves the map empty.
    template <class Function>
    void drain(Function&& function)
    {
        for (Entry& entry : m_entries)
            function(std::move(entry.first), std::move(entry.second));
        m_entries.clear();
        m_hashes.clear();
        m_slots.clear();
        m_mask = 0;
    }

private:
    static constexpr std::uint32_t kEmpty = 0;

    static bool isAscii(std::string_view text)
    {
        const char* p = text.data();
        std::size_t n = text.size();
        std::uint64_t high = 0;
        for (; n >= 8; p += 8, n -= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            high |= word;
        }
        for (; n > 0; ++p, --n)
            high |= static_cast<unsigned char>(*p);
        return (high & 0x8080808080808080ull) == 0;
    }

    static std::size_t hashOf(std::string_view composed) { return std::hash<std::string_view>{}(composed); }

    // A slot holds the entry number + 1 (kEmpty for none) in its low half
    // and the high half of the key's hash, so that most probes that miss
    // never touch an entry.
    static std::uint32_t numberOf(std::uint64_t slot) { return static_cast<std::uint32_t>(slot); }
    static std::uint64_t tagOf(std::size_t hash) { return static_cast<std::uint64_t>(hash) & 0xffffffff00000000ull; }

    // The slot that holds the key, or the empty slot where it would go.
    std::size_t slotOf(std::string_view composed, std::size_t hash) const
    {
        const std::uint64_t tag = tagOf(hash);
        std::size_t slot = hash & m_mask;
        for (;;) {
            const std::uint64_t content = m_slots[slot];
            const std::uint32_t number = numberOf(content);
            if (number == kEmpty)
                return slot;
            if ((content & 0xffffffff00000000ull) == tag && m_entries[number - 1].first == composed)
                return slot;
            slot = (slot + 1) & m_mask;
        }
    }

    const Value* findComposed(std::string_view composed) const
    {
        const std::uint32_t number = numberOf(m_slots[slotOf(composed, hashOf(composed))]);
        return number == kEmpty ? nullptr : &m_entries[number - 1].second;
    }

    template <class Key>
    std::pair<Value*, bool> emplaceComposed(Key&& composed, Value&& value)
    {
        // At most half the slots in use keeps the probes short.
        if ((m_entries.size() + 1) * 2 > m_slots.size())
            growTo(m_entries.size() + 1);
        const std::string_view text(composed);
        const std::size_t hash = hashOf(text);
        const std::size_t slot = slotOf(text, hash);
        if (const std::uint32_t number = numberOf(m_slots[slot]); number != kEmpty)
            return {&m_entries[number - 1].second, false};
        m_entries.emplace_back(std::string(std::forward<Key>(composed)), std::move(value));
        m_hashes.push_back(hash);
        m_slots[slot] = tagOf(hash) | m_entries.size();
        return {&m_entries.back().second, true};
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
            std::size_t slot = m_hashes[i] & m_mask;
            while (numberOf(m_slots[slot]) != kEmpty)
                slot = (slot + 1) & m_mask;
            m_slots[slot] = tagOf(m_hashes[i]) | (i + 1);
        }
    }

    std::deque<Entry> m_entries;
    // The hash of each entry's key, by entry: for growing.
    std::vector<std::size_t> m_hashes;
    std::vector<std::uint64_t> m_slots;
    std::size_t m_mask = 0;
};

} // namespace pq::storage
