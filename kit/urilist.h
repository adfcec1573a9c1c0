// A list of photo uris that groups and rows share: a copy shares the list.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace pq::kit {

// Immutable once made. A folder of 50,000 photos lists every uri in its
// groups, in the rows made from them and in each copy of those rows; each
// copy of a uri list was a copy of every string in it.
class UriList {
public:
    UriList() = default;
    UriList(std::vector<std::string> uris)
        : m_uris(uris.empty() ? nullptr : std::make_shared<const std::vector<std::string>>(std::move(uris)))
    {
    }
    UriList(std::initializer_list<std::string> uris)
        : UriList(std::vector<std::string>(uris))
    {
    }

    const std::vector<std::string>& values() const { return m_uris ? *m_uris : none(); }
    operator const std::vector<std::string>&() const { return values(); }

    auto begin() const { return values().begin(); }
    auto end() const { return values().end(); }
    auto rbegin() const { return values().rbegin(); }
    auto rend() const { return values().rend(); }
    std::size_t size() const { return m_uris ? m_uris->size() : 0; }
    bool empty() const { return !m_uris; }
    const std::string& front() const { return values().front(); }
    const std::string& back() const { return values().back(); }
    const std::string& operator[](std::size_t i) const { return values()[i]; }

    friend bool operator==(const UriList& a, const UriList& b)
    {
        return a.m_uris == b.m_uris || a.values() == b.values();
    }
    friend bool operator==(const UriList& a, const std::vector<std::string>& b) { return a.values() == b; }

private:
    static const std::vector<std::string>& none()
    {
        static const std::vector<std::string> empty;
        return empty;
    }

    std::shared_ptr<const std::vector<std::string>> m_uris;
};

} // namespace pq::kit
