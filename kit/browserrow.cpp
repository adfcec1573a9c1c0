/*
 * Builds the rows of the browser list and thins them out. A group's row takes its flags from a
 * scan status, which aggregate can derive from the statuses of children; stack and single rows
 * need no status, as their data arrives with the entries. The duplicates filter decides from a
 * row's kind and flags alone, so what the builders set determines what stays visible. Nothing is
 * kept between calls.
 */
#include "kit/browserrow.h"

#include <algorithm>

namespace pq::kit {

namespace {

BrowserRow groupRow(const BrowserAssetGroup& group, const BrowserGroupScanStatus& status)
{
    BrowserRow row;
    row.id = group.id;
    row.kind = BrowserRow::Kind::group;
    row.title = group.title;
    row.memberCount = group.memberCount();
    row.startDate = group.startDate;
    row.endDate = group.endDate;
    row.coverAssetURIs = group.coverAssetURIs;
    row.memberAssetURIs = group.memberAssetURIs;
    // A single photo has nothing to scan or review, whatever its status says.
    if (row.memberCount < 2)
        return row;
    using Case = BrowserGroupScanStatus::Case;
    // An analyzing group sets both flags because the duplicates filter tests only isPendingScan. A
    // failed scan counts as pending too, so its group stays listed; ready with 0 recoverable is no
    // duplicate and is filtered out.
    switch (status.kind()) {
    case Case::analyzing:
        row.isPendingScan = true;
        row.isActivelyAnalyzing = true;
        row.analyzingDone = status.done();
        row.analyzingTotal = status.total();
        break;
    case Case::ready:
        row.recoverableCount = status.recoverable();
        row.isDuplicateContent = status.recoverable() > 0;
        break;
    case Case::empty:
        row.offersManualReview = true;
        break;
    case Case::unknown:
    case Case::pending:
    case Case::failed:
        row.isPendingScan = true;
        break;
    }
    return row;
}

// The shifted seed enters each step, so the order of the calls affects the result; unsigned
// overflow simply wraps.
void hashCombine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

// Fewer than two members give empty, even over an own status; then an own status other than
// unknown wins outright, and only without one do the children count. Children ready(3, 1),
// ready(2, 2) and failed give ready(5, 3); one more child still pending makes it pending.
BrowserGroupScanStatus BrowserGroupScanStatus::aggregate(const std::optional<BrowserGroupScanStatus>& own,
                                                         std::int64_t memberCount,
                                                         const std::vector<BrowserGroupScanStatus>& children)
{
    if (memberCount < 2)
        return empty();
    if (own && own->kind() != Case::unknown)
        return *own;
    if (children.empty())
        return unknown();
    bool busy = false;
    bool anyFailed = false;
    std::int64_t recoverableSum = 0;
    std::int64_t stackSum = 0;
    for (const BrowserGroupScanStatus& child : children) {
        switch (child.kind()) {
        case Case::empty:
            break;
        case Case::analyzing:
        case Case::unknown:
        case Case::pending:
            busy = true;
            break;
        case Case::failed:
            anyFailed = true;
            break;
        case Case::ready:
            recoverableSum += child.recoverable();
            stackSum += child.stackCount();
            break;
        }
    }
    // Unfinished children come first: the sum could still grow, so no partial count is reported.
    if (busy)
        return pending();
    if (recoverableSum >= 1)
        return ready(recoverableSum, stackSum);
    // Nothing is recoverable here; a failed child keeps the result from claiming an empty scan.
    return anyFailed ? failed() : empty();
}

// Rows keep the order of the groups; status is asked once per group, by its id.
std::vector<BrowserRow> BrowserRow::groupRows(const std::vector<BrowserAssetGroup>& groups, const StatusLookup& status)
{
    std::vector<BrowserRow> rows;
    rows.reserve(groups.size());
    for (const BrowserAssetGroup& group : groups)
        rows.push_back(groupRow(group, status(group.id)));
    return rows;
}

std::vector<BrowserRow> BrowserRow::rows(const std::vector<StackEntry>& stacks, const std::vector<SingleEntry>& singles)
{
    std::vector<BrowserRow> rows;
    rows.reserve(stacks.size() + singles.size());
    for (const StackEntry& stack : stacks) {
        BrowserRow row;
        row.id = stack.id;
        row.kind = Kind::stack;
        row.title = stack.title;
        row.memberCount = static_cast<std::int64_t>(stack.memberURIs.size());
        row.recoverableCount = stack.recoverable;
        row.isDuplicateContent = stack.recoverable >= 1 && stack.memberURIs.size() > 1;
        row.startDate = stack.start;
        row.endDate = stack.end;
        row.coverAssetURIs = stack.coverURIs;
        row.memberAssetURIs = stack.memberURIs;
        row.stackKind = stack.kind;
        rows.push_back(std::move(row));
    }
    for (const SingleEntry& single : singles) {
        BrowserRow row;
        row.id = "single:" + single.uri;
        row.kind = Kind::singleton;
        row.title = "Photo";
        row.memberCount = 1;
        row.startDate = single.date;
        row.endDate = single.date;
        row.coverAssetURIs = {single.uri};
        row.memberAssetURIs = {single.uri};
        row.stackKind = DuplicateStackKind::singleton;
        rows.push_back(std::move(row));
    }
    // Of two rows ending at 200, one with 3 recoverable precedes one with 1; a row ending at 100
    // follows both, even with 9. Rows that tie on the id too keep their insertion order, stacks
    // before singles.
    std::stable_sort(rows.begin(), rows.end(), [](const BrowserRow& a, const BrowserRow& b) {
        if (a.endDate != b.endDate)
            return a.endDate > b.endDate;
        if (a.recoverableCount != b.recoverableCount)
            return a.recoverableCount > b.recoverableCount;
        return AssetCulling::compareUris(a.id, b.id) < 0;
    });
    return rows;
}

std::string_view rawValue(BrowserRow::Kind kind)
{
    switch (kind) {
    case BrowserRow::Kind::group:
        return "group";
    case BrowserRow::Kind::stack:
        return "stack";
    case BrowserRow::Kind::singleton:
        return "singleton";
    }
    return {};
}

std::optional<BrowserRow::Kind> browserRowKindFromRaw(std::string_view raw)
{
    // A new kind must be added to this list as well as to rawValue, or its text reads as nothing.
    for (BrowserRow::Kind kind : {BrowserRow::Kind::group, BrowserRow::Kind::stack, BrowserRow::Kind::singleton})
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

namespace BrowserRowFilter {

std::vector<BrowserRow> rows(std::vector<BrowserRow> rows, bool duplicatesOnly)
{
    if (!duplicatesOnly)
        return rows;
    std::erase_if(rows, [](const BrowserRow& row) {
        if (row.kind == BrowserRow::Kind::singleton)
            return true;
        // Tested before the duplicate flag, which groupRow sets only for a ready scan; without
        // this a waiting group would vanish.
        if (row.kind == BrowserRow::Kind::group && row.isPendingScan)
            return false;
        return row.offersManualReview || !row.isDuplicateContent;
    });
    return rows;
}

} // namespace BrowserRowFilter

} // namespace pq::kit

std::size_t std::hash<pq::kit::BrowserRow>::operator()(const pq::kit::BrowserRow& row) const noexcept
{
    using pq::kit::hashCombine;
    // Rows that compare equal must hash equal, so mix in only fields that equality compares too.
    std::size_t seed = 0;
    const std::hash<std::string> text;
    const std::hash<std::int64_t> integer;
    const std::hash<double> real;
    hashCombine(seed, text(row.id));
    hashCombine(seed, static_cast<std::size_t>(row.kind));
    hashCombine(seed, text(row.title));
    hashCombine(seed, integer(row.memberCount));
    hashCombine(seed, integer(row.recoverableCount));
    hashCombine(seed, row.isDuplicateContent);
    hashCombine(seed, row.isPendingScan);
    hashCombine(seed, row.isActivelyAnalyzing);
    hashCombine(seed, integer(row.analyzingDone));
    hashCombine(seed, integer(row.analyzingTotal));
    hashCombine(seed, row.offersManualReview);
    hashCombine(seed, real(row.startDate.seconds));
    hashCombine(seed, real(row.endDate.seconds));
    // Each list's length goes in before its entries: covers {a} with members {b} feed 1, a, 1, b,
    // whereas covers {a, b} without members feed 2, a, b, 0.
    for (const std::vector<std::string>* list : {&row.coverAssetURIs, &row.memberAssetURIs.values()}) {
        hashCombine(seed, list->size());
        for (const std::string& uri : *list)
            hashCombine(seed, text(uri));
    }
    // Nothing hashes apart from every kind.
    hashCombine(seed, row.stackKind ? static_cast<std::size_t>(*row.stackKind) + 1 : 0);
    return seed;
}
