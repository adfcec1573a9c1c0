/*
 * Fixes the exact text of the keys by which a photo is recognised, and the rules of the indexes
 * built on them. An asset and the cloud identifier map give a list of prefixed keys, one of which
 * is the primary key; identityKeyIndex then maps keys to photo uris and assetsByIdentityKey maps
 * them to the assets, leaving out weak keys that several photos share. Keys are compared as whole
 * strings, because a change in rounding, case or separators would stop matching keys made earlier.
 * Only the locale test touches process-wide state, and it puts that back at its end.
 */
#include "storage/dedup/identitykeys.h"

#include <clocale>
#include <cstdio>
#include <locale>

#include <QDir>

#include <gtest/gtest.h>

#include "storage/dedup/support/photos.h"

namespace pq::storage {
namespace {

using test::file;
using test::photo;
using test::PhotoSpec;
using Keys = std::vector<std::string>;

// Local identifier to cloud identifier. The file entry is there as a trap: a folder photo with
// that very uri must still get no cloud key.
const CloudIdentifierMap kCloud = {
    {"L1/L0/001", "C-AAA"},
    {"L2/L0/001", ""}, // mapped to nothing: not mapped
    {"file:///.file/id=1.2", "C-FILE"},
};

TEST(IdentityKeys, KeysOfEachKindOfPhoto)
{
    struct Case {
        const char* name;
        sources::DedupAssetRef asset;
        // Compared as a list, so the order of the keys is checked as well as their text.
        Keys keys;
        std::string primary;
    };
    // The phmeta key is name, milliseconds, place and size between bars, with "-" for a missing
    // place or size and nothing for a missing name. Its name is trimmed and lower-cased, while the
    // name key keeps blanks and case. A missing date counts as 0, so an undated photo still gets
    // time:0, the same key as one taken at 0.
    const Case cases[] = {
        {"library photo with everything",
         photo(PhotoSpec{"L1/L0/001", 1700000000.123, QStringLiteral(" IMG_0001.JPG "),
                         kit::GeoLocation{-33.8688, 151.2093, 5}, 4032, 3024}),
         {"local:L1/L0/001", "cloud:C-AAA", "phmeta:img_0001.jpg|1700000000123|-33.86880,151.20930|4032x3024",
          "time:1700000000123", "gps:-33.86880,151.20930", "name: IMG_0001.JPG "},
         "cloud:C-AAA"},
        {"library photo mapped to an empty cloud identifier", photo("L2/L0/001", 10),
         {"local:L2/L0/001", "phmeta:|10000|-|4032x3024", "time:10000"}, "local:L2/L0/001"},
        {"library photo without date, name, place or size", photo(PhotoSpec{"L3/L0/001", std::nullopt, {}, {}, 0, 0}),
         {"local:L3/L0/001", "phmeta:|0|-|-", "time:0"}, "local:L3/L0/001"},
        {"library photo with an empty file name", photo(PhotoSpec{"L4/L0/001", 0.0, QString(), {}, 1, 1}),
         {"local:L4/L0/001", "phmeta:|0|-|1x1", "time:0"}, "local:L4/L0/001"},
        {"folder photo: the cloud map is not consulted",
         file("file:///.file/id=1.2", QStringLiteral("/media/card1/"), QStringLiteral("DCIM/100XXXXX/IMG_0001.JPG")),
         {"local:file:///.file/id=1.2", "path:/media/card1/DCIM/100XXXXX/IMG_0001.JPG",
          "rootpath:card1/DCIM/100XXXXX/IMG_0001.JPG|1700000000000|6000x4000", "name:IMG_0001.JPG"},
         "local:file:///.file/id=1.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(identityKeys(*c.asset, kCloud), c.keys);
        // The cloud key is primary when the map gives a non-empty identifier; otherwise the local
        // key is.
        EXPECT_EQ(primaryIdentityKey(*c.asset, kCloud), c.primary);
    }
}

TEST(IdentityKeys, FolderPhotoWithoutPathsHasOnlyItsLocalKey)
{
    sources::FolderDedupAsset::Fields f;
    f.fileReferenceURI = "file:///.file/id=9";
    const auto bare = sources::FolderDedupAsset::make(f);
    // Empty path and name fields yield no key, instead of a bare "path:" or "name:" that unrelated
    // photos would share.
    EXPECT_EQ(identityKeys(*bare, {}), (Keys{"local:file:///.file/id=9"}));
}

TEST(IdentityKeys, LocalAndCloudKeysAndTheirSet)
{
    EXPECT_EQ(localAndCloudKeys("L1/L0/001", kCloud), (Keys{"local:L1/L0/001", "cloud:C-AAA"}));
    EXPECT_EQ(localAndCloudKeys("L2/L0/001", kCloud), (Keys{"local:L2/L0/001"}));
    EXPECT_EQ(localAndCloudKeys("unknown", kCloud), (Keys{"local:unknown"}));
    EXPECT_TRUE(identityKeySet({}, kCloud).empty());
    // The repeated identifier adds nothing: the first gives two keys, the second one, three in
    // all.
    EXPECT_EQ(identityKeySet({"L1/L0/001", "L2/L0/001", "L1/L0/001"}, kCloud),
              (std::unordered_set<std::string>{"local:L1/L0/001", "cloud:C-AAA", "local:L2/L0/001"}));
    // One key for each asset, in the order of the list; L9 has no mapping and falls back to its
    // local key.
    EXPECT_EQ(primaryIdentityKeys(sources::DedupAssetList{photo("L1/L0/001"), photo("L9")}, kCloud),
              (Keys{"cloud:C-AAA", "local:L9"}));
}

TEST(IdentityKeys, CaptureTimeRoundsHalvesAwayFromZero)
{
    struct Case {
        double seconds;
        const char* key;
    };
    // Seconds become whole milliseconds. 0.0625 is 1/16 and exact in binary, so 62.5 is a true tie
    // and shows the rule: 63, and -63 on the negative side, where rounding halves up would give
    // -62.
    const Case cases[] = {
        {0, "time:0"},
        {0.0625, "time:63"},  // 62.5 ms
        {-0.0625, "time:-63"},
        {0.0624, "time:62"},
        {1.0, "time:1000"},
        {-1.25, "time:-1250"},
        {1700000000.123, "time:1700000000123"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(captureTimeKey(kit::Date{c.seconds}), c.key);
    }
}

TEST(IdentityKeys, MetadataAndLocationKeys)
{
    struct Case {
        const char* name;
        std::optional<QString> filename;
        std::optional<kit::GeoLocation> location;
        std::optional<kit::PixelSize> size;
        std::string key;
    };
    const Case cases[] = {
        {"nothing", std::nullopt, std::nullopt, std::nullopt, "phmeta:|5000|-|-"},
        {"name trimmed of blanks and line breaks, lower-cased", QStringLiteral("\t Holiday PIC.HEIC\n"),
         std::nullopt, std::nullopt, "phmeta:holiday pic.heic|5000|-|-"},
        {"lower case by the default mapping", QString::fromUtf8("\xc3\x80" "B\xc4\xb0.JPG"), std::nullopt,
         std::nullopt, "phmeta:\xc3\xa0" "bi\xcc\x87.jpg|5000|-|-"},
        {"south and west, zeros kept", std::nullopt, kit::GeoLocation{-12.5, -0.1}, std::nullopt,
         "phmeta:|5000|-12.50000,-0.10000|-"},
        {"negative zero keeps its sign", std::nullopt, kit::GeoLocation{-0.0, -0.000001}, std::nullopt,
         "phmeta:|5000|-0.00000,-0.00000|-"},
        {"five decimals rounded", std::nullopt, kit::GeoLocation{48.856614, 2.3522219}, std::nullopt,
         "phmeta:|5000|48.85661,2.35222|-"},
        {"fractions of the size cut off", std::nullopt, std::nullopt, kit::PixelSize{4032.9, 3024.2},
         "phmeta:|5000|-|4032x3024"},
        {"a side of 0 is no size", std::nullopt, std::nullopt, kit::PixelSize{0, 3024}, "phmeta:|5000|-|-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The date is 5 seconds throughout, hence the 5000 in each expected key.
        EXPECT_EQ(photosMetadataKey(c.filename, kit::Date{5}, c.location, c.size), c.key);
    }
    EXPECT_EQ(locationKey(kit::GeoLocation{-33.8688, 151.2093}), "gps:-33.86880,151.20930");
    EXPECT_EQ(locationKey(kit::GeoLocation{0, 0}), "gps:0.00000,0.00000");
}

// Keys are compared across machines: the user's locale must not reach them.
TEST(IdentityKeys, KeysDoNotDependOnTheLocale)
{
    // Copied into a string because a later setlocale call may overwrite the text that the returned
    // pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing (scripts/setup installs locales-all)";
    // Streams take their format from the C++ global locale and printf from the C one; both are
    // switched so that either way of formatting would show up.
    const std::locale previousGlobal = std::locale::global(std::locale("de_DE.UTF-8"));
    char printed[32];
    // Proves that the decimal comma is in force; without this the checks below could pass with no
    // locale change at all.
    std::snprintf(printed, sizeof printed, "%.5f", 48.8566);
    EXPECT_STREQ(printed, "48,85660") << "the locale is not in effect";

    const auto located = photo(PhotoSpec{"L1", 1700000000.5, QStringLiteral("IMG_1.JPG"),
                                         kit::GeoLocation{48.8566, -2.3522}, 4032, 3024});
    EXPECT_EQ(identityKeys(*located, {}),
              (Keys{"local:L1", "phmeta:img_1.jpg|1700000000500|48.85660,-2.35220|4032x3024", "time:1700000000500",
                    "gps:48.85660,-2.35220", "name:IMG_1.JPG"}));
    // The formatter alone, under the German locale: a point as separator, five decimals, and the
    // sign of negative zero kept.
    EXPECT_EQ(fixedFiveDecimals(-0.0), "-0.00000");

    // The C++ locale goes back first, since setting a named global locale also sets the C locale
    // and would undo a setlocale made before it.
    std::locale::global(previousGlobal);
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(IdentityKeys, StandardizedPaths)
{
    // Asked for at run time, so the tilde cases hold for whichever user runs the test.
    const QString home = QDir::homePath();
    struct Case {
        QString in;
        QString out;
    };
    // ".." is resolved only in absolute paths and can't climb above the root, so "/../a" is "/a".
    // A relative path keeps its "..", but loses a leading "./". The tilde stands for home only
    // alone or before a slash; "~bob" stays as it is.
    const Case cases[] = {
        {"", ""},
        {"/", "/"},
        {"/a//b/", "/a/b"},
        {"/a/./b", "/a/b"},
        {"/a/x/../b", "/a/b"},
        {"/../a", "/a"},
        {"a/../b", "a/../b"}, // relative: ".." stays
        {"./a", "a"},
        {".", "."},
        {"~", home},
        {"~/Pictures/x.jpg", home + "/Pictures/x.jpg"},
        {"~bob/x", "~bob/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(standardizedPath(c.in), c.out);
    }
}

TEST(IdentityKeys, WeakKeys)
{
    // A phmeta key is weak here only because its name part is empty; the same key with a file name
    // is among the strong ones below.
    for (const char* key : {"name:IMG_1.JPG", "time:0", "gps:1.00000,2.00000", "phmeta:|0|-|-"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(isWeakIdentityKey(key));
    }
    for (const char* key : {"local:x", "cloud:x", "path:/x", "relpath:x", "phmeta:img_1.jpg|0|-|-"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(isWeakIdentityKey(key));
    }
}

const std::string* uriOf(const IdentityKeyIndex& index, const std::string& key)
{
    return index.find(key);
}

TEST(IdentityKeyIndex, StrongKeysGoToTheLastCarrierWeakKeysOnlyToASoleOne)
{
    // a and b differ only in identifier and date: they clash on name and gps, while their time and
    // phmeta keys stay apart. c, d and e have no date and so share time:0; d and e have no name
    // either, which makes their phmeta keys equal as well.
    const auto a = photo(PhotoSpec{"A", 100, QStringLiteral("IMG_1.JPG"), kit::GeoLocation{1, 2}});
    const auto b = photo(PhotoSpec{"B", 200, QStringLiteral("IMG_1.JPG"), kit::GeoLocation{1, 2}});
    const auto c = photo(PhotoSpec{"C", std::nullopt, QStringLiteral("IMG_3.JPG")});
    const auto d = photo(PhotoSpec{"D", std::nullopt});
    const auto e = photo(PhotoSpec{"E", std::nullopt});
    // Two files whose paths standardise to one text.
    const auto f1 = file("file:///.file/id=1", QStringLiteral("/p/./x"), QStringLiteral("y.jpg"));
    // "/p/./x" standardises to "/p/x", so both files have the path key "path:/p/x/y.jpg". A path
    // key is strong and goes to the later file, f2; f1 can still be found by its local key.
    const auto f2 = file("file:///.file/id=2", QStringLiteral("/p/x"), QStringLiteral("y.jpg"));
    const CloudIdentifierMap cloud = {{"A", "CA"}};
    // The order of the list matters: for a strong key, a later asset replaces an earlier one.
    const auto index = identityKeyIndex({a, b, c, d, e, f1, f2}, cloud);

    struct Expect {
        std::string key;
        const char* uri; // nullptr: not in the index
    };
    const Expect expects[] = {
        {"local:A", "A"},
        {"cloud:CA", "A"},
        {"local:B", "B"},
        {"name:IMG_1.JPG", nullptr}, // two photos share the file name
        {"gps:1.00000,2.00000", nullptr},
        {"time:100000", "A"},
        {"time:200000", "B"},
        {"phmeta:img_1.jpg|100000|1.00000,2.00000|4032x3024", "A"},
        {"name:IMG_3.JPG", "C"},
        {"time:0", nullptr}, // C, D and E have no date
        {"phmeta:img_3.jpg|0|-|4032x3024", "C"},
        {"phmeta:|0|-|4032x3024", nullptr}, // D and E
        {"path:/p/x/y.jpg", "file:///.file/id=2"},
        {"local:file:///.file/id=1", "file:///.file/id=1"},
        {"name:y.jpg", nullptr},
    };
    for (const auto& x : expects) {
        SCOPED_TRACE(x.key);
        const std::string* uri = uriOf(index, x.key);
        // A null uri means that the key must be missing altogether, not present with an empty
        // value.
        if (!x.uri) {
            EXPECT_EQ(uri, nullptr);
        } else {
            ASSERT_NE(uri, nullptr);
            EXPECT_EQ(*uri, x.uri);
        }
    }
}

TEST(IdentityKeyIndex, TheSamePhotoTwiceKeepsItsWeakKeys)
{
    // Two objects with one uri. Sole ownership goes by uri, so listing a photo twice is no clash
    // and its file name still leads to it.
    const auto a = photo(PhotoSpec{"A", 100, QStringLiteral("IMG_1.JPG")});
    const auto again = photo(PhotoSpec{"A", 100, QStringLiteral("IMG_1.JPG")});
    const auto index = identityKeyIndex({a, again}, {});
    ASSERT_NE(index.find("name:IMG_1.JPG"), nullptr);
    EXPECT_EQ(*index.find("name:IMG_1.JPG"), "A");
}

// Two card dumps with the same layout: the root path tells them apart by
// the root's name and the picture; two copies of one picture under roots of
// one name share it, and it identifies neither; one copy alone is
// identified by it.
TEST(IdentityKeyIndex, RootPathSharedByTwoCopiesIdentifiesNoPhoto)
{
    const QString layout = QStringLiteral("DCIM/100XXXXX/IMG_0001.JPG");
    const auto card1 = file("fileref:1:11", QStringLiteral("/media/card1"), layout);
    const auto card2 = file("fileref:1:22", QStringLiteral("/media/card2"), layout);
    // Only the last folder of the root enters the key: "/media/card1" gives "card1", followed by
    // the relative path, the milliseconds and the pixel size.
    const std::string key1 = "rootpath:card1/DCIM/100XXXXX/IMG_0001.JPG|1700000000000|6000x4000";
    const std::string key2 = "rootpath:card2/DCIM/100XXXXX/IMG_0001.JPG|1700000000000|6000x4000";
    const auto cards = identityKeyIndex({card1, card2}, {});
    ASSERT_NE(cards.find(key1), nullptr);
    EXPECT_EQ(*cards.find(key1), "fileref:1:11");
    EXPECT_EQ(*cards.find(key2), "fileref:1:22");

    // Another parent folder but the same root name, so this copy has exactly key1.
    const auto copy = file("fileref:1:33", QStringLiteral("/backup/card1"), layout);
    const auto both = identityKeyIndex({card1, copy}, {});
    // Neither copy wins, unlike with the path key, where the later carrier would. The path keys
    // hold the full root and so still tell the two apart.
    EXPECT_EQ(both.find(key1), nullptr);
    ASSERT_NE(both.find("path:/media/card1/DCIM/100XXXXX/IMG_0001.JPG"), nullptr);
    EXPECT_EQ(*both.find("path:/backup/card1/DCIM/100XXXXX/IMG_0001.JPG"), "fileref:1:33");

    // With no rival in the list the copy owns key1, although its root is not the one that card1
    // had.
    const auto one = identityKeyIndex({copy}, {});
    ASSERT_NE(one.find(key1), nullptr);
    EXPECT_EQ(*one.find(key1), "fileref:1:33");
}

TEST(IdentityKeys, RootPathKeyReadsBack)
{
    // Both names contain a bar on purpose. Splitting at the first bar would end the folder name at
    // "Tr"; the last two bars are what set off date and size, and the first slash ends the root's
    // name.
    const std::string key = rootPathKey(QStringLiteral("Tr|p"), QStringLiteral("day 1/IMG|1.JPG"), kit::Date{12.345},
                                        kit::PixelSize{40, 30});
    EXPECT_EQ(key, "rootpath:Tr|p/day 1/IMG|1.JPG|12345|40x30");
    const auto parts = parseRootPathKey(key);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->rootFolderName, QStringLiteral("Tr|p"));
    EXPECT_EQ(parts->relativePath, QStringLiteral("day 1/IMG|1.JPG"));
    // The key holds 12345 whole milliseconds, read back as 12.345 seconds; anything finer than a
    // millisecond would be lost.
    EXPECT_DOUBLE_EQ(parts->capturedAt.seconds, 12.345);
    ASSERT_TRUE(parts->pixelSize);
    EXPECT_EQ(parts->pixelSize->width, 40);
    // "-" means that the size is unknown: parsing succeeds and only the size is missing.
    EXPECT_FALSE(parseRootPathKey("rootpath:T/a.jpg|12|-")->pixelSize);
    // In turn: another prefix, no slash to end the root's name, a date that is no number, and no
    // date and size at all.
    for (const char* bad : {"relpath:a.jpg", "rootpath:a.jpg|1|-", "rootpath:T/a.jpg|x|-", "rootpath:T/a.jpg"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseRootPathKey(bad));
    }
}

TEST(IdentityKeyIndex, KeysMatchByCanonicalEquivalence)
{
    // The name is stored with é as one code point (c3 a9) and looked up as e plus a combining
    // accent (cc 81). The bytes differ, so a plain string map would miss it.
    const auto a = photo(PhotoSpec{"A", 100, QString::fromUtf8("Caf\xc3\xa9.jpg")});
    const auto index = identityKeyIndex({a}, {});
    ASSERT_NE(index.find("name:Cafe\xcc\x81.jpg"), nullptr);
    EXPECT_EQ(*index.find("name:Cafe\xcc\x81.jpg"), "A");
}

TEST(IdentityKeyIndex, AssetsByKeyHoldTheObjects)
{
    const auto a = photo(PhotoSpec{"A", 100, QStringLiteral("IMG_1.JPG")});
    const auto f = file("file:///.file/id=1");
    const auto byKey = assetsByIdentityKey({a, f}, {{"A", "CA"}});
    ASSERT_NE(byKey.find("cloud:CA"), nullptr);
    EXPECT_EQ(*byKey.find("cloud:CA"), a);
    EXPECT_EQ(*byKey.find("name:IMG_1.JPG"), a);
    // The test's file helper fills in the root folder "Pictures" and a relative path made from the
    // uri, whose own slashes become part of the key.
    EXPECT_EQ(*byKey.find("rootpath:Pictures/Trip/file:///.file/id=1.jpg|1700000000000|6000x4000"), f);
    EXPECT_EQ(byKey.find("local:missing"), nullptr);
    // Equal sizes for the same photos and cloud map: this index has to hold as many keys as the
    // one that maps to uris.
    EXPECT_EQ(byKey.size(), identityKeyIndex({a, f}, {{"A", "CA"}}).size());
}

} // namespace
} // namespace pq::storage
