/*
 * Checks how a decision finds its photo again through wires, strings such as "local:A" whose
 * prefix tells their kind. Wires are brought into a canonical order, the strong ones among them
 * become keys, and two identities match when they share such a key. Later tests cover root paths
 * carried by several photos, equality and hashing, the JSON form, and the key joined from a
 * stack's identities. Some tests give raw wires through id(), others derive them from made-up
 * photos through DecisionIdentity::of; no state passes from one test to another.
 */
#include "decisions/decisionidentity.h"

#include <unordered_set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "storage/dedup/support/photos.h"
#include "storage/json/storejson.h"

namespace pq::decisions {
namespace {

using storage::test::file;
using storage::test::photo;
using storage::test::PhotoSpec;
using Wires = std::vector<std::string>;

// Takes the wires in the order given and does not run canonicalWires on them, so a test can also
// hold orders that canonicalWires would change.
DecisionIdentity id(Wires wires)
{
    return DecisionIdentity{std::move(wires)};
}

TEST(DecisionIdentity, CanonicalWires)
{
    struct Case {
        const char* name;
        Wires in;
        Wires out;
    };
    // In the first case " ABC-1 " is trimmed, gets the prefix "local:" for want of a known one,
    // and then falls together with the "local:ABC-1" already there: five wires in, four out.
    // Groups come out as cloud, local, phmeta, path, relpath, rootpath, time, gps, name, then the
    // rest sorted as one group.
    const Case cases[] = {
        {"example", {" ABC-1 ", "name:IMG_7.JPG", "cloud:Z9", "local:ABC-1", "time:1000"},
         {"cloud:Z9", "local:ABC-1", "time:1000", "name:IMG_7.JPG"}},
        {"a bare wire is a local identifier", {"ABC"}, {"local:ABC"}},
        {"blanks around a wire collapse into one", {"\tlocal:ABC \n", "local:ABC"}, {"local:ABC"}},
        {"prefixes are case-sensitive", {"Local:ABC"}, {"local:Local:ABC"}},
        {"white space only disappears", {"  ", "\n", ""}, {}},
        {"empty", {}, {}},
        {"every group in its order, each sorted",
         {"lr:1", "name:b", "gps:1", "time:2", "rootpath:T/r|0|-", "relpath:r", "path:/p", "phmeta:x|0|-|-",
          "local:b", "local:a", "content:9", "cloud:c", "name:a"},
         {"cloud:c", "local:a", "local:b", "phmeta:x|0|-|-", "path:/p", "relpath:r", "rootpath:T/r|0|-", "time:2",
          "gps:1", "name:a", "name:b", "content:9", "lr:1"}},
        {"others sorted together", {"lr:b", "content:z", "lr:a"}, {"content:z", "lr:a", "lr:b"}},
        {"byte order within a group", {"local:b", "local:B", "local:a"}, {"local:B", "local:a", "local:b"}},
        {"canonically equivalent wires are one", {"name:cafe\xcc\x81", "name:caf\xc3\xa9"}, {"name:cafe\xcc\x81"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecisionIdentity::canonicalWires(c.in), c.out);
        // Only the set counts, not the order.
        Wires reversed(c.in.rbegin(), c.in.rend());
        // Compared as identities, not as strings: of two equivalent spellings of one name, the one
        // that is kept may depend on which came first, and identity equality accepts either.
        EXPECT_EQ(DecisionIdentity(DecisionIdentity::canonicalWires(reversed)),
                  DecisionIdentity(DecisionIdentity::canonicalWires(c.in)));
    }
}

TEST(DecisionIdentity, FromLocalIdentifier)
{
    // B has an entry with an empty cloud identifier, which must count as none: its identity equals
    // in form that of C, which has no entry, and no bare "cloud:" wire arises that unrelated
    // photos would share.
    const storage::CloudIdentifierMap cloud = {{"A", "CA"}, {"B", ""}};
    EXPECT_EQ(DecisionIdentity::fromLocalIdentifier("A", cloud).wires, (Wires{"cloud:CA", "local:A"}));
    EXPECT_EQ(DecisionIdentity::fromLocalIdentifier("B", cloud).wires, (Wires{"local:B"}));
    EXPECT_EQ(DecisionIdentity::fromLocalIdentifier("C", cloud).wires, (Wires{"local:C"}));
}

TEST(DecisionIdentity, OfAPhotoIsItsCanonicalKeys)
{
    // The capture time of 1.0 second appears as 1000 milliseconds, both in the time wire and
    // within phmeta. The file name is lowercased in phmeta only; the name wire keeps its case.
    const auto p = photo(PhotoSpec{"L1", 1.0, QStringLiteral("IMG_7.JPG"), kit::GeoLocation{1, 2}});
    EXPECT_EQ(DecisionIdentity::of(*p, {{"L1", "C1"}}).wires,
              (Wires{"cloud:C1", "local:L1", "phmeta:img_7.jpg|1000|1.00000,2.00000|4032x3024", "time:1000",
                     "gps:1.00000,2.00000", "name:IMG_7.JPG"}));
    // A folder photo gets no cloud wire even when the map has an entry for its uri. Its root path
    // starts at the root's last folder, so "/m/card" contributes just "card", followed by the path
    // below it, the milliseconds and the pixel size.
    const auto f = file("file:///.file/id=1", QStringLiteral("/m/card"), QStringLiteral("DCIM/IMG_1.JPG"));
    EXPECT_EQ(DecisionIdentity::of(*f, {{"file:///.file/id=1", "C1"}}).wires,
              (Wires{"local:file:///.file/id=1", "path:/m/card/DCIM/IMG_1.JPG",
                     "rootpath:card/DCIM/IMG_1.JPG|1700000000000|6000x4000", "name:IMG_1.JPG"}));
}

TEST(DecisionIdentity, StrongKeys)
{
    // Two phmeta wires differ only in the file name: "x" makes the first strong, while the second,
    // with nothing before its first bar, is dropped. relpath, time, gps, name, content and lr
    // never become keys here.
    const auto identity = id({"cloud:c", "local:l", "phmeta:x|0|-|-", "phmeta:|0|-|-", "path:/p", "relpath:r", "time:0",
                              "gps:1,2", "name:n", "content:9", "lr:1"});
    EXPECT_EQ(identity.strongKeys(),
              (std::unordered_set<std::string>{"cloud:c", "local:l", "phmeta:x|0|-|-", "path:/p"}));
    EXPECT_TRUE(id({}).strongKeys().empty());
    // A folder photo known by its root path is not known by its path.
    EXPECT_EQ(id({"local:l", "path:/m/T/1.JPG", "rootpath:T/1.JPG|5|2x1", "name:1.JPG"}).strongKeys(),
              (std::unordered_set<std::string>{"local:l", "rootpath:T/1.JPG|5|2x1"}));
}

TEST(DecisionIdentity, MatchingByStrongWires)
{
    struct Case {
        const char* name;
        Wires a;
        Wires b;
        // Expected in both directions, and by matchesKeys as well as by matches.
        bool matches;
    };
    // A root path takes the place of the plain path among the strong keys. With {"local:A",
    // "path:/p", "rootpath:T/p|5|2x1"} against {"local:B", "path:/p"}, the left side offers its
    // local wire and root path, the right its local wire and path, so nothing is shared although
    // both name /p. That keeps a decision from passing to a new picture saved under an old path.
    const Case cases[] = {
        {"a shared local wire", {"local:A", "name:x"}, {"local:A"}, true},
        {"a shared cloud wire", {"cloud:C", "local:A"}, {"cloud:C", "local:B"}, true},
        {"a shared root path", {"local:A", "rootpath:T/1.JPG|5|2x1"}, {"local:B", "rootpath:T/1.JPG|5|2x1"}, true},
        {"a root path of another picture", {"local:A", "rootpath:T/1.JPG|5|2x1"}, {"local:B", "rootpath:T/1.JPG|6|2x1"},
         false},
        {"a root path below another root", {"local:A", "rootpath:T/1.JPG|5|2x1"},
         {"local:B", "rootpath:U/1.JPG|5|2x1"}, false},
        {"an earlier version's relative path", {"local:A", "relpath:DCIM/1.JPG"}, {"local:B", "relpath:DCIM/1.JPG"},
         false},
        {"a shared path wire", {"local:A", "path:/p"}, {"local:B", "path:/p"}, true},
        {"another picture that took the same path", {"local:A", "path:/p", "rootpath:T/p|5|2x1"},
         {"local:B", "path:/p", "rootpath:T/p|6|2x1"}, false},
        {"the same path, one side known by its root path", {"local:A", "path:/p", "rootpath:T/p|5|2x1"},
         {"local:B", "path:/p"}, false},
        {"metadata with a file name", {"phmeta:img_1.jpg|0|-|-"}, {"local:X", "phmeta:img_1.jpg|0|-|-"}, true},
        {"metadata without a file name", {"phmeta:|0|-|-"}, {"phmeta:|0|-|-"}, false},
        {"name only", {"local:A", "name:IMG_1.JPG"}, {"local:B", "name:IMG_1.JPG"}, false},
        {"time only", {"local:A", "time:1000"}, {"local:B", "time:1000"}, false},
        {"gps only", {"local:A", "gps:1.00000,2.00000"}, {"local:B", "gps:1.00000,2.00000"}, false},
        {"content and lr", {"content:1", "lr:2"}, {"content:1", "lr:2"}, false},
        {"empty identities", {}, {}, false},
        {"weak wires only, though equal", {"name:x", "time:1"}, {"name:x", "time:1"}, false},
        {"canonically equivalent wires", {"path:/caf\xc3\xa9"}, {"path:/cafe\xcc\x81"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(id(c.a).matches(id(c.b)), c.matches);
        EXPECT_EQ(id(c.b).matches(id(c.a)), c.matches);
        // The pass over many identities against the keys of one.
        const auto keysOf = [&](const Wires& wires) {
            // The keys come out of a set in no fixed order, so matchesKeys must not depend on how
            // they are sorted.
            const auto keys = id(wires).strongKeys();
            return std::vector<std::string>(keys.begin(), keys.end());
        };
        EXPECT_EQ(id(c.a).matchesKeys(keysOf(c.b)), c.matches);
        EXPECT_EQ(id(c.b).matchesKeys(keysOf(c.a)), c.matches);
    }
    // Not transitive.
    const auto a = id({"local:A"});
    const auto b = id({"cloud:C", "local:A"});
    const auto c = id({"cloud:C", "local:Z"});
    // a and b share local:A, b and c share cloud:C, but a and c share nothing. Code that groups
    // identities by matching therefore cannot compare with one member and take the result for the
    // others.
    EXPECT_TRUE(a.matches(b));
    EXPECT_TRUE(b.matches(c));
    EXPECT_FALSE(a.matches(c));
}

// Two memory-card dumps with one layout, and two trips both kept in a folder
// "Trip": the path below the root is alike, the roots or pictures are not. A
// stored decision finds its own photo again under another absolute path
// (another machine's copy of the root), and neither photo of the other root.
TEST(DecisionIdentity, RootPathFindsTheSameRootOnly)
{
    const QString layout = QStringLiteral("DCIM/100XXXXX/IMG_0001.JPG");
    // Rebuilds the photo from its own fields with another capture date, so uri, root and time are
    // the only things that vary. The date matters because its milliseconds are part of the root
    // path wire.
    const auto at = [&](const std::string& uri, const QString& root, double seconds) {
        auto made = file(uri, root, layout);
        sources::FolderDedupAsset::Fields fields = made->fields();
        fields.capturedDate = kit::Date{seconds};
        return sources::FolderDedupAsset::make(std::move(fields));
    };
    const auto card1 = at("fileref:1:11", QStringLiteral("/media/card1"), 1700000000.0);
    const auto card2 = at("fileref:1:22", QStringLiteral("/media/card2"), 1700000000.0);
    const auto otherTrip = at("fileref:1:33", QStringLiteral("/home/u/2023/Trip"), 1600000000.0);
    // Stored on another machine, where card 1 was copied elsewhere.
    const auto stored = DecisionIdentity::of(*at("fileref:9:77", QStringLiteral("/run/media/u/card1"), 1700000000.0), {});
    // Both trips end in a folder "Trip" and share the layout below it, so 1700000000000 against
    // 1600000000000 in their root paths is what keeps them apart. The two cards have equal times
    // and differ by folder name instead.
    const auto storedTrip = DecisionIdentity::of(*at("fileref:9:78", QStringLiteral("/home/u/Trip"), 1700000000.0), {});

    EXPECT_TRUE(stored.matches(DecisionIdentity::of(*card1, {})));
    EXPECT_FALSE(stored.matches(DecisionIdentity::of(*card2, {})));
    EXPECT_FALSE(storedTrip.matches(DecisionIdentity::of(*otherTrip, {})));

    // The key index of the current photos agrees.
    const auto index = storage::identityKeyIndex({card1, card2, otherTrip}, {});
    std::vector<std::string> found;
    // Does by lookup what matches() does pairwise. countsForMatching is asked of the whole
    // identity, since a path wire counts or not depending on whether a root path stands beside it.
    for (const auto& identity : {stored, storedTrip}) {
        for (const auto& wire : identity.wires) {
            if (identity.countsForMatching(wire) && index.find(wire))
                found.push_back(*index.find(wire));
        }
    }
    // One hit in all: the root path of the first stored identity leads to card 1, and the stored
    // trip finds nothing.
    EXPECT_EQ(found, std::vector<std::string>{"fileref:1:11"});
}

// Two copies of one picture under two roots of one name: the root path is
// carried by two different photos, so it must not pair a stored decision
// with either.
TEST(DecisionIdentity, RootPathOfTwoCopiesDoesNotMatch)
{
    const QString layout = QStringLiteral("DCIM/IMG_0001.JPG");
    // The parent folders "a" and "b" do not enter the root path, so both copies, and the stored
    // photo too, carry the same one.
    const auto copy1 = DecisionIdentity::of(*file("fileref:1:11", QStringLiteral("/media/a/Trip"), layout), {});
    const auto copy2 = DecisionIdentity::of(*file("fileref:1:22", QStringLiteral("/media/b/Trip"), layout), {});
    const auto stored = DecisionIdentity::of(*file("fileref:9:77", QStringLiteral("/home/u/Trip"), layout), {});

    // The shared set must be computed over the current photos first and then handed to matches(),
    // which leaves those root paths out. With copy1 alone the set is empty, and the same pair
    // matches again.
    const auto shared = DecisionIdentity::sharedRelativePaths({copy1, copy2});
    EXPECT_EQ(shared, (std::unordered_set<std::string>{"rootpath:Trip/DCIM/IMG_0001.JPG|1700000000000|6000x4000"}));
    EXPECT_FALSE(stored.matches(copy1, shared));
    EXPECT_FALSE(stored.matches(copy2, shared));
    const auto alone = DecisionIdentity::sharedRelativePaths({copy1});
    EXPECT_TRUE(alone.empty());
    EXPECT_TRUE(stored.matches(copy1, alone));
    // Other strong wires still count.
    EXPECT_TRUE(copy1.matches(copy1, shared));
}

TEST(DecisionIdentity, OnePhotoListedTwiceDoesNotShareItsRootPath)
{
    // Sharing is counted by photo, not by list entry. The third identity lacks the path wire and
    // so is not equal to the others, yet local:A shows it to be the same photo; counting unequal
    // identities would wrongly disable its root path.
    const auto photoOnce = id({"local:A", "path:/m/T/1.JPG", "rootpath:T/1.JPG|5|2x1"});
    const auto sameWithoutPath = id({"local:A", "rootpath:T/1.JPG|5|2x1"});
    EXPECT_TRUE(DecisionIdentity::sharedRelativePaths({photoOnce, photoOnce, sameWithoutPath}).empty());
}

TEST(DecisionIdentity, EqualityAndHashFollowTheWiresInOrder)
{
    const auto a = id({"cloud:c", "local:l"});
    const auto b = id({"local:l", "cloud:c"});
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a == id({"cloud:c", "local:l"}));
    EXPECT_TRUE(id({"name:caf\xc3\xa9"}) == id({"name:cafe\xcc\x81"}));
    EXPECT_EQ(id({"name:caf\xc3\xa9"}).hash(), id({"name:cafe\xcc\x81"}).hash());
    // The second entry equals the first and collapses into it; b holds the same wires in another
    // order and stays, as does the empty identity, which leaves three.
    std::unordered_set<DecisionIdentity> set = {a, id({"cloud:c", "local:l"}), b, id({})};
    EXPECT_EQ(set.size(), 3u);
}

TEST(DecisionIdentity, JsonForm)
{
    const auto identity = id({"local:B", "cloud:A"}); // stored order is kept
    EXPECT_EQ(storage::encodeStoreJson(identity.toJson()), R"({"wires":["local:B","cloud:A"]})");
    EXPECT_EQ(DecisionIdentity::fromJson(identity.toJson()), identity);
    // Reading does not canonicalize: the blanks around x stay and no prefix is added. An unknown
    // member such as "extra" is ignored.
    EXPECT_EQ(DecisionIdentity::fromJson(nlohmann::json::parse(R"({"wires":[" x "],"extra":1})")).wires,
              (Wires{" x "}));
    // One bad element, as in ["a",1], rejects the whole identity instead of dropping that wire,
    // and each failure surfaces as StoreJsonError.
    for (const char* bad : {R"({})", R"({"wires":null})", R"({"wires":"local:A"})", R"({"wires":["a",1]})", R"([])"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(DecisionIdentity::fromJson(nlohmann::json::parse(bad)), storage::StoreJsonError);
    }
    // A wire from a file name that is not UTF-8 never makes a save fail.
    const auto odd = id({"local:file:///m/\xff.jpg", "name:\xff.jpg"});
    std::string text;
    ASSERT_NO_THROW(text = storage::encodeStoreJson(odd.toJson()));
    // The byte FF is written as U+FFFD, in UTF-8 EF BF BD, so the saved wire is no longer byte for
    // byte the one in memory.
    EXPECT_EQ(text, "{\"wires\":[\"local:file:///m/\xef\xbf\xbd.jpg\",\"name:\xef\xbf\xbd.jpg\"]}");
}

TEST(StackKey, FirstWiresSortedAndJoined)
{
    EXPECT_EQ(stackKey({}), "");
    EXPECT_EQ(stackKey({id({}), id({})}), "");
    // Each identity gives only its first wire, here local:B and cloud:A, which are then sorted, so
    // the order of the members does not change the key. Empty identities are skipped, but equal
    // first wires are kept twice.
    EXPECT_EQ(stackKey({id({"local:B", "name:x"}), id({"cloud:A", "local:Z"})}), "cloud:A|local:B");
    EXPECT_EQ(stackKey({id({"local:A"}), id({}), id({"local:A"})}), "local:A|local:A");
}

// Keys are joined with "|": a "|" inside a uri must not let two different
// stacks share one key.
TEST(StackKey, ABarInsideAWireCannotForgeAnotherStack)
{
    const auto joined = stackKey({id({"local:a|local:b"})});
    const auto two = stackKey({id({"local:a"}), id({"local:b"})});
    EXPECT_EQ(two, "local:a|local:b");
    EXPECT_NE(joined, two);
    // The bar within a wire is escaped as %7C before joining, which leaves a bare bar to mean a
    // boundary between members.
    EXPECT_EQ(joined, "local:a%7Clocal:b");

    // Folder photos never carry a bare "|" in their uri in the first place.
    const auto odd = file("file:///m/a|local:file:///m/b", QStringLiteral("/m"), QStringLiteral("a|b.jpg"));
    EXPECT_EQ(odd->uri(), "file:///m/a%7Clocal:file:///m/b");
    const auto oddKey = stackKey({DecisionIdentity::of(*odd, {})});
    // The uris of this pair, joined by a bare bar, would spell exactly the uri the odd photo was
    // made from.
    const auto pairKey = stackKey({DecisionIdentity::of(*file("file:///m/a"), {}),
                                   DecisionIdentity::of(*file("local:file:///m/b"), {})});
    EXPECT_NE(oddKey, pairKey);
}

} // namespace
} // namespace pq::decisions
