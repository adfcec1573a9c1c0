/*
 * Checks how groups, duplicate stacks and single photos become rows of one common type, how those
 * rows are ordered and filtered, and how scan statuses combine. A group row takes its counts and
 * flags from a status looked up by group id, while stack and single rows take theirs from the
 * entry itself and are merged into one sorted list. The filter decides from the row's kind and
 * flags alone, so it is tested on rows made by hand, apart from the code that sets those flags.
 * Equality spans the whole row, which lets the tests compare complete rows.
 */
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "kit/browserrow.h"

using namespace pq::kit;

namespace {

using Status = BrowserGroupScanStatus;

// The start lies as many seconds before the end as there are members: 5 members ending at 1000
// start at 995.
BrowserAssetGroup group(const std::string& id, int members, double end = 1000)
{
    std::vector<std::string> uris;
    for (int i = 0; i < members; ++i)
        uris.push_back(id + "/" + std::to_string(i));
    // std::min keeps the reverse range inside the list. Ten members give the last three as covers,
    // last one first; one member gives itself, and none gives an empty list.
    std::vector<std::string> covers(uris.rbegin(), uris.rbegin() + std::min(members, 3));
    return BrowserAssetGroup(id, "Title " + id, Date{end - members}, Date{end}, uris, covers);
}

// The stack starts 10 s before its end. At least one member is needed, since the cover is read
// with front().
BrowserRow::StackEntry stack(const std::string& id, double end, std::int64_t recoverable, int members = 2,
                             DuplicateStackKind kind = DuplicateStackKind::nearDuplicate)
{
    BrowserRow::StackEntry s;
    s.id = id;
    s.title = "Stack " + id;
    for (int i = 0; i < members; ++i)
        s.memberURIs.push_back(id + "/" + std::to_string(i));
    s.coverURIs = {s.memberURIs.front()};
    s.recoverable = recoverable;
    s.kind = kind;
    s.start = Date{end - 10};
    s.end = Date{end};
    return s;
}

std::vector<std::string> ids(const std::vector<BrowserRow>& rows)
{
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back(r.id);
    return out;
}

} // namespace

TEST(BrowserRow, KindRawValues)
{
    EXPECT_EQ(rawValue(BrowserRow::Kind::group), "group");
    EXPECT_EQ(rawValue(BrowserRow::Kind::stack), "stack");
    EXPECT_EQ(rawValue(BrowserRow::Kind::singleton), "singleton");
    for (auto kind : {BrowserRow::Kind::group, BrowserRow::Kind::stack, BrowserRow::Kind::singleton})
        EXPECT_EQ(browserRowKindFromRaw(rawValue(kind)), kind);
    for (const char* raw : {"", "Group", "single", "stacks"})
        EXPECT_EQ(browserRowKindFromRaw(raw), std::nullopt);
}

TEST(BrowserRow, GroupRowFromStatus)
{
    // With fewer than two photos there is nothing to compare, so the status is ignored: ready(3,
    // 1) on one photo still gives 0 recoverable and no flags. From two photos on, pending,
    // unknown, analysing and failed all count as a scan still to come, and only analysing carries
    // progress, 5 of 20. Manual review is offered for empty but not for ready(0, 1).
    struct Case {
        const char* name;
        int members;
        Status status;
        std::int64_t recoverable;
        bool duplicate, pending, analyzing;
        std::int64_t done, total;
        bool manual;
    } cases[] = {
        {"one photo ready", 1, Status::ready(3, 1), 0, false, false, false, 0, 0, false},
        {"one photo analysing", 1, Status::analyzing(1, 1), 0, false, false, false, 0, 0, false},
        {"one photo failed", 1, Status::failed(), 0, false, false, false, 0, 0, false},
        {"no photo", 0, Status::pending(), 0, false, false, false, 0, 0, false},
        {"analysing", 20, Status::analyzing(5, 20), 0, false, true, true, 5, 20, false},
        {"ready with duplicates", 10, Status::ready(4, 2), 4, true, false, false, 0, 0, false},
        {"ready without recoverable", 10, Status::ready(0, 1), 0, false, false, false, 0, 0, false},
        {"empty", 2, Status::empty(), 0, false, false, false, 0, 0, true},
        {"failed", 2, Status::failed(), 0, false, true, false, 0, 0, false},
        {"pending", 5, Status::pending(), 0, false, true, false, 0, 0, false},
        {"unknown", 5, Status::unknown(), 0, false, true, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto g = group("g", c.members);
        const auto rows = BrowserRow::groupRows({g}, [&](const std::string&) { return c.status; });
        ASSERT_EQ(rows.size(), 1u);
        // The values go by position. Swapping two of the same type, such as the duplicate, pending
        // and analysing flags, would still compile and check the wrong thing.
        const BrowserRow expected{g.id,        BrowserRow::Kind::group, g.title,       c.members,
                                  c.recoverable, c.duplicate,           c.pending,     c.analyzing,
                                  c.done,      c.total,                 c.manual,      g.startDate,
                                  g.endDate,   g.coverAssetURIs,        g.memberAssetURIs, std::nullopt};
        EXPECT_EQ(rows[0], expected);
    }
}

TEST(BrowserRow, GroupRowsAskEachStatusOnceInOrder)
{
    const std::vector<BrowserAssetGroup> groups{group("b", 3), group("a", 4), group("c", 1)};
    // The recorded ids show one lookup per group in input order, even for c, whose single photo
    // makes the answer irrelevant.
    std::vector<std::string> asked;
    const auto rows = BrowserRow::groupRows(groups, [&](const std::string& id) {
        asked.push_back(id);
        return id == "a" ? Status::ready(2, 1) : Status::pending();
    });
    EXPECT_EQ(asked, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_TRUE(rows[0].isPendingScan);
    EXPECT_EQ(rows[1].recoverableCount, 2);
    EXPECT_FALSE(rows[2].isPendingScan);
    EXPECT_TRUE(BrowserRow::groupRows({}, [](const std::string&) { return Status::unknown(); }).empty());
}

TEST(BrowserGroupScanStatus, Aggregate)
{
    // An own status wins in these cases unless it is absent or unknown; then the children decide.
    // A child that is pending, analysing or unknown makes the result pending. Otherwise
    // recoverable photos beat a failure, and a failure beats having found nothing. Ready children
    // add up, so ready(2, 1) and ready(3, 2) give ready(5, 3), but a sum without recoverable
    // photos becomes empty. Fewer than two members give empty whatever the statuses say.
    struct Case {
        const char* name;
        std::optional<Status> own;
        std::int64_t members;
        std::vector<Status> children;
        Status result;
    } cases[] = {
        {"one photo", Status::ready(2, 1), 1, {Status::ready(2, 1)}, Status::empty()},
        {"no photo", std::nullopt, 0, {Status::pending()}, Status::empty()},
        {"own status wins", Status::ready(2, 1), 10, {Status::pending(), Status::failed()}, Status::ready(2, 1)},
        {"own failed wins", Status::failed(), 10, {Status::ready(3, 1)}, Status::failed()},
        {"own analysing wins", Status::analyzing(1, 9), 10, {}, Status::analyzing(1, 9)},
        {"nothing known", std::nullopt, 10, {}, Status::unknown()},
        {"own unknown, no children", Status::unknown(), 10, {}, Status::unknown()},
        {"ready sums", std::nullopt, 10, {Status::ready(2, 1), Status::ready(3, 2)}, Status::ready(5, 3)},
        {"own unknown defers to children", Status::unknown(), 10, {Status::ready(2, 1), Status::empty()},
         Status::ready(2, 1)},
        {"stacks without recoverable drop", std::nullopt, 10, {Status::ready(0, 1), Status::empty()}, Status::empty()},
        {"failed beats nothing", std::nullopt, 10, {Status::failed(), Status::ready(0, 0)}, Status::failed()},
        {"recoverable beats failed", std::nullopt, 10, {Status::failed(), Status::ready(1, 1)}, Status::ready(1, 1)},
        {"pending is busy", std::nullopt, 10, {Status::pending(), Status::ready(4, 2)}, Status::pending()},
        {"analysing is busy", std::nullopt, 10, {Status::ready(4, 2), Status::analyzing(1, 2)}, Status::pending()},
        {"unknown is busy", std::nullopt, 10, {Status::failed(), Status::unknown()}, Status::pending()},
        {"all empty", std::nullopt, 10, {Status::empty(), Status::empty()}, Status::empty()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Status::aggregate(c.own, c.members, c.children), c.result);
    }
}

TEST(BrowserGroupScanStatus, EqualityComparesCaseAndPayload)
{
    EXPECT_EQ(Status::ready(2, 1), Status::ready(2, 1));
    EXPECT_NE(Status::ready(2, 1), Status::ready(1, 2));
    // A ready status with zero counts is still distinct from empty, so equality cannot rest on the
    // numbers alone.
    EXPECT_NE(Status::ready(0, 0), Status::empty());
    EXPECT_NE(Status::analyzing(2, 1), Status::ready(2, 1));
    EXPECT_NE(Status::pending(), Status::unknown());
    EXPECT_EQ(Status::analyzing(5, 20).done(), 5);
    EXPECT_EQ(Status::analyzing(5, 20).total(), 20);
    // A value that the case does not carry reads as 0, not as a number stored for something else.
    EXPECT_EQ(Status::analyzing(5, 20).recoverable(), 0);
    EXPECT_EQ(Status::ready(3, 2).recoverable(), 3);
    EXPECT_EQ(Status::ready(3, 2).stackCount(), 2);
}

TEST(BrowserRow, StackAndSingleRows)
{
    // The ends 200, 150 and 100 put the single photo between the two stacks, which shows that both
    // kinds are sorted together and not listed one after the other.
    const auto rows = BrowserRow::rows({stack("s1", 100, 2, 1, DuplicateStackKind::burstIdentifier),
                                        stack("s2", 200, 1, 3, DuplicateStackKind::nearDuplicate)},
                                       {{"file:///u.jpg", Date{150}}});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"s2", "single:file:///u.jpg", "s1"}));

    const BrowserRow expectedStack{"s2",   BrowserRow::Kind::stack, "Stack s2", 3,     1,
                                   true,   false,                   false,      0,     0,
                                   false,  Date{190},               Date{200},  {"s2/0"}, {"s2/0", "s2/1", "s2/2"},
                                   DuplicateStackKind::nearDuplicate};
    EXPECT_EQ(rows[0], expectedStack);

    // The prefix keeps the id apart from a stack whose id is the bare uri. Start and end are the
    // same date, and the photo is both the only member and the cover.
    const BrowserRow expectedSingle{"single:file:///u.jpg", BrowserRow::Kind::singleton, "Photo", 1, 0, false, false,
                                    false, 0, 0, false, Date{150}, Date{150}, {"file:///u.jpg"}, {"file:///u.jpg"},
                                    DuplicateStackKind::singleton};
    EXPECT_EQ(rows[1], expectedSingle);

    // Recoverable photos but a single member: nothing to review.
    EXPECT_EQ(rows[2].recoverableCount, 2);
    EXPECT_FALSE(rows[2].isDuplicateContent);
    EXPECT_EQ(rows[2].stackKind, DuplicateStackKind::burstIdentifier);
    EXPECT_TRUE(BrowserRow::rows({}, {}).empty());
}

TEST(BrowserRow, RowOrder)
{
    // Rows go by end date, latest first, then by recoverable count, highest first, then by id. In
    // the third case dates and counts are all equal and the full ids decide: single:a precedes
    // stack-2 because i sorts before t, not because singles go first.
    struct Case {
        const char* name;
        std::vector<BrowserRow::StackEntry> stacks;
        std::vector<BrowserRow::SingleEntry> singles;
        std::vector<std::string> order;
    } cases[] = {
        {"later end first", {stack("a", 100, 5), stack("b", 300, 0)}, {{"u", Date{200}}}, {"b", "single:u", "a"}},
        {"same end: more recoverable first", {stack("z", 100, 0), stack("y", 100, 3)}, {{"a", Date{100}}},
         {"y", "single:a", "z"}},
        {"same end and count: smaller id first", {stack("stack-2", 100, 0)}, {{"a", Date{100}}, {"b", Date{100}}},
         {"single:a", "single:b", "stack-2"}},
        {"ids compare by code point", {stack("Z", 100, 0), stack("a", 100, 0), stack("\u00e9", 100, 0)}, {},
         {"Z", "a", "\u00e9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(BrowserRow::rows(c.stacks, c.singles)), c.order);
    }
    // Equal ids keep their incoming order.
    auto first = stack("same", 100, 0);
    auto second = stack("same", 100, 0);
    // The title is the only difference between the two, so it tells which came first. A sort that
    // is not stable could swap them.
    second.title = "second";
    const auto rows = BrowserRow::rows({first, second}, {});
    EXPECT_EQ(rows[0].title, "Stack same");
    EXPECT_EQ(rows[1].title, "second");
}

TEST(BrowserRowFilter, DuplicatesOnly)
{
    auto row = [](const char* id, BrowserRow::Kind kind, bool pending, bool duplicate, bool manual) {
        BrowserRow r;
        r.id = id;
        r.kind = kind;
        r.isPendingScan = pending;
        r.isDuplicateContent = duplicate;
        r.offersManualReview = manual;
        return r;
    };
    using K = BrowserRow::Kind;
    // A pending group is kept whatever its other flags say. Any other row needs the duplicate flag
    // and must not offer manual review. Pending counts for groups only, so a pending stack is
    // dropped, and a single is dropped even with both flags set.
    struct Case {
        BrowserRow row;
        bool kept;
    } cases[] = {
        {row("pending group", K::group, true, false, false), true},
        {row("pending group, manual", K::group, true, false, true), true},
        {row("duplicate group", K::group, false, true, false), true},
        {row("plain group", K::group, false, false, false), false},
        {row("manual group marked duplicate", K::group, false, true, true), false},
        {row("manual group", K::group, false, false, true), false},
        {row("duplicate stack", K::stack, false, true, false), true},
        {row("plain stack", K::stack, false, false, false), false},
        {row("pending stack", K::stack, true, false, false), false},
        {row("manual stack marked duplicate", K::stack, false, true, true), false},
        {row("single", K::singleton, false, false, false), false},
        {row("single marked duplicate and pending", K::singleton, true, true, false), false},
    };
    // The kept ids are collected in table order, so the comparison also fails if filtering
    // reorders the rows.
    std::vector<BrowserRow> all;
    std::vector<std::string> kept;
    for (const Case& c : cases) {
        all.push_back(c.row);
        if (c.kept)
            kept.push_back(c.row.id);
    }
    EXPECT_EQ(ids(BrowserRowFilter::rows(all, true)), kept);
    EXPECT_EQ(BrowserRowFilter::rows(all, false), all);
    EXPECT_TRUE(BrowserRowFilter::rows({}, true).empty());
}

TEST(BrowserRow, EqualityAndHashCoverEveryField)
{
    // The base must differ from each change made below, or that variant would equal it. It has two
    // members, s/0 and s/1, one recoverable photo, the cover s/0 and the duplicate flag set.
    const auto base = BrowserRow::rows({stack("s", 100, 1)}, {})[0];
    // One variant per field. A field added to the row needs its own variant and a larger count
    // here, since the loop cannot notice one that is missing.
    std::vector<BrowserRow> variants(16, base);
    variants[0].id = "t";
    variants[1].kind = BrowserRow::Kind::group;
    variants[2].title = "other";
    variants[3].memberCount = 7;
    variants[4].recoverableCount = 9;
    variants[5].isDuplicateContent = false;
    variants[6].isPendingScan = true;
    variants[7].isActivelyAnalyzing = true;
    variants[8].analyzingDone = 1;
    variants[9].analyzingTotal = 1;
    variants[10].offersManualReview = true;
    variants[11].startDate = Date{1};
    variants[12].endDate = Date{1};
    variants[13].coverAssetURIs = {"s/1"};
    // The same uris in another order: member order is part of the value.
    variants[14].memberAssetURIs = {"s/1", "s/0"};
    variants[15].stackKind = std::nullopt;
    const std::hash<BrowserRow> hash;
    std::unordered_set<std::size_t> hashes{hash(base)};
    for (size_t i = 0; i < variants.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(variants[i], base);
        hashes.insert(hash(variants[i]));
    }
    // The set drops repeats, so it reaches 17 only if the base and the 16 variants all hash
    // differently. A field left out of the hash would repeat the base's value.
    EXPECT_EQ(hashes.size(), variants.size() + 1);
    EXPECT_EQ(hash(BrowserRow(base)), hash(base));
    // base goes in twice and counts once, while variants[3] differs in its member count alone.
    std::unordered_set<BrowserRow> set{base, base, variants[3]};
    EXPECT_EQ(set.size(), 2u);
}
