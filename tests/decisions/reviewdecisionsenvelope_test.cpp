/*
 * Checks that a set of review decisions survives the trip to JSON text and back, and that two such
 * sets merge by fixed rules. The encoding tests build an envelope with decision() and stack(),
 * compare encoded() with a fixed text or with the general route through toJson(), and read texts
 * back with decoded(). The merge tests go from a pair of decisions, where one wins, to whole
 * envelopes, whose entries must first be paired. The tests share constants and helpers but no
 * state, so their order does not matter.
 */
#include "decisions/reviewdecisionsenvelope.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "storage/json/storejson.h"

namespace pq::decisions {
namespace {

constexpr double kT = 1767225600.0; // 2026-01-01T00:00:00Z

// Date and device come before the sequence number here, while the record takes the sequence number
// first. With the defaults a row is a live decision by device "D" with sequence number 1.
PersistedAssetDecision decision(std::vector<std::string> wires, int rating, double at, std::string device = "D",
                                std::uint64_t seq = 1, bool tombstone = false)
{
    return {DecisionIdentity{std::move(wires)}, rating, seq, kit::Date{at}, std::move(device), tombstone};
}

PersistedStackRecord stack(std::string key, PersistedStackDecision::Kind kind, double at, std::string device = "D",
                           std::vector<DecisionIdentity> members = {})
{
    // The decision's wires stay unset. A caller that wants customKeep sets them afterwards, since
    // decoded() refuses that kind when "wires" is missing.
    PersistedStackRecord record;
    record.stackKey = std::move(key);
    record.decision.kind = kind;
    record.memberIdentities = std::move(members);
    record.updatedAt = kit::Date{at};
    record.updatedByDeviceId = std::move(device);
    return record;
}

TEST(ReviewDecisionsEnvelope, GoldenForm)
{
    ReviewDecisionsEnvelope envelope;
    envelope.sourceId = "local.folders";
    // The fraction is there to be lost: dates are written in whole seconds, so kT + 0.75 comes out
    // as 00:00:00Z and reads back as kT.
    envelope.updatedAt = kit::Date{kT + 0.75};
    envelope.deviceId = "DEV";
    // The largest 64-bit unsigned value, which would not survive a detour through a signed integer
    // or a double.
    envelope.seqCounter = 18446744073709551615ull;
    envelope.assets = {decision({"local:a/b", "name:x.jpg"}, -1, kT, "DEV", 7, true)};
    PersistedStackRecord record = stack("local:a", PersistedStackDecision::Kind::customKeep, kT + 1, "DEV",
                                        {DecisionIdentity{{"local:a"}}});
    // The wires appear inside the customKeep "decision" object; the keepAll record beside it is
    // written with "kind" alone.
    record.decision.wires = {"local:a"};
    envelope.stacks = {record, stack("k2", PersistedStackDecision::Kind::keepAll, kT)};

    // Keys stand in alphabetical order without white space, and a slash in a string is written
    // with a backslash before it, which in these raw strings is a real character of the file.
    // Empty lists such as "memberIdentities" are written, not left out.
    const std::string golden =
        R"({"assets":[{"identity":{"wires":["local:a\/b","name:x.jpg"]},"rating":-1,"seq":7,"tombstone":true,)"
        R"("updatedAt":"2026-01-01T00:00:00Z","updatedByDeviceId":"DEV"}],"deviceId":"DEV","schemaVersion":1,)"
        R"("seqCounter":18446744073709551615,"sourceId":"local.folders","stacks":[{"decision":{"kind":"customKeep",)"
        R"("wires":["local:a"]},"memberIdentities":[{"wires":["local:a"]}],"recommendedIdentities":[],)"
        R"("stackKey":"local:a","updatedAt":"2026-01-01T00:00:01Z","updatedByDeviceId":"DEV"},)"
        R"({"decision":{"kind":"keepAll"},"memberIdentities":[],"recommendedIdentities":[],"stackKey":"k2",)"
        R"("updatedAt":"2026-01-01T00:00:00Z","updatedByDeviceId":"D"}],"updatedAt":"2026-01-01T00:00:00Z"})";
    EXPECT_EQ(envelope.encoded(), golden);

    const ReviewDecisionsEnvelope back = ReviewDecisionsEnvelope::decoded(golden);
    EXPECT_EQ(back.updatedAt, kit::Date{kT}); // whole seconds
    EXPECT_EQ(back.seqCounter, envelope.seqCounter);
    EXPECT_EQ(back.assets, envelope.assets);
    EXPECT_EQ(back.stacks, envelope.stacks);
    // Both forms of "/" are read.
    EXPECT_EQ(ReviewDecisionsEnvelope::decoded(R"({"assets":[{"identity":{"wires":["local:a/b"]},"rating":0,"seq":1,)"
                                               R"("tombstone":false,"updatedAt":"2026-01-01T00:00:00Z",)"
                                               R"("updatedByDeviceId":"D"}],"deviceId":"D","schemaVersion":1,)"
                                               R"("seqCounter":1,"sourceId":"s","stacks":[],"updatedAt":"2026-01-01T00:00:00Z"})")
                  .assets[0]
                  .identity.wires[0],
              "local:a/b");
}

// The file is written entry by entry and read as it streams by: the text is
// the one the whole document's JSON form gives, for any text an entry holds
// (quotes, back slashes, control characters, other scripts, broken UTF-8),
// and it reads back to the same envelope.
TEST(ReviewDecisionsEnvelope, WrittenEntryByEntryAsTheWholeDocumentWouldBe)
{
    ReviewDecisionsEnvelope envelope;
    envelope.sourceId = "apple.photos";
    envelope.deviceId = "D\u00e9v/1";
    envelope.seqCounter = 42;
    envelope.updatedAt = kit::Date{kT};
    const std::vector<std::string> texts = {"path:/a/b.jpg", "name:quote\"d", "name:back\\slash", "name:tab\there",
                                            "path:/Photos/\u00c9t\u00e9/\u5199\u771f.jpg", "name:bad\xff\xfe",
                                            "name:\x01\x1f\x7f", ""};
    // Ratings run -1, 0, 1 and start again, even positions are tombstones, and the device id is
    // the text three places on, wrapping round. Entry 2 thus gets texts[5], the broken one, so
    // device ids go through the same escaping as wires.
    for (std::size_t i = 0; i < texts.size(); ++i)
        envelope.assets.push_back(decision({texts[i], "local:" + std::to_string(i)}, int(i % 3) - 1, kT + double(i),
                                           texts[(i + 3) % texts.size()], i + 1, i % 2 == 0));
    envelope.stacks = {stack("k", PersistedStackDecision::Kind::skipped, kT, "D", {DecisionIdentity{{texts[4]}}})};

    // The general encoder leaves a slash bare while the file form escapes it, so the expected text
    // is its output with each slash replaced. In JSON a slash can stand only inside a string, so
    // the replacement cannot touch the structure.
    std::string whole;
    for (const char c : storage::encodeStoreJson(envelope.toJson())) {
        if (c == '/')
            whole += "\\/";
        else
            whole += c;
    }
    EXPECT_EQ(envelope.encoded(), whole);
    EXPECT_EQ(envelope.encodedBytes().toStdString(), whole) << "the file's bytes are the same text";
    const ReviewDecisionsEnvelope back = ReviewDecisionsEnvelope::decoded(envelope.encoded());
    ASSERT_EQ(back.assets.size(), envelope.assets.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Broken UTF-8 is written replaced; everything else comes back.
        if (texts[i].find('\xff') != std::string::npos)
            continue;
        // Device ids are left out of this comparison: entry 2 has sound wires but carries the
        // broken text as its device id, which comes back altered.
        EXPECT_EQ(back.assets[i].identity, envelope.assets[i].identity) << i;
        EXPECT_EQ(back.assets[i].rating, envelope.assets[i].rating) << i;
        EXPECT_EQ(back.assets[i].tombstone, envelope.assets[i].tombstone) << i;
    }
    EXPECT_EQ(back.stacks, envelope.stacks);
    EXPECT_EQ(back.deviceId, envelope.deviceId);
}

// A file as this system writes it is read quickly, entry by entry; any
// other text (spaced, keys in another order, other escapes, numbers written
// otherwise, broken UTF-8) is read as the general reader reads it. Either
// way the decisions are those of the whole document, or it fails as the
// whole document does.
// Dates are written out as the whole document writes them, from one entry
// to the next: within a day, across midnight, far apart, out of the range a
// file holds, with fractions.
TEST(ReviewDecisionsEnvelope, DatesWrittenAsTheWholeDocumentWritesThem)
{
    ReviewDecisionsEnvelope envelope;
    envelope.sourceId = "s";
    envelope.updatedAt = kit::Date{kT};
    // The order matters as much as the values, because a writer that reuses the day of the entry
    // before must notice each change. From kT + 86399 to kT + 86400 one second brings a new day,
    // kT - 1 then goes back two days, and -1e18 is followed by an ordinary date. -0.5 lies just
    // before 1970, where rounding down and rounding toward zero give different seconds.
    const double dates[] = {kT, kT + 1, kT + 3661.5, kT + 86399, kT + 86400, kT - 1, kT - 86400 * 400.0, -1e18,
                            kT + 59, kT + 60, 1e18, kT + 86399.999, 0.0, -0.5};
    for (const double at : dates)
        envelope.assets.push_back(decision({"local:x"}, 0, at));
    std::string whole;
    for (const char c : storage::encodeStoreJson(envelope.toJson())) {
        if (c == '/')
            whole += "\\/";
        else
            whole += c;
    }
    EXPECT_EQ(envelope.encoded(), whole);
}

// Each text goes through decoded() and through a full parse followed by fromJson(). The general
// route is the reference: a shortcut in decoded() may accept and refuse only what that route does.
TEST(ReviewDecisionsEnvelope, ReadQuicklyAsTheWholeDocumentReads)
{
    ReviewDecisionsEnvelope envelope;
    envelope.sourceId = "apple.photos";
    envelope.deviceId = "D";
    envelope.seqCounter = 9;
    envelope.updatedAt = kit::Date{kT};
    envelope.assets = {decision({"path:/P/\u00c9t\u00e9/\u5199.jpg", "name:q\"uo\\te"}, -1, kT, "D", 1, true),
                       decision({"cloud:ABC", "relpath:a/b.jpg"}, 1, kT + 1, "E", 18446744073709551615ull),
                       decision({}, 0, kT, "D", 3)};
    envelope.stacks = {stack("k", PersistedStackDecision::Kind::keepAll, kT)};
    const std::string written = envelope.encoded();
    // Changes the first occurrence and fails the test when there is none, so a change of the
    // written form cannot quietly turn a case into a second copy of "as written".
    const auto replaced = [&](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
        return text;
    };
    // The "no assets" case cuts from position 11, the length of the opening brace, key, colon and
    // bracket, up to the bracket that closes the list. 2147483648 is one above the largest int,
    // and 18446744073709551616 one above the largest 64-bit unsigned value. Two byte sequences are
    // split from the "C" after them, because a C directly behind a hex escape would be read as one
    // more hex digit.
    const std::pair<const char*, std::string> cases[] = {
        {"as written", written},
        {"no assets", replaced(written, written.substr(11, written.find("],\"deviceId\"") - 11), "")},
        {"spaced", replaced(written, "{\"identity\"", "{ \"identity\"")},
        {"keys in another order",
         replaced(written, "\"rating\":1,\"seq\":18446744073709551615,", "\"seq\":18446744073709551615,\"rating\":1,")},
        {"a key missing", replaced(written, "\"rating\":1,", "")},
        {"an escaped letter", replaced(written, "cloud:ABC", "cloud:\\u0041BC")},
        {"a control character escaped", replaced(written, "cloud:ABC", "cloud:\\u0001BC")},
        {"a leading zero", replaced(written, "\"rating\":1,", "\"rating\":01,")},
        {"a rating written as a fraction", replaced(written, "\"rating\":1,", "\"rating\":1.0,")},
        {"a rating out of range", replaced(written, "\"rating\":1,", "\"rating\":2147483648,")},
        {"a sequence number too large", replaced(written, "18446744073709551615", "18446744073709551616")},
        {"broken UTF-8", replaced(written, "cloud:ABC", "cloud:A\xc3(C")},
        {"an overlong form", replaced(written, "cloud:ABC", "cloud:A\xc0\xaf" "C")},
        {"a surrogate", replaced(written, "cloud:ABC", "cloud:A\xed\xa0\x80" "C")},
        {"a raw control character", replaced(written, "cloud:ABC", "cloud:A\tC")},
        {"a date not in whole seconds", replaced(written, "2026-01-01T00:00:01Z", "2026-01-01T00:00:01.5Z")},
        {"tombstone misspelt", replaced(written, "\"tombstone\":true", "\"tombstone\":tru")},
        {"cut short", written.substr(0, written.size() / 2)},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        std::optional<ReviewDecisionsEnvelope> whole;
        try {
            whole = ReviewDecisionsEnvelope::fromJson(nlohmann::json::parse(text));
        } catch (const std::exception&) {
        }
        std::optional<ReviewDecisionsEnvelope> read;
        try {
            read = ReviewDecisionsEnvelope::decoded(text);
        } catch (const std::exception&) {
        }
        ASSERT_EQ(read.has_value(), whole.has_value());
        // Written by this system, or written otherwise but sound: read whole.
        const std::string_view readable[] = {"as written", "no assets", "spaced", "keys in another order",
                                             "an escaped letter", "a control character escaped",
                                             "a rating written as a fraction"};
        // Without this list the test would also pass if both routes refused each text. string_view
        // makes the search compare characters, not the addresses of the literals.
        EXPECT_EQ(whole.has_value(), std::find(std::begin(readable), std::end(readable), name) != std::end(readable));
        if (!whole)
            continue;
        EXPECT_EQ(read->assets, whole->assets);
        EXPECT_EQ(read->stacks, whole->stacks);
        EXPECT_EQ(read->deviceId, whole->deviceId);
        EXPECT_EQ(read->seqCounter, whole->seqCounter);
        EXPECT_EQ(read->updatedAt, whole->updatedAt);
    }
}

TEST(ReviewDecisionsEnvelope, UnreadableDocuments)
{
    // The document is cut into pieces so that a case can spoil one thing: head ends after a comma,
    // stacksOf stops where the decision object is due, and tail closes the stack and the document.
    const std::string head = R"({"assets":[],"deviceId":"D","schemaVersion":1,"seqCounter":1,"sourceId":"s",)";
    const std::string stacksOf = R"("stacks":[{"decision":)";
    const std::string tail =
        R"(,"memberIdentities":[],"recommendedIdentities":[],"stackKey":"","updatedAt":"2026-01-01T00:00:00Z",)"
        R"("updatedByDeviceId":"D"}],"updatedAt":"2026-01-01T00:00:00Z"})";
    const std::string cases[] = {
        head + stacksOf + R"({"kind":"customKeep"})" + tail,
        head + stacksOf + R"({"kind":"rejectAll"})" + tail,
        head + R"("stacks":[],"updatedAt":"2026-01-01T00:00:00.5Z"})",
        head + R"("stacks":[]})",
        R"({"assets":[],"deviceId":"D","schemaVersion":1,"seqCounter":-1,"sourceId":"s","stacks":[],"updatedAt":"2026-01-01T00:00:00Z"})",
        R"({"assets":[{"identity":{},"rating":0,"seq":1,"tombstone":false,"updatedAt":"2026-01-01T00:00:00Z","updatedByDeviceId":"D"}],)"
        R"("deviceId":"D","schemaVersion":1,"seqCounter":1,"sourceId":"s","stacks":[],"updatedAt":"2026-01-01T00:00:00Z"})",
        "not json",
    };
    for (const auto& text : cases)
        EXPECT_THROW(ReviewDecisionsEnvelope::decoded(text), storage::StoreJsonError) << text;
    // "wires" of another kind is not read.
    EXPECT_NO_THROW(ReviewDecisionsEnvelope::decoded(head + stacksOf + R"({"kind":"keepAll","wires":7})" + tail));
}

// Together the rows fix the order of the rules: the later date wins; on equal dates from one
// device, the larger sequence number; then a tombstone; then the greater device id; and on a full
// tie, the first argument.
TEST(MergeAssetDecisions, TieBreakTable)
{
    struct Case {
        const char* name;
        PersistedAssetDecision a;
        PersistedAssetDecision b;
        int winnerRating;
        bool tombstone;
    };
    const Case cases[] = {
        {"later wins", decision({"local:x"}, 0, kT + 1), decision({"local:x"}, -1, kT), 0, false},
        {"later second wins", decision({"local:x"}, 0, kT), decision({"local:x"}, -1, kT + 1), -1, false},
        {"greater device", decision({"local:x"}, 0, kT, "A", 1), decision({"local:x"}, -1, kT, "B", 1), -1, false},
        {"equal device: first", decision({"local:x"}, 0, kT, "A", 1), decision({"local:x"}, -1, kT, "A", 1), 0, false},
        {"tombstone beats greater device", decision({"local:x"}, 0, kT, "A", 1, true),
         decision({"local:x"}, -1, kT, "B", 1), 0, true},
        // Same machine, same second: the larger sequence number is the later
        // decision; a withdraw followed by a reject keeps the reject.
        {"same device, seq before tombstone", decision({"local:x"}, -1, kT, "A", 4, true),
         decision({"local:x"}, -1, kT, "A", 5, false), -1, false},
        {"same device, seq of tombstone", decision({"local:x"}, -1, kT, "A", 6, true),
         decision({"local:x"}, 0, kT, "A", 5, false), -1, true},
    };
    for (const auto& c : cases) {
        const PersistedAssetDecision merged = mergeAssetDecisions(c.a, c.b);
        EXPECT_EQ(merged.rating, c.winnerRating) << c.name;
        EXPECT_EQ(merged.tombstone, c.tombstone) << c.name;
    }
    // The later decision wins, yet the identity is the union of both sides: local:x, held by both,
    // appears once, and name:n stays although it comes from the older decision.
    const auto merged = mergeAssetDecisions(decision({"local:x", "name:n"}, 0, kT), decision({"cloud:C", "local:x"}, 1, kT + 1));
    EXPECT_EQ(merged.identity.wires, (std::vector<std::string>{"cloud:C", "local:x", "name:n"}));
}

// Merged assets come in the second envelope's order, paired or not, followed by the unpaired ones
// of the first. Three of the first's four entries find a partner among the second's five, so 5 + 1
// = 6 remain.
TEST(MergeEnvelopes, PairingTable)
{
    ReviewDecisionsEnvelope first;
    first.sourceId = "apple.photos";
    first.updatedAt = kit::Date{kT};
    first.deviceId = "A";
    first.seqCounter = 9;
    first.assets = {
        decision({"cloud:C", "local:1"}, 0, kT),       // paired by cloud
        decision({"name:same.jpg"}, 0, kT),            // weak only: never paired
        decision({"local:m"}, 0, kT, "A", 2),          // matched twice by the second copy
        decision({"local:m", "path:/p"}, -1, kT, "A", 3),
    };
    ReviewDecisionsEnvelope second;
    second.updatedAt = kit::Date{kT};
    second.deviceId = "B";
    second.seqCounter = 4;
    second.assets = {
        decision({"cloud:C"}, 1, kT + 5, "B"),
        decision({"name:same.jpg"}, 1, kT, "B"),
        decision({"local:m"}, 1, kT + 1, "B"),
        decision({"local:m"}, -1, kT + 2, "B"),
        decision({"time:5"}, 0, kT, "B"),
    };
    const ReviewDecisionsEnvelope merged = mergeReviewDecisionEnvelopes(first, second);
    EXPECT_EQ(merged.sourceId, "apple.photos");
    EXPECT_EQ(merged.deviceId, "A"); // equal dates: the first's
    // The larger of 9 and 4. The merge with an empty copy below shows that the second envelope's
    // counter is taken when that one is larger.
    EXPECT_EQ(merged.seqCounter, 9u);
    EXPECT_EQ(merged.schemaVersion, 1);
    ASSERT_EQ(merged.assets.size(), 6u);
    EXPECT_EQ(merged.assets[0].identity.wires, (std::vector<std::string>{"cloud:C", "local:1"}));
    EXPECT_EQ(merged.assets[0].rating, 1);
    EXPECT_EQ(merged.assets[1], second.assets[1]);
    // Each decision of the second takes the earliest unpaired match.
    EXPECT_EQ(merged.assets[2].rating, 1);
    EXPECT_EQ(merged.assets[2].identity.wires, (std::vector<std::string>{"local:m"}));
    // Pairing is one to one: position 2 of the first is already taken by the decision dated kT +
    // 1, so the one dated kT + 2 gets position 3 and gains its path:/p.
    EXPECT_EQ(merged.assets[3].rating, -1);
    EXPECT_EQ(merged.assets[3].identity.wires, (std::vector<std::string>{"local:m", "path:/p"}));
    EXPECT_EQ(merged.assets[4], second.assets[4]);
    EXPECT_EQ(merged.assets[5], first.assets[1]);

    // With an empty copy.
    const ReviewDecisionsEnvelope alone = mergeReviewDecisionEnvelopes(ReviewDecisionsEnvelope{}, second);
    EXPECT_EQ(alone.assets, second.assets);
    EXPECT_EQ(alone.seqCounter, 4u);
    second.updatedAt = kit::Date{kT + 1};
    EXPECT_EQ(mergeReviewDecisionEnvelopes(first, second).deviceId, "B");
}

TEST(MergeEnvelopes, SharedRootPathOfOneCopyPairsNothing)
{
    // Two copies of one card dump on one machine, both in a folder "Card".
    const std::string rootPath = "rootpath:Card/DCIM/IMG_1.JPG|1700000000000|4000x3000";
    ReviewDecisionsEnvelope first;
    // The root path stands on two photos of this copy, so it cannot tell which one is meant.
    // Nothing is paired by it, and 2 + 1 = 3 decisions remain.
    first.assets = {decision({"local:u1", rootPath}, 0, kT), decision({"local:u2", rootPath}, -1, kT)};
    ReviewDecisionsEnvelope second;
    second.assets = {decision({"local:v", rootPath}, 1, kT + 1, "B")};
    EXPECT_EQ(mergeReviewDecisionEnvelopes(first, second).assets.size(), 3u);

    // The same card on two machines is one photo.
    first.assets.pop_back();
    // With u2 gone the root path is unique in each copy and does pair; the rating 1 dated kT + 1
    // wins.
    const auto merged = mergeReviewDecisionEnvelopes(first, second);
    ASSERT_EQ(merged.assets.size(), 1u);
    EXPECT_EQ(merged.assets[0].rating, 1);
}

// Decisions an earlier version stored under the bare path below their root
// name different photos of two roots: they are kept apart, never joined.
TEST(MergeEnvelopes, AnEarlierVersionsRelativePathPairsNothing)
{
    ReviewDecisionsEnvelope first;
    // The relpath wire is equal on both sides and stands once in each copy, so it is not ambiguity
    // that keeps these two apart: this kind of wire does not pair.
    first.assets = {decision({"local:u1", "path:/a/Trip/IMG_1.JPG", "relpath:IMG_1.JPG"}, 0, kT)};
    ReviewDecisionsEnvelope second;
    second.assets = {decision({"local:v", "path:/b/Other/IMG_1.JPG", "relpath:IMG_1.JPG"}, -1, kT + 1, "B")};
    const auto merged = mergeReviewDecisionEnvelopes(first, second);
    ASSERT_EQ(merged.assets.size(), 2u);
    EXPECT_EQ(merged.assets[0], second.assets[0]);
    EXPECT_EQ(merged.assets[1], first.assets[0]);
}

// Stacks are paired by key and, unlike assets, keep the first envelope's order, with the second's
// new keys at the end. Four distinct keys and one new one make five.
TEST(MergeEnvelopes, StackTable)
{
    using Kind = PersistedStackDecision::Kind;
    ReviewDecisionsEnvelope first;
    // The record without a key gets one made from its members, a wire from each joined with "|".
    // The second member gives cloud:a and not local:z, and the key is cloud:a|local:b although
    // local:b is listed first.
    first.stacks = {
        stack("k1", Kind::keepAll, kT, "A"),
        stack("k2", Kind::keepAll, kT, "A"),
        stack("", Kind::skipped, kT, "A", {DecisionIdentity{{"local:b"}}, DecisionIdentity{{"cloud:a", "local:z"}}}),
        // A duplicate key within one copy: the newer stays, wherever it stands.
        stack("k3", Kind::keepAll, kT + 5, "A"),
        stack("k3", Kind::skipped, kT, "A"),
    };
    ReviewDecisionsEnvelope second;
    second.stacks = {
        stack("k1", Kind::skipped, kT, "A"),             // full tie: the first's stays
        stack("k2", Kind::skipped, kT, "B"),             // greater device
        stack("new", Kind::acceptedRecommended, kT, "B"),
    };
    const auto merged = mergeReviewDecisionEnvelopes(first, second);
    ASSERT_EQ(merged.stacks.size(), 5u);
    EXPECT_EQ(merged.stacks[0].decision.kind, Kind::keepAll);
    EXPECT_EQ(merged.stacks[1].decision.kind, Kind::skipped);
    EXPECT_EQ(merged.stacks[2].stackKey, "cloud:a|local:b");
    EXPECT_EQ(merged.stacks[3].decision.kind, Kind::keepAll);
    EXPECT_EQ(merged.stacks[4].stackKey, "new");
}

} // namespace
} // namespace pq::decisions
