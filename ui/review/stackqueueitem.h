// The value records of the review queue: one stack to review, and a group the
// review may continue into once its own stacks run out. Plain values, any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pq::ui::review {

struct StackQueueItem {
    std::string id;                       // the stack's id; undo entries refer to it
    std::vector<std::string> memberURIs;
    bool manual = false;                  // reviewed without the automatic recommendation
    std::optional<std::string> groupTitle; // set for items of a continuation group

    bool operator==(const StackQueueItem&) const = default;
};

struct StackQueueContinuationGroup {
    std::string id;
    std::string title;
    std::vector<std::string> memberURIs;

    bool operator==(const StackQueueContinuationGroup&) const = default;
};

namespace detail {
inline void hashMix(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
inline void hashStrings(std::size_t& seed, const std::vector<std::string>& values)
{
    hashMix(seed, values.size());
    for (const auto& v : values)
        hashMix(seed, std::hash<std::string>{}(v));
}
} // namespace detail

} // namespace pq::ui::review

template <>
struct std::hash<pq::ui::review::StackQueueItem> {
    std::size_t operator()(const pq::ui::review::StackQueueItem& item) const noexcept
    {
        using namespace pq::ui::review::detail;
        std::size_t seed = std::hash<std::string>{}(item.id);
        hashStrings(seed, item.memberURIs);
        hashMix(seed, item.manual ? 1 : 0);
        hashMix(seed, item.groupTitle ? std::hash<std::string>{}(*item.groupTitle) + 1 : 0);
        return seed;
    }
};

template <>
struct std::hash<pq::ui::review::StackQueueContinuationGroup> {
    std::size_t operator()(const pq::ui::review::StackQueueContinuationGroup& group) const noexcept
    {
        using namespace pq::ui::review::detail;
        std::size_t seed = std::hash<std::string>{}(group.id);
        hashMix(seed, std::hash<std::string>{}(group.title));
        hashStrings(seed, group.memberURIs);
        return seed;
    }
};
