#include "session/scanorder.h"

namespace pq::session {

ScanOrder ScanOrder::of(std::vector<GroupWorkItem> items)
{
    ScanOrder order;
    order.ids.reserve(items.size());
    order.items.reserve(items.size());
    order.position.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        GroupWorkItem& item = items[i];
        order.ids.push_back(item.id);
        if (order.position.try_emplace(item.id, i).second) {
            order.items.emplace(item.id, std::move(item));
            continue;
        }
        // The later item is the id's; the earlier one is still the one its
        // own place stands for. Repeated ids are rare: a walk back finds it.
        std::size_t previous = i - 1;
        while (order.ids[previous] != item.id)
            --previous;
        GroupWorkItem& kept = order.items.at(item.id);
        order.shadowed.emplace(previous, std::move(kept));
        kept = std::move(item);
    }
    return order;
}

} // namespace pq::session
