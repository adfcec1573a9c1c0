// A hash map keyed by identity keys, which compare by canonical
// equivalence: keys are held in their composed form and every lookup
// composes its key first (nothing to do for ASCII keys, which are looked up
// without a copy).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "kit/text.h"
#include "kit/textkey.h"
#include "storage/dedup/flattextmap.h"

namespace pq::storage {

template <class Value>
class IdentityKeyMap {
public:
    // (composed key, value); the key's text belongs to the map.
    using Entry = typename FlatTextMap<Value>::Entry;
    using const_iterator = typename FlatTextMap<Value>::const_iterator;

    void reserve(std::size_t count) { m_map.reserve(count); }
    // Inserts, or replaces the value of an equal key.
    void assign(std::string_view key, Value value)
    {
        if (kit::isAscii(key))
            m_map.assign(key, std::move(value));
        else
            m_map.assign(kit::composedText(key), std::move(value));
    }
    // Inserts when no equal key is held. The value held under the key, and
    // whether it was inserted. A value that was not inserted is left as given.
    std::pair<Value*, bool> tryEmplace(std::string_view key, Value&& value)
    {
        if (kit::isAscii(key))
            return m_map.tryEmplace(key, std::move(value));
        return m_map.tryEmplace(kit::composedText(key), std::move(value));
    }
    // Nothing when the key is not held.
    const Value* find(std::string_view key) const
    {
        if (m_map.empty())
            return nullptr;
        if (kit::isAscii(key))
            return m_map.find(key);
        return m_map.find(kit::composedText(key));
    }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Removes the key, when it is held.
    void erase(std::string_view key)
    {
        if (kit::isAscii(key))
            m_map.erase(key);
        else
            m_map.erase(kit::composedText(key));
    }
    std::size_t size() const { return m_map.size(); }
    bool empty() const { return m_map.empty(); }
    // (composed key, value) pairs in insertion order.
    const_iterator begin() const { return m_map.begin(); }
    const_iterator end() const { return m_map.end(); }

private:
    FlatTextMap<Value> m_map;
};

} // namespace pq::storage
