/*
 * Checks the dedup cache envelope: the stamps that make it usable, how groups are found, upserted
 * and removed, and how two copies are merged without losing groups. The helpers build small
 * envelopes with times in plain seconds, so that cases can be read as stamps set against a winner.
 * Edits take a clock because they stamp the envelope, while a merge takes none and decides from
 * the stamps already stored. The last test covers groups read from a file, where unsound ones are
 * dropped and the others kept.
 */
#include "storage/dedup/dedupcacheenvelope.h"

#include <functional>

#include <gtest/gtest.h>

#include "platform/core/manualclock.h"

namespace pq::storage {
namespace {

using Keys = std::vector<std::string>;

// Counts on the same scale as setNow(), so setNow(5000) and at(5000) name the same moment.
kit::Date at(double seconds)
{
    return kit::Date{seconds};
}

// Without a time the group has no stamp of its own, which is not the same as an early stamp:
// upsert fills it in, and a merge falls back on the envelope's.
CachedGroup group(std::string key, std::optional<double> updatedAt = std::nullopt, Keys members = {"local:a"})
{
    CachedGroup g;
    g.groupKey = std::move(key);
    g.startDate = at(10);
    g.endDate = at(20);
    g.memberIds = std::move(members);
    if (updatedAt)
        g.updatedAt = at(*updatedAt);
    return g;
}

// Sets only what the tests vary; the fields not named here keep the type's defaults.
DedupCacheEnvelope envelope(double createdAt, double updatedAt, std::vector<CachedGroup> groups,
                            std::string sourceId = "apple.photos")
{
    DedupCacheEnvelope e;
    e.sourceId = std::move(sourceId);
    e.createdAt = at(createdAt);
    e.updatedAt = at(updatedAt);
    e.groups = std::move(groups);
    return e;
}

// Keeps the stored order, so comparing with a list checks the order of the groups as well as which
// ones are there.
Keys keysOf(const DedupCacheEnvelope& e)
{
    Keys keys;
    for (const auto& g : e.groups)
        keys.push_back(g.groupKey);
    return keys;
}

class DedupCacheEnvelopeTest : public testing::Test {
protected:
    void setNow(double seconds)
    {
        // The conversion from fractional seconds has to be spelled out, because a floating
        // duration does not turn into a whole-tick one by itself; what is finer than a tick is cut
        // off.
        m_clock.setWallNow(platform::WallTime(std::chrono::duration_cast<platform::WallTime::duration>(
            std::chrono::duration<double>(seconds))));
    }

    platform::ManualClock m_clock;
};

TEST_F(DedupCacheEnvelopeTest, NewEnvelopeCarriesTheCurrentStamps)
{
    setNow(5000);
    const auto e = DedupCacheEnvelope::make("local.folders", m_clock);
    EXPECT_EQ(e.schemaVersion, 5);
    EXPECT_EQ(e.sourceId, "local.folders");
    EXPECT_EQ(e.libraryFingerprint, std::nullopt);
    EXPECT_EQ(e.kitPeg, "Pelloquintar-1.0");
    EXPECT_EQ(e.analysisVersion, 2);
    EXPECT_EQ(e.createdAt, at(5000));
    EXPECT_EQ(e.updatedAt, at(5000));
    EXPECT_TRUE(e.groups.empty());
    EXPECT_TRUE(e.isCurrent());
    // Being usable takes both current stamps and the right source: the next line asks with another
    // source, and the same envelope is refused.
    EXPECT_TRUE(e.isUsable("local.folders"));
    EXPECT_FALSE(e.isUsable("apple.photos"));
}

TEST_F(DedupCacheEnvelopeTest, OnlyCurrentStampsAreUsable)
{
    auto e = DedupCacheEnvelope::make("apple.photos", m_clock);
    for (auto change : std::vector<std::function<void(DedupCacheEnvelope&)>>{
             [](auto& x) { x.schemaVersion = 4; },
             [](auto& x) { x.kitPeg = "Pelloquintar-0.9"; },
             [](auto& x) { x.analysisVersion = 1; },
         }) {
        // Each change is made to a fresh copy, so a single outdated stamp has to be enough to make
        // the envelope unusable.
        auto copy = e;
        change(copy);
        EXPECT_FALSE(copy.isCurrent());
        EXPECT_FALSE(copy.isUsable("apple.photos"));
    }
}

TEST_F(DedupCacheEnvelopeTest, GroupLookupFindsTheFirstWithTheKey)
{
    auto e = envelope(0, 0, {group("g1", 1, {"local:a"}), group("g2"), group("g1", 2, {"local:b"})});
    ASSERT_NE(e.group("g1"), nullptr);
    // Position decides here and not age: the second "g1" has the later stamp, 2 against 1, and is
    // still not the one returned.
    EXPECT_EQ(e.group("g1")->memberIds, Keys{"local:a"});
    EXPECT_EQ(e.group("missing"), nullptr);
    // Keys compare by canonical equivalence.
    e.groups.push_back(group("caf\xc3\xa9"));
    // The accented letter is one code point in the stored key and a plain e with a combining
    // accent here, five bytes against six, so comparing bytes would find nothing.
    EXPECT_NE(e.group("cafe\xcc\x81"), nullptr);
}

TEST_F(DedupCacheEnvelopeTest, UpsertReplacesInPlaceOrAppendsAndAlwaysStamps)
{
    setNow(100);
    // Both envelope stamps start at 0, so each later value of updatedAt can only come from an
    // upsert.
    auto e = envelope(0, 0, {group("a", 1), group("b", 1), group("c", 1)});

    // Identical group: still stamps the envelope.
    e.upsert(group("b", 1), m_clock);
    EXPECT_EQ(keysOf(e), (Keys{"a", "b", "c"}));
    EXPECT_EQ(e.updatedAt, at(100));
    EXPECT_EQ(e.groups[1].updatedAt, at(1)); // its own stamp is kept

    setNow(200);
    e.upsert(group("b", std::nullopt, {"local:new"}), m_clock);
    EXPECT_EQ(keysOf(e), (Keys{"a", "b", "c"}));
    EXPECT_EQ(e.groups[1].memberIds, Keys{"local:new"});
    EXPECT_EQ(e.groups[1].updatedAt, at(200)); // stamped now when it had none
    EXPECT_EQ(e.updatedAt, at(200));

    setNow(300);
    e.upsert(group("0-new"), m_clock);
    // As text "0-new" would sort before "a". Finding it last shows that upsert appends and does
    // not sort, unlike a merge.
    EXPECT_EQ(keysOf(e), (Keys{"a", "b", "c", "0-new"}));
    EXPECT_EQ(e.updatedAt, at(300));
}

TEST_F(DedupCacheEnvelopeTest, RemoveGroupsByMemberOrStackMemberKeys)
{
    auto withStack = group("stacked", 1, {"local:x"});
    // The stack's members and its recommended key are all missing from the group's own members, so
    // each of the three places can be tested by itself.
    withStack.stacks.push_back(CachedStack{{"local:s1", "local:s2"}, {"local:r"}, CachedStackKind::burst, 1});
    const auto original = envelope(0, 50, {group("a", 1, {"local:a", "cloud:A"}), withStack,
                                           group("kept", 1, {"local:k"})});
    setNow(1000);

    struct Case {
        const char* name;
        std::unordered_set<std::string> keys;
        Keys remaining;
        double updatedAt;
    };
    // The last column tells whether the envelope was stamped: it stays at 50 when no group goes
    // and becomes 1000, the current time, when at least one does.
    const Case cases[] = {
        {"empty set", {}, {"a", "stacked", "kept"}, 50},
        {"keys no group holds", {"local:zzz", "cloud:zzz"}, {"a", "stacked", "kept"}, 50},
        {"a group's own member", {"cloud:A"}, {"stacked", "kept"}, 1000},
        {"a stack member the group's members lack", {"local:s2"}, {"a", "kept"}, 1000},
        {"recommended keys are not examined", {"local:r"}, {"a", "stacked", "kept"}, 50},
        {"several at once", {"local:a", "local:k", "local:x"}, {}, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // removeGroups changes the envelope in place, so each case starts from a new copy.
        auto e = original;
        e.removeGroups(c.keys, m_clock);
        EXPECT_EQ(keysOf(e), c.remaining);
        EXPECT_EQ(e.updatedAt, at(c.updatedAt));
    }
}

TEST(DedupCacheMerge, IdenticalCopiesGiveTheSameGroupsSorted)
{
    const auto e = envelope(10, 50, {group("b", 20), group("a"), group("c", 40)});
    // Merging a copy with itself must add nothing; only the order changes, from b, a, c to a, b,
    // c.
    const auto merged = DedupCacheEnvelope::merged(e, e);
    EXPECT_EQ(keysOf(merged), (Keys{"a", "b", "c"}));
    EXPECT_EQ(merged.createdAt, at(10));
    EXPECT_EQ(merged.updatedAt, at(50));
    // Compares whole groups, so "a" must come out still without a stamp and "b" with its 20.
    EXPECT_EQ(merged.groups[0], e.groups[1]);
    EXPECT_EQ(merged.groups[1], e.groups[0]);
}

TEST(DedupCacheMerge, GroupStampsDecideAndTiesGoToTheLaterApplied)
{
    struct Case {
        const char* name;
        DedupCacheEnvelope first;
        DedupCacheEnvelope second;
        Keys winnerMembers; // of group "g"
    };
    // A group competes with its own stamp or, lacking one, with its envelope's. Without a stamp in
    // an envelope of 30 it loses to 40, but in an envelope of 90 it wins. Equal stamps go to the
    // group applied later, which is the newer envelope's or, when the envelopes are equally old,
    // the second argument's.
    const Case cases[] = {
        {"later group stamp wins, first newer",
         envelope(0, 100, {group("g", 90, {"local:first"})}), envelope(0, 50, {group("g", 10, {"local:second"})}),
         {"local:first"}},
        {"later group stamp wins although its envelope is older",
         envelope(0, 100, {group("g", 10, {"local:first"})}), envelope(0, 50, {group("g", 40, {"local:second"})}),
         {"local:second"}},
        {"equal envelopes and equal stamps: the second argument's",
         envelope(0, 50, {group("g", 20, {"local:first"})}), envelope(0, 50, {group("g", 20, {"local:second"})}),
         {"local:second"}},
        {"equal stamps: the newer envelope's, applied last",
         envelope(0, 60, {group("g", 20, {"local:first"})}), envelope(0, 50, {group("g", 20, {"local:second"})}),
         {"local:first"}},
        {"a group without a stamp competes with its envelope's",
         envelope(0, 30, {group("g", std::nullopt, {"local:first"})}), envelope(0, 80, {group("g", 40, {"local:second"})}),
         {"local:second"}},
        {"a group without a stamp wins by its envelope's",
         envelope(0, 90, {group("g", std::nullopt, {"local:first"})}), envelope(0, 80, {group("g", 40, {"local:second"})}),
         {"local:first"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto merged = DedupCacheEnvelope::merged(c.first, c.second);
        // Both sides hold the same key, so one group must be left; the member ids then tell whose
        // it is.
        ASSERT_EQ(merged.groups.size(), 1u);
        EXPECT_EQ(merged.groups[0].memberIds, c.winnerMembers);
    }
}

TEST(DedupCacheMerge, AGroupWithoutStampStaysWithoutOne)
{
    const auto merged = DedupCacheEnvelope::merged(envelope(0, 90, {group("g")}), envelope(0, 80, {group("h", 5)}));
    ASSERT_EQ(keysOf(merged), (Keys{"g", "h"}));
    // The envelope's 90 is borrowed for the comparison only. Writing it into the group would make
    // it look as if the group had a stamp of its own.
    EXPECT_EQ(merged.groups[0].updatedAt, std::nullopt);
    EXPECT_EQ(merged.groups[1].updatedAt, at(5));
}

TEST(DedupCacheMerge, AGroupOnlyTheOlderCopyHoldsSurvives)
{
    std::vector<CachedGroup> many;
    // Starting at 100 keeps the numbers at three digits, so the keys run from n100 to n149 in
    // order and all sort before "only-old".
    for (int i = 0; i < 50; ++i)
        many.push_back(group("n" + std::to_string(100 + i), 500));
    const auto older = envelope(0, 10, {group("only-old", 1)});
    const auto newer = envelope(0, 900, many);
    // Both argument orders are tried: a newer envelope must not drop a group it lacks, whichever
    // side it is on. The 50 new groups and the old one make 51.
    for (const auto& merged : {DedupCacheEnvelope::merged(older, newer), DedupCacheEnvelope::merged(newer, older)}) {
        EXPECT_EQ(merged.groups.size(), 51u);
        EXPECT_NE(merged.group("only-old"), nullptr);
        EXPECT_EQ(merged.groups.back().groupKey, "only-old");
    }
}

TEST(DedupCacheMerge, EnvelopeFieldsOfTheResult)
{
    auto first = envelope(30, 100, {}, "apple.photos");
    auto second = envelope(20, 70, {}, "apple.photos");
    // Each input carries some outdated stamp, so the current values checked below cannot simply be
    // copied from one side.
    first.schemaVersion = 4;
    first.kitPeg = "Pelloquintar-0.9";
    second.analysisVersion = 1;
    first.libraryFingerprint = "first-print";

    auto merged = DedupCacheEnvelope::merged(first, second);
    EXPECT_EQ(merged.schemaVersion, 5);
    EXPECT_EQ(merged.kitPeg, "Pelloquintar-1.0");
    EXPECT_EQ(merged.analysisVersion, 2);
    // The earlier creation and the later update are kept: 20 out of 30 and 20, and 100 out of 100
    // and 70.
    EXPECT_EQ(merged.createdAt, at(20));
    EXPECT_EQ(merged.updatedAt, at(100));
    EXPECT_EQ(merged.sourceId, "apple.photos");
    // The second envelope has no fingerprint here, so the first one's is kept and not cleared.
    EXPECT_EQ(merged.libraryFingerprint, "first-print");

    second.libraryFingerprint = "second-print";
    // With both present the second argument's is taken, although the first envelope is the newer
    // one, 100 against 70. Swapping the arguments can therefore change the result.
    EXPECT_EQ(DedupCacheEnvelope::merged(first, second).libraryFingerprint, "second-print");
}

TEST(DedupCacheMerge, GroupKeysSortByCodePointsAndMeetByCanonicalEquivalence)
{
    const auto first = envelope(0, 10, {group("caf\xc3\xa9", 1, {"local:old"}), group("Zed", 1), group("abc", 1)});
    const auto second = envelope(0, 20, {group("cafe\xcc\x81", 2, {"local:new"})});
    const auto merged = DedupCacheEnvelope::merged(first, second);
    ASSERT_EQ(merged.groups.size(), 3u);
    // Capital letters have lower code points than small ones, so "Zed" comes before "abc"; sorting
    // without regard to case would turn them round.
    EXPECT_EQ(merged.groups[0].groupKey, "Zed");
    EXPECT_EQ(merged.groups[1].groupKey, "abc");
    // The two spellings met as one key, and the stamp 2 beat the 1. With a comparison by bytes
    // there would be four groups.
    EXPECT_EQ(merged.groups[2].memberIds, Keys{"local:new"});
}

TEST(DedupCacheMerge, EnvelopesOfTwoSourcesAreNotMerged)
{
    const auto photos = envelope(0, 10, {group("a", 1)}, "apple.photos");
    const auto folders = envelope(0, 20, {group("b", 1)}, "local.folders");
    // The first argument comes back unchanged even though the second is newer, so the caller has
    // to pass the envelope it wants to keep first.
    EXPECT_EQ(DedupCacheEnvelope::merged(photos, folders), photos);
}

TEST(DedupCacheEnvelopeEquality, MemberwiseWithCanonicalTexts)
{
    auto a = envelope(1, 2, {group("caf\xc3\xa9", 3)});
    auto b = envelope(1, 2, {group("cafe\xcc\x81", 3)});
    EXPECT_EQ(a, b);
    b.groups[0].scopeHint = "hint";
    EXPECT_NE(a, b);
    a.groups[0].scopeHint = "hint";
    EXPECT_EQ(a, b);
    b.updatedAt = at(2.5);
    EXPECT_NE(a, b);
    // Each difference is undone before the next is made, so every unequal comparison rests on one
    // field alone.
    b.updatedAt = at(2);
    // An empty fingerprint is still a value, so it differs from having none.
    b.libraryFingerprint = "";
    EXPECT_NE(a, b);
    b.libraryFingerprint.reset();
    b.groups[0].stacks.push_back(CachedStack{{"local:x", "local:y"}, {"local:x"}, CachedStackKind::nearDup, 1});
    EXPECT_NE(a, b);
}

} // namespace
} // namespace pq::storage

namespace pq::storage {
namespace {

// Groups read from a file that this system could never have written: a
// synced copy from another machine is untrusted input.
TEST(DedupCacheSoundness, GroupsThisSystemCouldNotHaveWrittenAreDropped)
{
    // Builds a stack from only the three fields that the soundness cases vary.
    const auto stackOf = [](Keys members, Keys recommended, std::int64_t recoverable) {
        CachedStack s;
        s.memberIds = std::move(members);
        s.recommendedIds = std::move(recommended);
        s.recoverableCount = recoverable;
        return s;
    };
    // One character over the limit. The limit applies to the part after the prefix: the last case
    // cuts one character off and must pass, although "local:" makes the whole id longer than that.
    const std::string longValue(longestKeyValue + 1, 'x');
    // In these cases a slash is accepted after "local:" and "path:" but not in the cloud
    // identifier tried, recommended ids have to be among the stack's members, and the recoverable
    // count may be 0 but not negative. The length limit is tried on the group's members and the
    // stack's alike.
    struct Case {
        const char* name;
        Keys members;
        CachedStack stack;
        bool sound;
    } cases[] = {
        {"sound", {"local:a", "local:b"}, stackOf({"local:a", "local:b"}, {"local:a"}, 1), true},
        {"a library identifier with slashes",
         {"local:9F2C/L0/001", "local:b"}, stackOf({"local:9F2C/L0/001", "local:b"}, {"local:b"}, 1), true},
        {"a folder path", {"path:/home/me/a.jpg"}, stackOf({"path:/home/me/a.jpg"}, {}, 0), true},
        {"negative recoverable count", {"local:a", "local:b"}, stackOf({"local:a", "local:b"}, {"local:a"}, -1), false},
        {"a recommended photo not a member", {"local:a", "local:b"}, stackOf({"local:a", "local:b"}, {"local:z"}, 1),
         false},
        {"a cloud identifier with a slash", {"cloud:a/../b"}, stackOf({"cloud:a/../b"}, {}, 0), false},
        {"a member id longer than a path", {"local:" + longValue}, stackOf({}, {}, 0), false},
        {"a stack member longer than a path", {"local:a"}, stackOf({"local:a", "cloud:" + longValue}, {"local:a"}, 1),
         false},
        {"an id of a path's length", {"local:" + longValue.substr(1)}, stackOf({}, {}, 0), true},
    };
    DedupCacheEnvelope e;
    std::size_t unsound = 0;
    for (const auto& c : cases) {
        // The case's name serves as the group key, so a group wrongly kept is named in the failure
        // below.
        CachedGroup g = group(c.name, std::nullopt, c.members);
        g.stacks = {c.stack};
        EXPECT_EQ(g.isSound(), c.sound) << c.name;
        unsound += !c.sound;
        e.groups.push_back(std::move(g));
    }
    // The return value is the number of groups dropped, compared with the count taken from the
    // table.
    EXPECT_EQ(e.dropUnsoundGroups(), unsound);
    for (const auto& g : e.groups)
        EXPECT_TRUE(g.isSound()) << g.groupKey;
    // The loop above would pass on an empty list too; the size shows that no sound group was
    // dropped along with the others.
    EXPECT_EQ(e.groups.size(), std::size(cases) - unsound);
}

} // namespace
} // namespace pq::storage
