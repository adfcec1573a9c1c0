// What a level of the browser list pushes when a row is opened: a group,
// which opens a child level over its photos, or a stack, which opens the
// review of its photos. A plain value; equality and hashing cover every
// field. Any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/browsergrouping.h"

namespace pq::ui::list {

class BrowserNavTarget {
public:
    struct Group {
        std::string id;
        std::string title;
        std::vector<std::string> memberURIs;
        // The axis the child level starts on; none lets the child choose.
        std::optional<kit::BrowserRegroupAxis> childAxis;
        // The child may drill further down on its own.
        bool childAllowsCascade = false;

        bool operator==(const Group&) const = default;
    };

    struct Stack {
        std::string id;
        std::vector<std::string> memberURIs;
        // Reviewed as a stack of their own (a manual row, a single photo, a
        // group of one photo) rather than a stack found by the analysis.
        bool manual = false;

        bool operator==(const Stack&) const = default;
    };

    BrowserNavTarget(Group group) : m_value(std::move(group)) {}
    BrowserNavTarget(Stack stack) : m_value(std::move(stack)) {}

    bool isGroup() const { return std::holds_alternative<Group>(m_value); }
    bool isStack() const { return std::holds_alternative<Stack>(m_value); }
    // Nothing for the other case.
    const Group* group() const { return std::get_if<Group>(&m_value); }
    const Stack* stack() const { return std::get_if<Stack>(&m_value); }
    const std::variant<Group, Stack>& value() const { return m_value; }

    // The identity for presentation: "group:" or "stack:" and the row id, so
    // a group and a stack from one row id never share one.
    std::string identity() const;

    // Same case, every field equal; member uris in order.
    bool operator==(const BrowserNavTarget&) const = default;

private:
    std::variant<Group, Stack> m_value;
};

} // namespace pq::ui::list

// Fed in field order: the case (0 group, 1 stack), the id, the group's title,
// the count of member uris and each uri, for a group 0 without a child axis
// or 1 and the axis's raw value, then the Bool.
template <>
struct std::hash<pq::ui::list::BrowserNavTarget> {
    std::size_t operator()(const pq::ui::list::BrowserNavTarget& target) const noexcept;
};
