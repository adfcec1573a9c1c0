/*
 * Converts between plain rows and lists of individually shared immutable rows, and compares two
 * such lists by content.
 */
#include "ui/list/sharedrows.h"

#include <algorithm>

namespace pq::ui::list {

SharedRows shareRows(std::vector<kit::BrowserRow> rows)
{
    SharedRows shared;
    shared.reserve(rows.size());
    for (kit::BrowserRow& row : rows)
        shared.push_back(std::make_shared<const kit::BrowserRow>(std::move(row)));
    return shared;
}

std::vector<kit::BrowserRow> rowValues(const SharedRows& rows)
{
    std::vector<kit::BrowserRow> values;
    values.reserve(rows.size());
    for (const SharedRow& row : rows)
        values.push_back(*row);
    return values;
}

bool sameRowValues(const SharedRows& a, const SharedRows& b)
{
    // A row both lists hold matches by pointer, which skips the full comparison; lists of
    // different length are unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const SharedRow& x, const SharedRow& y) { return x == y || *x == *y; });
}

} // namespace pq::ui::list
