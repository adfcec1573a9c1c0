// A SAX handler that builds a JSON document bottom-up: a value joins its
// container only once it is whole. The readers of the decisions file use it
// two ways: one takes the entries of the top lists as they end, the other
// keeps what was whole when the text broke off. Containers nested deeper
// than platform::kJsonNestingLimit stop the parse (tooDeep()): what was
// whole before them stays.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/boundedjson.h"

namespace pq::decisions {

// `Owner` derives from it and has `bool takeWhole(Json&)`, called for every
// whole value inside a container: true when it took the value.
template <class Owner>
class WholeJsonValues {
public:
    using Json = nlohmann::json;

    struct Open {
        Json value;
        // Under which key it goes into its parent object.
        std::string key;
    };

    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(Json::number_integer_t value) { return put(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(value); }
    bool number_float(Json::number_float_t value, const std::string&) { return put(value); }
    bool string(std::string& value) { return put(std::move(value)); }
    bool binary(Json::binary_t&) { return false; }
    bool key(std::string& key)
    {
        m_key = std::move(key);
        return true;
    }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    // The whole document, when the text was whole.
    const std::optional<Json>& root() const { return m_root; }
    // The containers still open where the text broke off, outermost first.
    const std::vector<Open>& open() const { return m_open; }
    // The parse stopped at a container nested too deeply.
    bool tooDeep() const { return m_tooDeep; }

private:
    bool put(Json value)
    {
        if (m_open.empty()) {
            m_root = std::move(value);
            return true;
        }
        if (static_cast<Owner*>(this)->takeWhole(value))
            return true;
        Json& parent = m_open.back().value;
        if (parent.is_object())
            parent[std::exchange(m_key, {})] = std::move(value);
        else
            parent.push_back(std::move(value));
        return true;
    }
    bool open(Json value)
    {
        if (m_open.size() >= platform::kJsonNestingLimit) {
            m_tooDeep = true;
            return false;
        }
        m_open.push_back({std::move(value), std::exchange(m_key, {})});
        return true;
    }
    bool close()
    {
        Open done = std::move(m_open.back());
        m_open.pop_back();
        m_key = std::move(done.key);
        return put(std::move(done.value));
    }

    std::vector<Open> m_open;
    std::string m_key;
    std::optional<Json> m_root;
    bool m_tooDeep = false;
};

} // namespace pq::decisions
