// A hash map keyed by identity keys, which compare by canonical
// equivalence: keys are held in their composed form and every lookup
// composes its key first (nothing to do for ASCII keys).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "storage/json/textkey.h"

namespace pq::storage {

template <class Value>
class IdentityKeyMap {
public:
    using Map = std::unordered_map<std::string, Value>;

    void reserve(std::size_t count) { m_map.reserve(count); }
    // Inserts, or replaces the value of an equal key.
    void assign(std::string_view key, Value value) { m_map.insert_or_assign(composedText(key), std::move(value)); }
    // Nothing when the key is not held.
    const Value* find(std::string_view key) const
    {
        const auto it = m_map.find(composedText(key));
        return it == m_map.end() ? nullptr : &it->second;
    }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    std::size_t size() const { return m_map.size(); }
    bool empty() const { return m_map.empty(); }
    // (composed key, value) pairs in no particular order.
    typename Map::const_iterator begin() const { return m_map.begin(); }
    typename Map::const_iterator end() const { return m_map.end(); }

private:
    Map m_map;
};

} // namespace pq::storage
