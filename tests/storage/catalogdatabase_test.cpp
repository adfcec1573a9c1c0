/*
 * Drives a CatalogDatabase on a temporary file and checks it from three sides: what its own loads
 * return, what a second, raw connection finds in the tables, and which SQL texts its statement
 * observer gathered. Each test gets a new fixture with its own folder, so rows never carry over
 * from one test to the next. Raw statements also plant rows that the catalog's own writes would
 * refuse or shape differently. Tests that measure one call clear the gathered statements after
 * their setup, because the list otherwise grows from the moment the fixture is ready.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kit/plainasset.h"
#include "storage/catalogdatabase.h"
#include "support/catalogtestsupport.h"

using namespace pq::storage;
using namespace pq::storage::test;
using pq::kit::Date;
using pq::kit::ImageInfo;

namespace {

using Uris = std::vector<std::string>;

// The default version 2 is the one that loadImageInfo returns here; a record stamped 1 is stored
// but left out of loads.
ImageInfo record(double quality, std::int64_t version = 2)
{
    ImageInfo info;
    info.qualityScore = quality;
    info.analysisVersion = version;
    return info;
}

StoredStack stack(std::string id, Uris members, Uris recommended = {})
{
    // Braced initialisers run from left to right, so the size is read before the last one moves
    // the members away. Three members give 2, and repeats count, so {"a", "a"} gives 1. The cast
    // comes before the subtraction, which keeps an empty list at -1 instead of wrapping round.
    return StoredStack{std::move(id), "nearDup", static_cast<std::int64_t>(members.size()) - 1,
                       std::move(recommended), std::move(members)};
}

AssetMetadata asset(std::string uri, double seconds = 0)
{
    AssetMetadata row;
    row.uri = std::move(uri);
    row.sourceId = "local.folders";
    row.createdAt = Date{seconds};
    return row;
}

pq::kit::BrowserAssetGroup group(std::string id, double start, double end, Uris members)
{
    // The last field, the covers, stays empty. Loading fills it from the members, so a group built
    // here equals a loaded one only after the covers are dealt with.
    return pq::kit::BrowserAssetGroup{std::move(id), "title", Date{start}, Date{end}, std::move(members), {}};
}

// Works on its own copy. It is for queries without ORDER BY, whose row order SQLite does not
// promise.
Uris sorted(Uris uris)
{
    std::sort(uris.begin(), uris.end());
    return uris;
}

Uris ids(const std::vector<StoredStack>& stacks)
{
    Uris out;
    for (const auto& s : stacks)
        out.push_back(s.stackID);
    return out;
}

// The numbers run from 0 to count - 1, so the names are distinct: numbered("m", 3) gives m0, m1,
// m2.
Uris numbered(const std::string& prefix, int count)
{
    Uris out;
    for (int i = 0; i < count; ++i)
        out.push_back(prefix + std::to_string(i));
    return out;
}

// The members are destroyed in reverse order of declaration, so both database objects are gone
// before m_folder is. Keep the folder declared ahead of them.
class Catalog : public ::testing::Test {
protected:
    Catalog()
    {
        CatalogDatabase::Options options;
        // Reads m_clock at the time of the call, so a test that assigns a new value changes the
        // stamp of later writes without reopening the catalog.
        options.now = [this] { return m_clock; };
        m_db = std::make_unique<CatalogDatabase>("local.folders", m_folder.file(), options);
        // Set only after the constructor has opened the file, so the statements that build the
        // schema are not in the list. The text is copied because a string_view does not own what
        // it points to.
        m_db->connection().setStatementObserver([this](std::string_view sql) { m_statements.emplace_back(sql); });
        // Opened once the catalog has built the tables. Its statements run outside the observed
        // connection and so never count in m_statements.
        m_raw = std::make_unique<RawDatabase>(m_folder.file());
    }

    CatalogDatabase& db() { return *m_db; }
    RawDatabase& raw() { return *m_raw; }

    // Parameter counts of the traced statements that start with `prefix`.
    std::vector<long> parameterCounts(const std::string& prefix) const
    {
        // One entry per matching statement, in the order they ran. A match at position 0 means
        // "starts with", and each '?' in the text counts, so "... IN (?,?,?)" gives 3.
        std::vector<long> counts;
        for (const auto& sql : m_statements)
            if (sql.rfind(prefix, 0) == 0)
                counts.push_back(std::count(sql.begin(), sql.end(), '?'));
        return counts;
    }

    long maxParameters() const
    {
        // Looks at every gathered statement whatever its text, and stays 0 when there are none.
        long most = 0;
        for (const auto& sql : m_statements)
            most = std::max<long>(most, std::count(sql.begin(), sql.end(), '?'));
        return most;
    }

    double m_clock = 1000.0;
    TempFolder m_folder;
    std::unique_ptr<CatalogDatabase> m_db;
    std::unique_ptr<RawDatabase> m_raw;
    std::vector<std::string> m_statements;
};

} // namespace

// ---- analysis records

TEST_F(Catalog, ImageInfoRoundTripsAndRewritesReplaceRecordAndStamp)
{
    ImageInfo full = record(0.5);
    full.faceRects = {{0.1, 0.2, 0.3, 0.4}};
    full.isFavorite = true;
    full.aestheticsScore = -0.25;
    full.sceneLabels = Uris{"beach", "sky"};
    const float print[] = {0.5f, -1.0f, 2.0f};
    full.featurePrint = pq::kit::packFeaturePrint(print, 3);
    full.featurePrintRevision = 1001;
    db().upsertImageInfo({{"a", full}, {"b", record(0.1)}});
    // A uri without a record is simply absent from the result; it raises no error.
    auto loaded = db().loadImageInfo({"a", "b", "missing"});
    ASSERT_EQ(loaded.size(), 2u);
    // Comparing the JSON forms checks every encoded field at once, the packed feature print among
    // them.
    EXPECT_EQ(loaded.at("a").toJson(), full.toJson());
    EXPECT_EQ(raw().value("SELECT updated_at FROM image_info WHERE uri = 'a';"), "1000.0");

    // Only "a" is written after the clock moves. That "b" keeps 1000.0 shows the stamp belongs to
    // the row and not to the call or the table.
    m_clock = 2000.0;
    db().upsertImageInfo({{"a", record(0.9)}});
    EXPECT_EQ(db().loadImageInfo({"a"}).at("a").qualityScore, 0.9);
    EXPECT_EQ(raw().value("SELECT updated_at FROM image_info WHERE uri = 'a';"), "2000.0");
    EXPECT_EQ(raw().value("SELECT updated_at FROM image_info WHERE uri = 'b';"), "1000.0");
}

TEST_F(Catalog, EmptyWritesOpenNoTransaction)
{
    db().upsertImageInfo({});
    db().upsertAssets({});
    db().deleteAssets({});
    db().upsertStacks({});
    db().deleteStacks({});
    // Nothing has to be cleared first, as the list starts empty. The two loads come after this
    // check, so it speaks for the writes alone.
    EXPECT_TRUE(m_statements.empty());
    EXPECT_TRUE(db().loadImageInfo({}).empty());
    EXPECT_TRUE(db().stacks({}).empty());
}

TEST_F(Catalog, OnlyReadableRecordsOfTheCurrentAnalysisAreLoaded)
{
    db().upsertImageInfo({{"current", record(0.5)}, {"old", record(0.5, 1)}, {"none", record(0.5)}});
    // Changes the column alone, while the stored JSON still says 2. The record is then left out,
    // so the column by itself is enough to exclude it.
    raw().exec("UPDATE image_info SET analysis_version = 0 WHERE uri = 'none';");
    // This JSON is cut short, and the next row's is valid but has a string where a number belongs.
    // Both carry version 2, so the version does not exclude them: decoding fails, and the load
    // must drop the row without failing the readable ones.
    raw().exec("INSERT INTO image_info VALUES ('broken', 2, '{\"quality_score\": ', 0);");
    raw().exec("INSERT INTO image_info VALUES ('wrongShape', 2, '{\"quality_score\": \"high\"}', 0);");
    const auto loaded = db().loadImageInfo({"current", "old", "none", "broken", "wrongShape"});
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_TRUE(loaded.count("current"));
    // The version column follows the record; absent counts as 0.
    ImageInfo unversioned;
    db().upsertImageInfo({{"unversioned", unversioned}});
    EXPECT_EQ(raw().value("SELECT analysis_version FROM image_info WHERE uri = 'unversioned';"), "0");
}

TEST_F(Catalog, LoadingManyRecordsSendsChunksOf400)
{
    std::vector<std::pair<std::string, ImageInfo>> records;
    for (const auto& uri : numbered("photo/", 1000))
        records.emplace_back(uri, record(0.5));
    db().upsertImageInfo(records);
    // Drops the statements of the writes, so that only the load is measured. Its 1000 names go out
    // as 400, 400 and a rest of 200.
    m_statements.clear();
    const auto loaded = db().loadImageInfo(numbered("photo/", 1000));
    EXPECT_EQ(loaded.size(), 1000u);
    EXPECT_EQ(parameterCounts("SELECT uri, analysis_version, json FROM image_info"),
              (std::vector<long>{400, 400, 200}));
}

TEST_F(Catalog, RecordThatCannotBeEncodedFailsItsWholeCall)
{
    db().upsertImageInfo({{"a", record(0.5)}});
    // JSON has no form for NaN, so encoding this record throws. It stands last in the call on
    // purpose: the good records before it must not be kept either, which is why "a" stays at 0.5
    // and "b" is not there.
    ImageInfo bad = record(std::numeric_limits<double>::quiet_NaN());
    EXPECT_THROW(db().upsertImageInfo({{"a", record(0.7)}, {"b", record(0.5)}, {"c", bad}}),
                 pq::kit::ImageInfoJsonError);
    EXPECT_EQ(raw().count("image_info"), 1);
    EXPECT_EQ(db().loadImageInfo({"a"}).at("a").qualityScore, 0.5);
    // The catalog takes the next call as usual.
    db().upsertImageInfo({{"b", record(0.5)}});
    EXPECT_EQ(raw().count("image_info"), 2);
}

// ---- assets

TEST_F(Catalog, AssetRowsAreWrittenWholeAbsentValuesIncluded)
{
    const AssetMetadata full{"a", "local.folders", Date{1600000000.5}, 48.5, 2.25, 4032, 3024,
                        "Camera", "a.jpg", "Paris", "France", "Maker"};
    db().upsertAssets({full});
    // The sizes come back as "4032.0" and "3024.0" because the columns hold real numbers. The
    // 1000.0 near the end is the fixture's clock, not a value of the asset.
    EXPECT_EQ(raw().rows("SELECT uri, source_id, created_at, lat, lon, pixel_w, pixel_h, camera, filename, city, "
                         "country, updated_at, camera_make FROM assets;"),
              (std::vector<std::vector<std::string>>{{"a", "local.folders", "1600000000.5", "48.5", "2.25", "4032.0",
                                                      "3024.0", "Camera", "a.jpg", "Paris", "France", "1000.0", "Maker"}}));
    // Has the same uri as the full row, so it overwrites it. Absent values must become NULL;
    // keeping the old ones would leave Paris on an asset that no longer has a place. The maker is
    // not listed here and so takes its default, which is absent.
    AssetMetadata bare{"a", "apple.photos", Date{0}, {}, {}, {}, {}, {}, "IMG_1.HEIC", {}, {}};
    db().upsertAssets({bare});
    EXPECT_EQ(raw().rows("SELECT source_id, lat, lon, pixel_w, pixel_h, camera, filename, city, country, camera_make "
                         "FROM assets;"),
              (std::vector<std::vector<std::string>>{
                  {"apple.photos", "NULL", "NULL", "NULL", "NULL", "NULL", "IMG_1.HEIC", "NULL", "NULL", "NULL"}}));
}

TEST(AssetMetadata, MadeFromTheKitsViewOfAnAsset)
{
    pq::kit::PlainAsset::Fields fields;
    fields.uri = "file:///photos/a.jpg";
    fields.creationDate = Date{42};
    fields.location = pq::kit::GeoLocation{10.5, -3.25, 5};
    fields.pixelSize = pq::kit::PixelSize{6000, 4000};
    fields.locationCity = "Lyon";
    const pq::kit::PlainAsset asset(fields);
    // An empty second argument makes the third one the source id. The later call with
    // "apple.photos" shows that a non-empty second argument wins.
    const auto row = AssetMetadata::make(asset, "", "local.folders", "a.jpg", "Camera");
    EXPECT_EQ(row, (AssetMetadata{"file:///photos/a.jpg", "local.folders", Date{42}, 10.5, -3.25, 6000, 4000,
                                  "Camera", "a.jpg", "Lyon", std::nullopt}));
    EXPECT_EQ(AssetMetadata::make(asset, "apple.photos", "local.folders", {}, {}).sourceId, "apple.photos");
    // With no location or pixel size, all four numbers stay absent. A 0 would read as a real place
    // or size.
    const pq::kit::PlainAsset bare(pq::kit::PlainAsset::Fields{});
    const auto empty = AssetMetadata::make(bare, "", "apple.photos", {}, {});
    EXPECT_FALSE(empty.latitude || empty.longitude || empty.pixelWidth || empty.pixelHeight);
}

TEST_F(Catalog, DeletingAnAssetDropsItsMembershipsAndStacksButNotItsRecord)
{
    db().upsertImageInfo({{"a", record(0.5)}});
    db().upsertAssets({asset("a", 1), asset("b", 2)});
    // "a" is in one group and one stack, each shared with other assets. The group outlives it with
    // "b" alone, while the stack goes as a whole.
    db().replaceAxisGroups("scope", "year", {group("y", 1, 2, {"a", "b"})});
    db().upsertStacks({stack("abc", {"a", "b", "c"}), stack("bd", {"b", "d"})});
    db().deleteAssets({"a"});
    EXPECT_EQ(raw().column("SELECT uri FROM assets;"), Uris{"b"});
    EXPECT_EQ(raw().column("SELECT uri FROM axis_members;"), Uris{"b"});
    EXPECT_EQ(raw().count("axis_groups"), 1);
    EXPECT_EQ(raw().count("image_info"), 1);
    EXPECT_EQ(raw().column("SELECT stack_id FROM stacks;"), Uris{"bd"});
    // Two of its three members are still free to form a stack, but the stack is dropped and not
    // shortened.
    EXPECT_FALSE(db().loadStack("abc"));
    // The remaining members of the dropped stack no longer form a stack.
    EXPECT_TRUE(db().stacks({"b", "c"}).empty());
    EXPECT_EQ(ids(db().stacks({"b", "d"})), Uris{"bd"});
}

TEST_F(Catalog, DeletingManyAssetsSendsChunks)
{
    std::vector<AssetMetadata> assets;
    for (const auto& uri : numbered("photo/", 1000))
        assets.push_back(asset(uri));
    db().upsertAssets(assets);
    m_statements.clear();
    db().deleteAssets(numbered("photo/", 1000));
    EXPECT_EQ(raw().count("assets"), 0);
    EXPECT_EQ(parameterCounts("DELETE FROM assets WHERE uri IN ("), (std::vector<long>{400, 400, 200}));
    // Covers the statements the prefix above does not match, such as those that clear memberships
    // and stacks: they must be split into chunks as well.
    EXPECT_EQ(maxParameters(), 400);
}

// ---- grouping index

TEST_F(Catalog, GroupsLoadNewestFirstWithMembersAndCoversInWrittenOrder)
{
    // The end dates 10, 30 and 15 give the order new, one, old. Covers are the last three members,
    // last first: u1 to u5 give u5, u4, u3, and a single member gives just itself. The members z,
    // b, m are out of alphabetical order, so a load that sorted them would show.
    db().replaceAxisGroups("scope", "month",
                           {group("old", 0, 10, {"z", "b", "m"}), group("new", 20, 30, {"u1", "u2", "u3", "u4", "u5"}),
                            group("one", 15, 15, {"q"})});
    const auto groups = db().loadAxisGroups("scope", "month");
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].id, "new");
    EXPECT_EQ(groups[0].coverAssetURIs, (Uris{"u5", "u4", "u3"}));
    EXPECT_EQ(groups[1].id, "one");
    EXPECT_EQ(groups[1].coverAssetURIs, Uris{"q"});
    EXPECT_EQ(groups[2], (pq::kit::BrowserAssetGroup{"old", "title", Date{0}, Date{10}, {"z", "b", "m"}, {"m", "b", "z"}}));
}

TEST_F(Catalog, EqualEndDatesKeepTheWrittenOrder)
{
    // All three end at 5. Sorting by id would give a, b, c, and the latest start first would give
    // b, a, c, so neither can stand in for the written order.
    db().replaceAxisGroups("scope", "day", {group("c", 0, 5, {"x"}), group("a", 1, 5, {"y"}), group("b", 2, 5, {"w"})});
    const auto groups = db().loadAxisGroups("scope", "day");
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ((Uris{groups[0].id, groups[1].id, groups[2].id}), (Uris{"c", "a", "b"}));
}

TEST_F(Catalog, ReplacingGroupsTouchesOnlyThatParentAndAxis)
{
    db().replaceAxisGroups("scope", "year", {group("y1", 0, 1, {"a"}), group("y2", 2, 3, {"b"})});
    db().replaceAxisGroups("scope", "month", {group("m1", 0, 1, {"a"})});
    db().replaceAxisGroups("other", "year", {group("o1", 0, 1, {"c"})});
    db().replaceAxisGroups("scope", "year", {group("y3", 4, 5, {"d", "e"})});
    const auto years = db().loadAxisGroups("scope", "year");
    ASSERT_EQ(years.size(), 1u);
    EXPECT_EQ(years[0].memberAssetURIs, (Uris{"d", "e"}));
    EXPECT_EQ(db().loadAxisGroups("scope", "month").size(), 1u);
    EXPECT_EQ(db().loadAxisGroups("other", "year").size(), 1u);
    // Two members of y3, one of m1 and one of o1. Those of y1 and y2 went with their groups,
    // although "a" is still a member under the month axis.
    EXPECT_EQ(raw().count("axis_members"), 4);
    // An empty list is a real replacement: it clears the parent and axis, which leaves the members
    // of m1 and o1.
    db().replaceAxisGroups("scope", "year", {});
    EXPECT_TRUE(db().loadAxisGroups("scope", "year").empty());
    EXPECT_EQ(raw().count("axis_members"), 2);
}

TEST_F(Catalog, ReplacementThatBreaksAKeyIsRolledBackWhole)
{
    const std::vector<pq::kit::BrowserAssetGroup> kept{group("g", 0, 1, {"a", "b"})};
    db().replaceAxisGroups("scope", "year", kept);
    struct Case {
        const char* name;
        std::vector<pq::kit::BrowserAssetGroup> groups;
    };
    // In both cases valid rows come before the one that breaks the key. The removal of the old
    // groups and the first inserts must therefore be undone together.
    const Case cases[] = {
        {"repeated group id", {group("x", 0, 1, {"c"}), group("y", 0, 1, {"d"}), group("x", 2, 3, {"e"})}},
        {"repeated member", {group("x", 0, 1, {"c", "d", "c"})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            db().replaceAxisGroups("scope", "year", c.groups);
            FAIL() << "accepted";
        } catch (const LibrarySQLiteError& error) {
            EXPECT_EQ(error.kind(), LibrarySQLiteErrorKind::stepFailed);
        }
        // Loading gives the kept group the covers b, a, while the value it was built from has
        // none. They are cleared so that the comparison covers the rest.
        auto groups = db().loadAxisGroups("scope", "year");
        for (auto& g : groups)
            g.coverAssetURIs.clear();
        EXPECT_EQ(groups, kept);
        EXPECT_EQ(raw().count("axis_members"), 2);
    }
}

TEST_F(Catalog, GroupRowsWithoutTitleAreSkippedAndMissingDatesReadAsZero)
{
    // The untitled row has both dates, so the missing title alone excludes it. The other has a
    // title but no dates and no member rows, and still loads.
    raw().exec("INSERT INTO axis_groups VALUES ('p', 'day', 'untitled', NULL, 1, 2, 0);"
               "INSERT INTO axis_groups VALUES ('p', 'day', 'undated', 'Undated', NULL, NULL, 0);");
    const auto groups = db().loadAxisGroups("p", "day");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].id, "undated");
    EXPECT_EQ(groups[0].startDate, Date{0});
    EXPECT_EQ(groups[0].endDate, Date{0});
    EXPECT_TRUE(groups[0].memberAssetURIs.empty());
}

// ---- stacks

TEST_F(Catalog, StackRoundTripsWithMembersInWrittenOrder)
{
    // The second "a" in the members is dropped and the first keeps its place, so c, a, b, a loads
    // as c, a, b.
    db().upsertStacks({StoredStack{"s", "burst", 2, {"c", "a"}, {"c", "a", "b", "a"}}});
    EXPECT_EQ(db().loadStack("s"), (StoredStack{"s", "burst", 2, {"c", "a"}, {"c", "a", "b"}}));
    EXPECT_EQ(raw().value("SELECT recommended_json FROM stacks;"), "[\"c\",\"a\"]");
    EXPECT_EQ(db().loadStack("missing"), std::nullopt);
    // Rewriting a stack replaces its members.
    db().upsertStacks({StoredStack{"s", "nearDup", 1, {}, {"d", "e"}}});
    EXPECT_EQ(db().loadStack("s"), (StoredStack{"s", "nearDup", 1, {}, {"d", "e"}}));
    // A recommendation list that cannot be read counts as empty. The stack itself must still load,
    // or the dereference below would have nothing to read.
    raw().exec("UPDATE stacks SET recommended_json = 'not json';");
    EXPECT_TRUE(db().loadStack("s")->recommendedURIs.empty());
}

TEST_F(Catalog, WritingAStackRemovesOnlyStacksItSubsumes)
{
    // Within one call each stack already sees those written before it.
    db().upsertStacks({stack("abcd", {"a", "b", "c", "d"}), stack("ab", {"a", "b"}), stack("ad", {"a", "d"}),
                       stack("ab2", {"a", "b"})});
    // All four stay, because a write removes stacks inside the one being written and does not look
    // for a larger one around it. "ab2" has the same members as "ab", and equal sets do not remove
    // each other.
    EXPECT_EQ(raw().column("SELECT stack_id FROM stacks ORDER BY stack_id;"), (Uris{"ab", "ab2", "abcd", "ad"}));
    raw().exec("INSERT INTO stacks VALUES ('single', 'burst', 0, '[]', 0);"
               "INSERT INTO stack_members VALUES ('single', 'a');");

    db().upsertStacks({stack("abc", {"a", "b", "c"})});
    // {a, b} twice and {a} lie inside {a, b, c} and go. "ad" stays because d is outside, and
    // "abcd" because it is the larger one.
    EXPECT_EQ(raw().column("SELECT stack_id FROM stacks ORDER BY stack_id;"), (Uris{"abc", "abcd", "ad"}));
    EXPECT_EQ(raw().count("stack_members WHERE stack_id IN ('ab', 'ab2', 'single')"), 0);
    // A stack of one distinct member subsumes nothing.
    raw().exec("INSERT INTO stacks VALUES ('empty', 'burst', 0, '[]', 0);");
    db().upsertStacks({stack("lonely", {"a", "a"})});
    // The five are abc, abcd, ad, empty and lonely. Its repeated member counts once, so "lonely"
    // holds only a.
    EXPECT_EQ(raw().count("stacks"), 5);
    // A stack with equal members stays beside the new one; the one-member
    // stack goes, an empty one stays.
    db().upsertStacks({stack("abc2", {"c", "b", "a"})});
    EXPECT_EQ(raw().column("SELECT stack_id FROM stacks ORDER BY stack_id;"),
              (Uris{"abc", "abc2", "abcd", "ad", "empty"}));
}

TEST_F(Catalog, StacksContainingReturnsOutermostStacksWhollyInside)
{
    db().upsertStacks({stack("abc", {"a", "b", "c"}), stack("ce", {"c", "e"}), stack("single", {"b"}),
                       stack("xy", {"x", "y"}), stack("yx", {"y", "x"})});
    // Stored beside a larger one (written in this order, nothing subsumes it).
    raw().exec("INSERT INTO stacks VALUES ('ab', 'burst', 1, '[]', 0);"
               "INSERT INTO stack_members VALUES ('ab', 'a'), ('ab', 'b');");
    // "ab" and "single" are inside the request too, but also inside "abc", which hides them. "ce"
    // is left out because e was not asked for.
    EXPECT_EQ(ids(db().stacks({"a", "b", "c"})), Uris{"abc"});
    EXPECT_EQ(ids(db().stacks({"a", "b"})), Uris{"ab"});
    // "abc" and "ce" share c, but neither contains the other, so both are outermost.
    EXPECT_EQ(ids(db().stacks({"a", "b", "c", "e"})), (Uris{"abc", "ce"}));
    // Equal member sets both stay.
    EXPECT_EQ(ids(db().stacks({"x", "y"})), (Uris{"xy", "yx"}));
    // "single" lies wholly inside the request, yet a stack of one member is not returned.
    EXPECT_TRUE(db().stacks({"b"}).empty());
}

TEST_F(Catalog, DeleteStacksRemovesStacksWhollyInside)
{
    db().upsertStacks({stack("abc", {"a", "b", "c"})});
    raw().exec("INSERT INTO stacks VALUES ('ab', 'burst', 1, '[]', 0);"
               "INSERT INTO stack_members VALUES ('ab', 'a'), ('ab', 'b');");
    // "abc" shares both assets but also has c, so it keeps its row and its three members. Only
    // "ab" lies wholly inside.
    db().deleteStacks({"a", "b"});
    EXPECT_EQ(raw().column("SELECT stack_id FROM stacks;"), Uris{"abc"});
    EXPECT_EQ(raw().count("stack_members"), 3);
    m_statements.clear();
    // No stack matches, so reading is allowed but no transaction may begin.
    db().deleteStacks({"q"});
    for (const auto& sql : m_statements)
        EXPECT_EQ(sql.rfind("BEGIN", 0), std::string::npos) << "a transaction for nothing";
}

TEST_F(Catalog, LargeStacksNeverExceedTheParameterLimit)
{
    // More than SQLite's usual default limit of 32766 parameters, so one placeholder per member in
    // a single statement would fail.
    const Uris members = numbered("m", 40000);
    db().upsertStacks({stack("small", {members[0], members[1]})});
    m_statements.clear();
    db().upsertStacks({stack("huge", members)});
    // m0 and m1 are both in the huge stack, so subsumption has to work across chunks too.
    EXPECT_FALSE(db().loadStack("small"));
    EXPECT_EQ(db().loadStack("huge")->memberURIs.size(), members.size());
    EXPECT_EQ(ids(db().stacks({members.begin(), members.end()})), Uris{"huge"});
    EXPECT_EQ(maxParameters(), 400);
}

TEST_F(Catalog, FailedStackWriteLeavesEverythingAsBefore)
{
    db().upsertStacks({stack("ab", {"a", "b"})});
    // The second stack is refused after the first was written and the stack
    // it subsumes removed.
    raw().exec("CREATE TRIGGER refuse BEFORE INSERT ON stacks WHEN NEW.stack_id = 'bad' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    try {
        // By the time "bad" is refused, "abc" is in and "ab" is out. Both changes must be undone,
        // so the whole call has to share one transaction.
        db().upsertStacks({stack("abc", {"a", "b", "c"}), stack("bad", {"x", "y"})});
        FAIL() << "accepted";
    } catch (const LibrarySQLiteError& error) {
        EXPECT_STREQ(error.what(), "refused");
    }
    EXPECT_EQ(raw().column("SELECT stack_id FROM stacks;"), Uris{"ab"});
    EXPECT_EQ(sorted(raw().column("SELECT uri FROM stack_members;")), (Uris{"a", "b"}));
}

TEST_F(Catalog, RunnersRefuseRowsAndReportTheDatabaseText)
{
    // The values are bound to the placeholders in order. The row has to exist for the next check,
    // since that SELECT is refused for yielding a row.
    db().run("INSERT INTO stacks VALUES (?, ?, 0, '[]', 0);", {"s", "burst"});
    EXPECT_EQ(db().loadStack("s")->kind, "burst");
    try {
        db().runForwarding("SELECT * FROM stacks WHERE stack_id = ?;", {"s"});
        FAIL() << "row accepted";
    } catch (const LibrarySQLiteError& error) {
        EXPECT_EQ(error.kind(), LibrarySQLiteErrorKind::stepFailed);
    }
    try {
        // Fails before any step, as the table is unknown when the statement is prepared. The kind
        // tells the two failures apart, and the text is SQLite's own.
        db().run("SELECT * FROM nowhere;", {});
        FAIL() << "prepared";
    } catch (const LibrarySQLiteError& error) {
        EXPECT_EQ(error.kind(), LibrarySQLiteErrorKind::prepareFailed);
        EXPECT_STREQ(error.what(), "no such table: nowhere");
    }
    db().exec("DELETE FROM image_info;");
}
