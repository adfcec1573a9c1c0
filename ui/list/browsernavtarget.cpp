/*
 * Turns a navigation target into a presentation string and a hash. Both branch on the alternative
 * the variant holds; the hash folds one field after another into a running seed, so the order of
 * those calls is part of its result.
 */
#include "ui/list/browsernavtarget.h"

#include <string_view>

namespace pq::ui::list {

namespace {

void mix(std::size_t& seed, std::size_t value)
{
    // Shifting the old seed makes the result depend on order, so the same two uris swapped
    // normally hash differently.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

void mixText(std::size_t& seed, std::string_view text)
{
    mix(seed, std::hash<std::string_view>{}(text));
}

void mixURIs(std::size_t& seed, const std::vector<std::string>& uris)
{
    // The count goes in first, so the hash also reflects where the list ends and the next field
    // begins.
    mix(seed, uris.size());
    for (const std::string& uri : uris)
        mixText(seed, uri);
}

} // namespace

std::string BrowserNavTarget::identity() const
{
    if (const Group* g = group())
        return "group:" + g->id;
    return "stack:" + std::get<Stack>(m_value).id;
}

} // namespace pq::ui::list

std::size_t std::hash<pq::ui::list::BrowserNavTarget>::operator()(const pq::ui::list::BrowserNavTarget& target) const noexcept
{
    using namespace pq::ui::list;
    std::size_t seed = 0;
    if (const BrowserNavTarget::Group* g = target.group()) {
        mix(seed, 0);
        mixText(seed, g->id);
        mixText(seed, g->title);
        mixURIs(seed, g->memberURIs);
        if (g->childAxis) {
            mix(seed, 1);
            mixText(seed, pq::kit::rawValue(*g->childAxis));
        } else {
            mix(seed, 0);
        }
        mix(seed, g->childAllowsCascade ? 1 : 0);
    } else {
        const BrowserNavTarget::Stack& s = *target.stack();
        mix(seed, 1);
        mixText(seed, s.id);
        mixURIs(seed, s.memberURIs);
        mix(seed, s.manual ? 1 : 0);
    }
    return seed;
}
