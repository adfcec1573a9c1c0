// The photos a rails host stands for, by uri, with the set the decision
// store's lists are filtered by. Made once and shared: the rails of each
// stack of one group take the same scope, so moving on to the next stack of
// a large group does not hash the group's uris again.
//
// Threads: immutable once made; any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pq::ui::rails {

class RailsScope {
public:
    static std::shared_ptr<const RailsScope> make(std::vector<std::string> uris)
    {
        return std::shared_ptr<const RailsScope>(new RailsScope(std::move(uris)));
    }
    RailsScope(const RailsScope&) = delete;
    RailsScope& operator=(const RailsScope&) = delete;

    // As given, repeats included.
    const std::vector<std::string>& uris() const { return m_uris; }
    // Views into uris().
    const std::unordered_set<std::string_view>& set() const { return m_set; }
    bool contains(std::string_view uri) const { return m_set.contains(uri); }

private:
    explicit RailsScope(std::vector<std::string> uris)
        : m_uris(std::move(uris))
    {
        m_set.reserve(m_uris.size());
        for (const std::string& uri : m_uris)
            m_set.insert(uri);
    }

    const std::vector<std::string> m_uris;
    std::unordered_set<std::string_view> m_set;
};

} // namespace pq::ui::rails
