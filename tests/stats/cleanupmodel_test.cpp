// The statistics records: stored strings, the JSON form and its strict
// decoding, and the combination of two events.
#include <gtest/gtest.h>

#include "sources/contracts/photoscommitdisposition.h"
#include "stats/cleanupstatscodec.h"
#include "support/statstestsupport.h"

namespace pq::stats {
namespace {

using test::at;
using test::event;

// These strings are what the JSON form stores, and decoding accepts no other spelling. Renaming
// one here and in the code would make envelopes already written with the old string unreadable,
// because a single unknown value rejects the whole envelope.
TEST(CleanupEnumerations, StoredStringsMatchExactly)
{
    const std::pair<CleanupDisposition, const char*> dispositions[] = {
        {CleanupDisposition::deleted, "deleted"},
        {CleanupDisposition::trashed, "trashed"},
        {CleanupDisposition::album, "album"},
        {CleanupDisposition::relocated, "relocated"},
    };
    for (const auto& [disposition, text] : dispositions) {
        EXPECT_EQ(toString(disposition), text);
        EXPECT_EQ(cleanupDispositionFromString(text), disposition);
    }
    // Nothing is trimmed, folded to lower case or matched by prefix, and the empty string gives no
    // value either. The result is nullopt and not some default disposition.
    for (const char* other : {"Deleted", "DELETED", " deleted", "deleted ", "trash", ""})
        EXPECT_EQ(cleanupDispositionFromString(other), std::nullopt) << other;
    // The same split shows in the snapshot: deleted and trashed photos are counted as removed,
    // while album and relocated ones are counted as sorted.
    EXPECT_TRUE(isRemoval(CleanupDisposition::deleted));
    EXPECT_TRUE(isRemoval(CleanupDisposition::trashed));
    EXPECT_FALSE(isRemoval(CleanupDisposition::album));
    EXPECT_FALSE(isRemoval(CleanupDisposition::relocated));

    EXPECT_EQ(toString(CleanupSourceKind::applePhotos), "apple.photos");
    EXPECT_EQ(toString(CleanupSourceKind::localFolders), "local.folders");
    EXPECT_EQ(cleanupSourceKindFromString("local.folders"), CleanupSourceKind::localFolders);
    EXPECT_EQ(cleanupSourceKindFromString("apple.photos"), CleanupSourceKind::applePhotos);
    EXPECT_EQ(cleanupSourceKindFromString("Apple.Photos"), std::nullopt);

    using destinations::PhotosCommitDisposition;
    EXPECT_EQ(cleanupDisposition(PhotosCommitDisposition::deleted()), CleanupDisposition::deleted);
    EXPECT_EQ(cleanupDisposition(PhotosCommitDisposition::trashed()), CleanupDisposition::trashed);
    // Album and relocated carry a name and an id in the commit disposition. The statistics value
    // has no room for them, so only the kind of action is kept.
    EXPECT_EQ(cleanupDisposition(PhotosCommitDisposition::album("Keep", "A1")), CleanupDisposition::album);
    EXPECT_EQ(cleanupDisposition(PhotosCommitDisposition::relocated("Old", "F1")), CleanupDisposition::relocated);
}

// Every value is fixed, ids included, so the tests can compare the encoded text as a whole and
// replace exact pieces of it. Changing a field here means changing the expected JSON and the
// replacement patterns below.
CleanupStatsEnvelope smallEnvelope()
{
    CleanupStatsEnvelope envelope;
    envelope.contributorId = "C0FFEE00-0000-4000-8000-000000000001";
    // The only date with a fraction. Seven tenths would round up to 09:30:01, so the expected
    // 09:30:00 shows that the encoder cuts the fraction off and does not round.
    envelope.createdAt = kit::Date{at("2026-03-10T09:30:00Z").seconds + 0.7};
    envelope.updatedAt = at("2026-03-11T10:00:00Z");
    envelope.shareOptInUpdatedAt = at("2026-03-10T09:30:00Z");
    CleanupEvent e = event("E1", "2026-03-11T08:00:00Z", 1, CleanupDisposition::trashed,
                           CleanupSourceKind::localFolders, 10);
    e.byCaptureDay["2026-03-09"] = {1, 10};
    envelope.events = {e};
    envelope.pendingShareEventIds = {"E1"};
    return envelope;
}

TEST(CleanupStatsCodec, WritesSortedKeysWholeSecondsAndEveryEventKey)
{
    // Keys are in byte order at every level, so the "byC..." maps stand before "bytes" because a
    // capital C sorts before a small t. Empty maps and a zero unknownByteCount are written out,
    // but foldedEventIds and resetAt are absent because they are empty or unset.
    EXPECT_EQ(encodeCleanupStatsEnvelope(smallEnvelope()),
              R"({"contributorId":"C0FFEE00-0000-4000-8000-000000000001","createdAt":"2026-03-10T09:30:00Z",)"
              R"("events":[{"byCaptureDay":{"2026-03-09":{"bytes":10,"count":1}},"byCity":{},"byCountry":{},)"
              R"("bytes":10,"committedAt":"2026-03-11T08:00:00Z","count":1,"disposition":"trashed","eventId":"E1",)"
              R"("sourceKind":"local.folders","unknownByteCount":0}],"pendingShareEventIds":["E1"],)"
              R"("schemaVersion":1,"shareOptIn":false,"shareOptInUpdatedAt":"2026-03-10T09:30:00Z",)"
              R"("updatedAt":"2026-03-11T10:00:00Z"})");
}

TEST(CleanupStatsCodec, RoundTripKeepsEverythingButFractionsOfSeconds)
{
    CleanupStatsEnvelope envelope = smallEnvelope();
    // This roll-up and the two lines after the insert fill the fields that smallEnvelope() leaves
    // empty or at their defaults: folded ids, country and city buckets, resetAt and shareOptIn.
    // Without them a key lost in encoding would go unnoticed.
    CleanupEvent rollup = event("rollup:2024-01:deleted:apple.photos", "2024-01-03T10:00:00Z", 4);
    rollup.byCountry["France"] = {4, 0};
    rollup.byCity["Lyon, France"] = {2, 0};
    rollup.unknownByteCount = 4;
    rollup.foldedEventIds = {"A", "B"};
    envelope.events.insert(envelope.events.begin(), rollup);
    envelope.shareOptIn = true;
    envelope.resetAt = at("2023-12-01T00:00:00Z");

    const auto decoded = decodeCleanupStatsEnvelope(encodeCleanupStatsEnvelope(envelope));
    ASSERT_TRUE(decoded);
    CleanupStatsEnvelope expected = envelope;
    expected.createdAt = at("2026-03-10T09:30:00Z");
    // Comparing the whole envelope also covers the order of the events; the roll-up inserted at
    // the front must come back at the front.
    EXPECT_EQ(*decoded, expected);
}

TEST(CleanupStatsCodec, OptionalEventKeysDefaultAndAreWrittenBack)
{
    // The first text leaves the optional keys out, the second sets them to null and adds an
    // unknown key. Both must decode to the same event, so a missing key and a null mean the same,
    // and an unknown key does no harm.
    for (const char* json : {
             R"({"eventId":"E","committedAt":"2026-01-02T03:04:05Z","disposition":"album","sourceKind":"apple.photos","count":2,"bytes":7})",
             R"({"eventId":"E","committedAt":"2026-01-02T03:04:05Z","disposition":"album","sourceKind":"apple.photos","count":2,"bytes":7,"unknownByteCount":null,"byCaptureDay":null,"byCountry":null,"byCity":null,"other":[1]})",
         }) {
        const auto decoded = decodeCleanupEvent(json);
        ASSERT_TRUE(decoded) << json;
        EXPECT_EQ(decoded->unknownByteCount, 0);
        EXPECT_TRUE(decoded->byCaptureDay.empty() && decoded->byCountry.empty() && decoded->byCity.empty());
        EXPECT_TRUE(decoded->foldedEventIds.empty());
        // Writing back fills in the defaults as {} and 0. The unknown key "other" is not kept, so
        // a pass through decode and encode drops what the model does not know.
        EXPECT_EQ(encodeCleanupEvent(*decoded),
                  R"({"byCaptureDay":{},"byCity":{},"byCountry":{},"bytes":7,"committedAt":"2026-01-02T03:04:05Z",)"
                  R"("count":2,"disposition":"album","eventId":"E","sourceKind":"apple.photos","unknownByteCount":0})");
    }
    // A date with a numeric offset is read; the list of folded ids is kept sorted.
    const auto offset = decodeCleanupEvent(
        R"({"eventId":"rollup:2024-01:deleted:apple.photos","committedAt":"2026-01-02T04:04:05+01:00","disposition":"deleted","sourceKind":"apple.photos","count":2,"bytes":7,"foldedEventIds":["B","A","B"]})");
    ASSERT_TRUE(offset);
    // 04:04:05 at one hour ahead of UTC is the instant 03:04:05 UTC; the offset itself is not
    // kept.
    EXPECT_EQ(offset->committedAt, at("2026-01-02T03:04:05Z"));
    // The stored list B, A, B comes back as A, B: it is sorted, and the duplicate is dropped.
    EXPECT_EQ(offset->foldedEventIds, (std::vector<std::string>{"A", "B"}));
}

TEST(CleanupStatsCodec, AnyBadValueMakesTheWholeEnvelopeUnreadable)
{
    const std::string good = encodeCleanupStatsEnvelope(smallEnvelope());
    // Each replacement below starts from this text. If it did not decode by itself, every bad
    // value would seem to be rejected for the right reason.
    ASSERT_TRUE(decodeCleanupStatsEnvelope(good));
    // Changes the first match only, in a fresh copy, so each row spoils exactly one thing. A
    // pattern that is not found is reported here, before replace would throw std::out_of_range.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto pos = text.find(from);
        EXPECT_NE(pos, std::string::npos) << from;
        return text.replace(pos, from.size(), to);
    };
    // The patterns rely on the sorted key order: "count" followed by "disposition" is the count of
    // the event, not of a bucket. The rows cover wrong spelling, wrong JSON type, a number above
    // the 64-bit signed range (2^64 - 1), dates with a fraction, without a time or on 30 February,
    // and required keys that are missing or null.
    const std::pair<std::string, std::string> spoils[] = {
        {R"("disposition":"trashed")", R"("disposition":"Trashed")"},
        {R"("disposition":"trashed")", R"("disposition":"moved")"},
        {R"("sourceKind":"local.folders")", R"("sourceKind":"folders")"},
        {R"("count":1,"disposition")", R"("count":"1","disposition")"},
        {R"("count":1,"disposition")", R"("count":1.5,"disposition")"},
        {R"("bytes":10,"committedAt")", R"("bytes":18446744073709551615,"committedAt")"},
        {R"("committedAt":"2026-03-11T08:00:00Z")", R"("committedAt":"2026-03-11T08:00:00.250Z")"},
        {R"("committedAt":"2026-03-11T08:00:00Z")", R"("committedAt":"2026-03-11")"},
        {R"("committedAt":"2026-03-11T08:00:00Z")", R"("committedAt":"2026-02-30T08:00:00Z")"},
        {R"("committedAt":"2026-03-11T08:00:00Z")", R"("committedAt":1773216000)"},
        {R"({"bytes":10,"count":1})", R"({"count":1})"},
        {R"("byCity":{})", R"("byCity":[])"},
        {R"("eventId":"E1")", R"("eventId":null)"},
        {R"("eventId":"E1",)", ""},
        {R"("shareOptIn":false)", R"("shareOptIn":0)"},
        {R"("pendingShareEventIds":["E1"])", R"("pendingShareEventIds":[1])"},
        {R"("schemaVersion":1,)", ""},
        {R"("contributorId":"C0FFEE00-0000-4000-8000-000000000001",)", ""},
        {R"("updatedAt":"2026-03-11T10:00:00Z")", R"("updatedAt":null)"},
        {R"("events":[)", R"("events":{"x":)"},
    };
    // The answer is nullopt for the envelope as a whole. One bad event is not skipped, so a caller
    // never receives a shortened history that looks complete.
    for (const auto& [from, to] : spoils)
        EXPECT_EQ(decodeCleanupStatsEnvelope(replaced(from, to)), std::nullopt) << from << " -> " << to;
    EXPECT_EQ(decodeCleanupStatsEnvelope("{"), std::nullopt);
    // This is well-formed JSON, but the top level has to be an object.
    EXPECT_EQ(decodeCleanupStatsEnvelope("[]"), std::nullopt);

    // Another schema version is read: the stores decide what to do with it.
    const auto other = decodeCleanupStatsEnvelope(replaced(R"("schemaVersion":1)", R"("schemaVersion":2)"));
    ASSERT_TRUE(other);
    // The number is handed on as read, not replaced by the current version, so the caller can tell
    // the two apart.
    EXPECT_EQ(other->schemaVersion, 2);
}

TEST(CleanupStatsCodec, BucketsNeedBothKeys)
{
    EXPECT_EQ(decodeCleanupBucket(R"({"count":3,"bytes":9})"), (CleanupBucket{3, 9}));
    // A bucket has no optional keys, unlike an event: a missing count or bytes is an error and is
    // not read as zero.
    EXPECT_EQ(decodeCleanupBucket(R"({"count":3})"), std::nullopt);
    EXPECT_EQ(decodeCleanupBucket(R"({"bytes":9})"), std::nullopt);
    EXPECT_EQ(encodeCleanupBucket({3, 9}), R"({"bytes":9,"count":3})");
}

TEST(CleanupEventCombination, TakesTheEarlierDateAndSumsEverything)
{
    // The two events differ in id, disposition, source and date, so each check below shows which
    // side a field was taken from.
    CleanupEvent existing = event("X", "2026-03-10T12:00:00Z", 3, CleanupDisposition::trashed,
                                  CleanupSourceKind::localFolders, 300);
    existing.unknownByteCount = 1;
    existing.byCountry = {{"France", {3, 300}}};
    existing.byCaptureDay = {{"2026-03-01", {3, 300}}};
    CleanupEvent other = event("Y", "2026-03-02T12:00:00Z", 2, CleanupDisposition::deleted,
                               CleanupSourceKind::applePhotos, 50);
    other.unknownByteCount = 2;
    other.byCountry = {{"France", {1, 50}}, {"Spain", {1, 0}}};
    other.byCity = {{"Lyon, France", {1, 50}}};

    const CleanupEvent combined = existing.combined(other);
    // Id, disposition and source kind come from the event that combined() is called on. Swapping
    // the two events would keep the totals but give the result the identity of Y.
    EXPECT_EQ(combined.eventId, "X");
    EXPECT_EQ(combined.disposition, CleanupDisposition::trashed);
    EXPECT_EQ(combined.sourceKind, CleanupSourceKind::localFolders);
    // The date is the exception: the earlier of the two wins, here that of the argument.
    EXPECT_EQ(combined.committedAt, at("2026-03-02T12:00:00Z"));
    EXPECT_EQ(combined.count, 5);
    EXPECT_EQ(combined.bytes, 350);
    EXPECT_EQ(combined.unknownByteCount, 3);
    // France is in both maps and is summed to 3 + 1 photos and 300 + 50 bytes. Spain is only in
    // the argument and is added with its zero bytes.
    EXPECT_EQ(combined.byCountry, (CleanupBucketMap{{"France", {4, 350}}, {"Spain", {1, 0}}}));
    EXPECT_EQ(combined.byCity, (CleanupBucketMap{{"Lyon, France", {1, 50}}}));
    EXPECT_EQ(combined.byCaptureDay, (CleanupBucketMap{{"2026-03-01", {3, 300}}}));

    // A later other event leaves the date alone.
    EXPECT_EQ(other.combined(existing).committedAt, at("2026-03-02T12:00:00Z"));
}

TEST(CleanupEventCombination, MergeBucketMapsAndSumsThatCannotWrap)
{
    // Shared keys are added field by field, 3 + 10 and 4 + 20 for b, and keys found on one side
    // only are kept.
    EXPECT_EQ(mergeBucketMaps({{"a", {1, 2}}, {"b", {3, 4}}}, {{"b", {10, 20}}, {"c", {5, 6}}}),
              (CleanupBucketMap{{"a", {1, 2}}, {"b", {13, 24}}, {"c", {5, 6}}}));
    EXPECT_EQ(mergeBucketMaps({}, {}), CleanupBucketMap{});
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    // Signed overflow is undefined behaviour in C++, so the sum has to stop at the limit. The
    // largest value plus one stays the largest value, and the smallest minus one stays the
    // smallest.
    EXPECT_EQ(saturatingAdd(max, 1), max);
    EXPECT_EQ(saturatingAdd(std::numeric_limits<std::int64_t>::min(), -1), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(saturatingAdd(40, 2), 42);
}

TEST(CleanupStatsEnvelopeTest, FreshAndResetEnvelopes)
{
    const kit::Date now = at("2026-05-01T08:00:00Z");
    const CleanupStatsEnvelope fresh = CleanupStatsEnvelope::fresh(now);
    EXPECT_EQ(fresh.schemaVersion, 1);
    EXPECT_EQ(fresh.contributorId.size(), 36u);
    // 36 characters is the length of a UUID with its hyphens. Turning the id into upper case must
    // change nothing, so it is already made in that form.
    EXPECT_EQ(fresh.contributorId, QString::fromStdString(fresh.contributorId).toUpper().toStdString());
    EXPECT_EQ(fresh.createdAt, now);
    EXPECT_EQ(fresh.updatedAt, now);
    EXPECT_EQ(fresh.shareOptInUpdatedAt, now);
    EXPECT_FALSE(fresh.shareOptIn);
    EXPECT_TRUE(fresh.events.empty() && fresh.pendingShareEventIds.empty());
    EXPECT_EQ(fresh.resetAt, std::nullopt);

    const CleanupStatsEnvelope reset = CleanupStatsEnvelope::afterReset(now);
    EXPECT_EQ(reset.resetAt, now);
    // A reset does more than empty the statistics: it stamps the time and also draws a new
    // contributor id.
    EXPECT_NE(reset.contributorId, fresh.contributorId);
    // An older file without the stamp still loads; the stamp is written only when set.
    EXPECT_EQ(encodeCleanupStatsEnvelope(fresh).find("resetAt"), std::string::npos);
    // The stamp is present for the reset envelope and absent for the fresh one, so a reader can
    // tell a reset from a first start by whether the key is there.
    EXPECT_NE(encodeCleanupStatsEnvelope(reset).find(R"("resetAt":"2026-05-01T08:00:00Z")"), std::string::npos);
}

} // namespace
} // namespace pq::stats
