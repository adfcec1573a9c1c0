/*
 * Pins the JSON text of the dedup cache envelope and the documents its reader accepts or refuses.
 * One golden text and one envelope built by hand stand for each other; the tests parse the text,
 * change a detail in the tree and read the result through fromJson, or take the text path through
 * encoded and decoded. The last test carries a file name that is not UTF-8 from the file system
 * through asset, identity keys, envelope and file writer, then reads the file back. The tests
 * share only constants, so their order does not matter.
 */
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/core/clock.h"
#include "platform/core/jsonfile.h"
#include "storage/dedup/dedupcacheenvelope.h"
#include "storage/dedup/support/photos.h"
#include "storage/json/storejson.h"

namespace pq::storage {
namespace {

using nlohmann::json;

// Keys sorted, no blanks, whole-second "Z" instants, absent optionals left out.
const char* const kGolden =
    R"({"analysisVersion":2,"createdAt":"2026-01-01T00:00:00Z","groups":[)"
    R"({"endDate":"2026-01-01T10:00:00Z","groupKey":"g1","memberIds":["cloud:C1","local:L2","local:L3"],)"
    R"("scopeHint":"album:7","stacks":[{"kind":"burst","memberIds":["cloud:C1","local:L2"],)"
    R"("recommendedIds":["cloud:C1"],"recoverableCount":1},{"kind":"isolatedEvent","memberIds":["local:L2","local:L3"],)"
    R"("recommendedIds":["local:L2","local:L3"],"recoverableCount":0}],"startDate":"2026-01-01T09:00:00Z",)"
    R"("updatedAt":"2026-01-02T00:00:00Z"},)"
    R"({"endDate":"2026-01-01T12:00:00Z","groupKey":"g2","memberIds":[],"stacks":[{"kind":"nearDup",)"
    R"("memberIds":["a","b"],"recommendedIds":["a"],"recoverableCount":1},{"kind":"singleton","memberIds":["c","d"],)"
    R"("recommendedIds":["c"],"recoverableCount":1}],"startDate":"2026-01-01T11:00:00Z"}],)"
    R"("kitPeg":"Pelloquintar-1.0","libraryFingerprint":"print","schemaVersion":5,"sourceId":"apple.photos",)"
    R"("updatedAt":"2026-01-03T00:00:00Z"})";

// Seconds since 1970, the unit kit::Date holds; the fixture adds days as 86400 and hours as 3600.
constexpr double kJan1 = 1767225600; // 2026-01-01T00:00:00Z

// The same content as kGolden, so a change to one has to be made in the other. Schema version,
// analysis version and kitPeg are not set here: they come from the envelope's own defaults, and
// changing a default breaks GoldenForm until the text follows.
DedupCacheEnvelope goldenEnvelope()
{
    DedupCacheEnvelope e;
    e.sourceId = "apple.photos";
    e.libraryFingerprint = "print";
    e.createdAt = kit::Date{kJan1};
    // Two days after January 1, which the golden text shows as 2026-01-03T00:00:00Z.
    e.updatedAt = kit::Date{kJan1 + 2 * 86400};
    CachedGroup g1;
    g1.groupKey = "g1";
    g1.scopeHint = "album:7";
    g1.startDate = kit::Date{kJan1 + 9 * 3600};
    g1.endDate = kit::Date{kJan1 + 10 * 3600};
    g1.memberIds = {"cloud:C1", "local:L2", "local:L3"};
    // The braces fill member ids, recommended ids, kind and recoverable count, in that order. Here
    // the count is members less recommended ones: 2 - 1 = 1 for the burst, 2 - 2 = 0 for the
    // isolated event.
    g1.stacks = {CachedStack{{"cloud:C1", "local:L2"}, {"cloud:C1"}, CachedStackKind::burst, 1},
                 CachedStack{{"local:L2", "local:L3"}, {"local:L2", "local:L3"}, CachedStackKind::isolatedEvent, 0}};
    g1.updatedAt = kit::Date{kJan1 + 86400};
    CachedGroup g2;
    // Scope hint, update time and member ids stay unset here, so the golden text covers both forms
    // of nothing: an absent optional loses its key, while an empty list is still written as [].
    g2.groupKey = "g2";
    g2.startDate = kit::Date{kJan1 + 11 * 3600};
    g2.endDate = kit::Date{kJan1 + 12 * 3600};
    g2.stacks = {CachedStack{{"a", "b"}, {"a"}, CachedStackKind::nearDup, 1},
                 CachedStack{{"c", "d"}, {"c"}, CachedStackKind::singleton, 1}};
    e.groups = {g1, g2};
    return e;
}

TEST(DedupCacheJson, GoldenForm)
{
    // Writing is compared byte for byte, so key order and blanks count; reading is compared by
    // value.
    EXPECT_EQ(goldenEnvelope().encoded(), kGolden);
    EXPECT_EQ(DedupCacheEnvelope::decoded(kGolden), goldenEnvelope());
}

TEST(DedupCacheJson, AbsentOptionalsReadAsNoneAndWriteBackWithoutKeys)
{
    json doc = json::parse(kGolden);
    doc.erase("libraryFingerprint");
    doc["groups"][0].erase("scopeHint");
    doc["groups"][0]["updatedAt"] = nullptr; // null reads as none too
    const auto e = DedupCacheEnvelope::fromJson(doc);
    EXPECT_EQ(e.libraryFingerprint, std::nullopt);
    EXPECT_EQ(e.groups[0].scopeHint, std::nullopt);
    EXPECT_EQ(e.groups[0].updatedAt, std::nullopt);
    // Looks for the keys in the written text, since a null written in place of a missing value
    // would still be a key.
    const json back = json::parse(e.encoded());
    EXPECT_FALSE(back.contains("libraryFingerprint"));
    EXPECT_FALSE(back["groups"][0].contains("scopeHint"));
    EXPECT_FALSE(back["groups"][0].contains("updatedAt"));
}

TEST(DedupCacheJson, UnknownKeysAreIgnored)
{
    // One stranger at each level: envelope, group and stack. Equality with the fixture shows that
    // they are dropped and leave no trace in the value.
    json doc = json::parse(kGolden);
    doc["futureField"] = json::array({1, 2});
    doc["groups"][0]["extra"] = "x";
    doc["groups"][0]["stacks"][0]["score"] = 0.5;
    EXPECT_EQ(DedupCacheEnvelope::fromJson(doc), goldenEnvelope());
}

TEST(DedupCacheJson, MalformedDocumentsAreUnreadableAsAWhole)
{
    struct Case {
        const char* name;
        // Takes the document by reference, so that a case can replace it whole, as the last one
        // does with an array.
        std::function<void(json&)> damage;
    };
    const Case cases[] = {
        {"the kit's word for a burst", [](json& d) { d["groups"][0]["stacks"][0]["kind"] = "burstIdentifier"; }},
        {"a kind of another case", [](json& d) { d["groups"][1]["stacks"][0]["kind"] = "NearDup"; }},
        {"fractional seconds", [](json& d) { d["createdAt"] = "2026-01-01T00:00:00.250Z"; }},
        {"fractional seconds in a group", [](json& d) { d["groups"][0]["updatedAt"] = "2026-01-02T00:00:00.5Z"; }},
        {"a date without zone", [](json& d) { d["groups"][1]["startDate"] = "2026-01-01T11:00:00"; }},
        {"a date as a number", [](json& d) { d["updatedAt"] = 1767225600; }},
        {"missing required key", [](json& d) { d.erase("kitPeg"); }},
        {"null required key", [](json& d) { d["sourceId"] = nullptr; }},
        {"missing group key", [](json& d) { d["groups"][0].erase("groupKey"); }},
        {"missing stacks", [](json& d) { d["groups"][0].erase("stacks"); }},
        {"missing recoverable count", [](json& d) { d["groups"][0]["stacks"][1].erase("recoverableCount"); }},
        {"count not whole", [](json& d) { d["groups"][0]["stacks"][0]["recoverableCount"] = 1.5; }},
        {"version as text", [](json& d) { d["schemaVersion"] = "5"; }},
        {"member id not text", [](json& d) { d["groups"][0]["memberIds"][1] = 7; }},
        {"groups not an array", [](json& d) { d["groups"] = json::object(); }},
        {"a group not an object", [](json& d) { d["groups"][1] = "g2"; }},
        {"fingerprint of the wrong type", [](json& d) { d["libraryFingerprint"] = false; }},
        {"not an object at all", [](json& d) { d = json::array(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case: a throw can then come only from that one change, not from
        // damage left by an earlier case.
        json doc = json::parse(kGolden);
        c.damage(doc);
        EXPECT_THROW(DedupCacheEnvelope::fromJson(doc), StoreJsonError);
        EXPECT_THROW(DedupCacheEnvelope::decoded(doc.dump()), StoreJsonError);
    }
    // Text that is not JSON at all has to raise the same exception type as JSON of the wrong
    // shape, so a caller needs to catch only one.
    EXPECT_THROW(DedupCacheEnvelope::decoded("{\"schemaVersion\": 5"), StoreJsonError);
    EXPECT_THROW(DedupCacheEnvelope::decoded(""), StoreJsonError);
}

TEST(DedupCacheJson, ReadableButNotCurrentIsReadAndCountsAsAbsent)
{
    json doc = json::parse(kGolden);
    // An older version is no reading error: fromJson returns the envelope and isUsable turns it
    // down. The same goes for a cache that belongs to another source.
    doc["schemaVersion"] = 4;
    const auto old = DedupCacheEnvelope::fromJson(doc);
    EXPECT_FALSE(old.isUsable("apple.photos"));
    EXPECT_FALSE(DedupCacheEnvelope::decoded(kGolden).isUsable("local.folders"));
    EXPECT_TRUE(DedupCacheEnvelope::decoded(kGolden).isUsable("apple.photos"));
}

TEST(DedupCacheJson, FractionalSecondsDoNotSurviveASave)
{
    auto e = goldenEnvelope();
    // The fraction is cut off, not rounded: 0.75 s past midnight loads as midnight, where rounding
    // would give one second past.
    e.updatedAt = kit::Date{kJan1 + 0.75};
    const auto loaded = DedupCacheEnvelope::decoded(e.encoded());
    EXPECT_NE(loaded, e);
    EXPECT_EQ(loaded.updatedAt, kit::Date{kJan1});
    // storedDate makes the same cut in memory, which is how a value can be compared with its saved
    // form.
    e.updatedAt = storedDate(e.updatedAt);
    EXPECT_EQ(loaded, e);
}

// A photo whose file name is not UTF-8 (Linux names are bytes) must never
// make a save of the cache fail.
TEST(DedupCacheJson, AFileNamedWithInvalidUtf8IsSaved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray rawDir = QFile::encodeName(dir.path());
    // Built as bytes because 0xff can't occur in UTF-8.
    const QByteArray rawPath = rawDir + "/\xff.jpg";
    const int fd = ::open(rawPath.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);

    // As the folder source sees it: names read from the file system as bytes
    // and decoded (QDir leaves out names that do not decode).
    QStringList names;
    DIR* listing = ::opendir(rawDir.constData());
    ASSERT_NE(listing, nullptr);
    // The leading-dot check also skips the "." and ".." entries that readdir reports, leaving just
    // the one file.
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] != '.')
            names.push_back(QFile::decodeName(entry->d_name));
    }
    ::closedir(listing);
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names[0], QFile::decodeName(QByteArray("\xff.jpg")));
    sources::FolderDedupAsset::Fields f;
    f.rootId = dir.path();
    f.fileName = names[0];
    f.relativePath = names[0];
    f.sourceFilePath = QFile::decodeName(rawPath);
    // A uri made from the raw bytes keeps them.
    f.fileReferenceURI = "file://" + rawPath.toStdString();
    f.capturedDate = kit::Date{kJan1};
    const auto asset = sources::FolderDedupAsset::make(f);

    const auto keys = identityKeys(*asset, {});
    // Local, path, rootpath and name key, in that order; the indexes at the end of the test rely
    // on it.
    ASSERT_EQ(keys.size(), 4u);
    auto e = DedupCacheEnvelope::make("local.folders", platform::Clock::system());
    CachedGroup g;
    g.groupKey = "g|" + asset->uri();
    // The primary key goes in first and the four identity keys follow, so index 0 is the primary
    // key and index 4 the name key.
    g.memberIds = primaryIdentityKeys(sources::DedupAssetList{asset}, {});
    g.memberIds.insert(g.memberIds.end(), keys.begin(), keys.end());
    e.upsert(g, platform::Clock::system());

    const QString path = dir.filePath(QStringLiteral("dedup-cache.json"));
    // By default nlohmann's dump throws on a string that is not UTF-8, so the raw byte in the uri
    // must be replaced before or while the text is written.
    ASSERT_NO_THROW(writeStoreJsonFile(path, e.toJson()));
    ASSERT_NO_THROW(writeStoreJsonFile(path, e.toJson())); // and every later save
    const auto read = platform::readJsonFile(path);
    ASSERT_TRUE(read.isOk());
    const auto loaded = DedupCacheEnvelope::fromJson(read.value);
    ASSERT_EQ(loaded.groups.size(), 1u);
    // The byte 0xff comes back as U+FFFD, the three bytes ef bf bd; the rest of the path is
    // unchanged.
    EXPECT_EQ(loaded.groups[0].memberIds[0], "local:file://" + rawDir.toStdString() + "/\xef\xbf\xbd.jpg");
    EXPECT_EQ(loaded.groups[0].memberIds[4], "name:\xef\xbf\xbd.jpg");
}

} // namespace
} // namespace pq::storage
