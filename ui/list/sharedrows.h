// Rows a level's lists share: the status patch's rows, the rows after the
// decision overlay and the rows the list shows hold the same immutable row
// wherever it is the same, so a list of a hundred thousand photos' groups
// is kept once, and a row that stays is passed on by pointer, not copied.
//
// Threads: a shared row is immutable once made; any thread may read it.
#pragma once

#include <memory>
#include <vector>

#include "kit/browserrow.h"

namespace pq::ui::list {

using SharedRow = std::shared_ptr<const kit::BrowserRow>;
using SharedRows = std::vector<SharedRow>;

SharedRows shareRows(std::vector<kit::BrowserRow> rows);
// Copies of the rows, in their order.
std::vector<kit::BrowserRow> rowValues(const SharedRows& rows);
// The same rows, by value (shared or not).
bool sameRowValues(const SharedRows& a, const SharedRows& b);

} // namespace pq::ui::list
