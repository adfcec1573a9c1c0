// Rows of the browser list (groups, stacks, single photos), the scan status of
// a group as the list sees it, and the duplicates-only filter.
//
// Pure functions over value records; they run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/browsergrouping.h"
#include "kit/reviewplan.h"

namespace pq::kit {

class BrowserGroupScanStatus {
public:
    enum class Case { analyzing, ready, unknown, pending, empty, failed };

    static BrowserGroupScanStatus analyzing(std::int64_t done, std::int64_t total)
    {
        return {Case::analyzing, done, total};
    }
    static BrowserGroupScanStatus ready(std::int64_t recoverable, std::int64_t stackCount)
    {
        return {Case::ready, recoverable, stackCount};
    }
    static BrowserGroupScanStatus unknown() { return {Case::unknown, 0, 0}; }
    static BrowserGroupScanStatus pending() { return {Case::pending, 0, 0}; }
    static BrowserGroupScanStatus empty() { return {Case::empty, 0, 0}; }
    static BrowserGroupScanStatus failed() { return {Case::failed, 0, 0}; }

    Case kind() const { return m_case; }
    // Payloads: 0 for any other case.
    std::int64_t done() const { return m_case == Case::analyzing ? m_first : 0; }
    std::int64_t total() const { return m_case == Case::analyzing ? m_second : 0; }
    std::int64_t recoverable() const { return m_case == Case::ready ? m_first : 0; }
    std::int64_t stackCount() const { return m_case == Case::ready ? m_second : 0; }

    // The status of a group split into sub-groups: its own status when it has
    // one, else what its sub-groups add up to; groups of fewer than two photos
    // are always empty.
    static BrowserGroupScanStatus aggregate(const std::optional<BrowserGroupScanStatus>& own,
                                            std::int64_t memberCount,
                                            const std::vector<BrowserGroupScanStatus>& children);

    bool operator==(const BrowserGroupScanStatus&) const = default;

private:
    BrowserGroupScanStatus(Case c, std::int64_t first, std::int64_t second)
        : m_case(c), m_first(first), m_second(second) {}

    Case m_case;
    std::int64_t m_first;
    std::int64_t m_second;
};

struct BrowserRow {
    enum class Kind { group, stack, singleton };

    // A stack of an analysed group's review plan.
    struct StackEntry {
        std::string id;
        std::string title;
        std::vector<std::string> memberURIs;
        std::vector<std::string> coverURIs;
        std::int64_t recoverable = 0;
        DuplicateStackKind kind = DuplicateStackKind::nearDuplicate;
        Date start;
        Date end;
    };

    // A photo of an analysed group that belongs to no stack.
    struct SingleEntry {
        std::string uri;
        Date date;
    };

    std::string id;
    Kind kind = Kind::group;
    std::string title;
    std::int64_t memberCount = 0;
    std::int64_t recoverableCount = 0;
    bool isDuplicateContent = false;
    bool isPendingScan = false;
    bool isActivelyAnalyzing = false;
    std::int64_t analyzingDone = 0;
    std::int64_t analyzingTotal = 0;
    bool offersManualReview = false;
    Date startDate;
    Date endDate;
    std::vector<std::string> coverAssetURIs;
    UriList memberAssetURIs;
    std::optional<DuplicateStackKind> stackKind;

    bool operator==(const BrowserRow&) const = default;

    using StatusLookup = std::function<BrowserGroupScanStatus(const std::string& groupId)>;

    // One group row per group, in their order; the lookup is called once per
    // group, in that order, on this thread.
    static std::vector<BrowserRow> groupRows(const std::vector<BrowserAssetGroup>& groups, const StatusLookup& status);
    // Stack and single-photo rows interleaved: latest end date first, then the
    // larger recoverable count, then the smaller id.
    static std::vector<BrowserRow> rows(const std::vector<StackEntry>& stacks, const std::vector<SingleEntry>& singles);
};

// Stored raw strings equal the case names.
std::string_view rawValue(BrowserRow::Kind kind);
std::optional<BrowserRow::Kind> browserRowKindFromRaw(std::string_view raw);

namespace BrowserRowFilter {

// With duplicatesOnly: the group rows still waiting for their scan, and the
// group and stack rows holding duplicates that are not left to manual review.
// Without it the rows come back as they are (move them in to avoid a copy).
std::vector<BrowserRow> rows(std::vector<BrowserRow> rows, bool duplicatesOnly);

} // namespace BrowserRowFilter

} // namespace pq::kit

template <>
struct std::hash<pq::kit::BrowserRow> {
    std::size_t operator()(const pq::kit::BrowserRow& row) const noexcept;
};
