// Removed-person counts over real files, with a stand-in for the people
// albums of the photo library.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include "platform/core/clock.h"
#include "sources/contracts/photosdedupasset.h"
#include "stats/store/deletedpersonstatsstore.h"

namespace pq::stats {
namespace {

// Only the identifier is filled in, since the tests match photos to albums by that string alone.
// Each call makes a separate asset, so marks left on one never show on another with the same id.
std::shared_ptr<sources::PhotosDedupAsset> photo(const std::string& id)
{
    sources::PhotoLibraryAsset asset;
    asset.localIdentifier = id;
    return sources::PhotosDedupAsset::make(asset);
}

// Each test gets its own temporary folder. The usual path is to write a stats file or leave it
// absent, build a store over the folder, commit some photos, then check the store's list, the
// marks on the assets and the file on disk.
class DeletedPersonStatsTest : public ::testing::Test {
protected:
    QString path() const { return QDir(folder.path()).filePath("deleted-person-stats.json"); }
    // Replaces the whole file, which is flushed and closed when the local QFile goes out of scope.
    // A failed ASSERT here leaves only this helper, so the test itself would run on.
    void write(const QByteArray& text)
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // The lambda holds the fixture's this, so a store must not outlive the test. It copies albums
    // at call time, so later edits to the member reach later listings. A second call over the same
    // folder acts as a restart.
    std::unique_ptr<DeletedPersonStatsStore> make()
    {
        return std::make_unique<DeletedPersonStatsStore>(folder.path(), [this] {
            ++listings;
            return albums;
        }, platform::Clock::system());
    }
    // Returns null when the person has no entry. The pointer leads into the store's own list, so
    // look it up again after another commit.
    const DeletedPersonStat* find(const DeletedPersonStatsStore& store, const std::string& id)
    {
        for (const auto& stat : store.stats())
            if (stat.personLocalID == id)
                return &stat;
        return nullptr;
    }

    QTemporaryDir folder;
    // Photo c is in both X and Y, so one deletion counts for two people. Z shares no photo with
    // any commit, and n, used below, is in no album.
    std::vector<FaceAlbum> albums{{"X", {"a", "b", "c", "z"}}, {"Y", {"c", "y"}}, {"Z", {"q"}}};
    std::atomic<int> listings = 0;
};

TEST_F(DeletedPersonStatsTest, CountsEachPersonOfTheCommittedPhotos)
{
    // Loaded: X, and W, whose album is gone, from a file that still names W.
    write(R"([{"personLocalID":"X","deletedCount":4,"lastDeletedAt":10},{"personLocalID":"W","displayName":"Wu","deletedCount":1,"lastDeletedAt":5}])");
    auto store = make();
    ASSERT_EQ(store->stats().size(), 2u);
    // Saved dates count from 2001 and kit::Date from 1970, hence the offset: 5 becomes 978307205.
    EXPECT_EQ(*find(*store, "W"), (DeletedPersonStat{"W", 1, kit::Date{5 + 978307200.0}}));
    const std::vector assets{photo("a"), photo("b"), photo("c"), photo("n")};
    QCoro::waitFor(store->recordDeletions(assets));

    ASSERT_EQ(store->stats().size(), 3u);
    const DeletedPersonStat* x = find(*store, "X");
    const DeletedPersonStat* y = find(*store, "Y");
    ASSERT_TRUE(x && y);
    // The 4 loaded from the file plus a, b and c make 7, while Y starts from nothing and gains
    // only c.
    EXPECT_EQ(x->deletedCount, 7);
    EXPECT_EQ(y->deletedCount, 1);
    // One commit stamps every person it touches with the same time.
    EXPECT_EQ(x->lastDeletedAt, y->lastDeletedAt);
    EXPECT_EQ(*find(*store, "W"), (DeletedPersonStat{"W", 1, kit::Date{5 + 978307200.0}}));
    EXPECT_FALSE(find(*store, "Z"));
    EXPECT_EQ(assets[2]->personLocalIDs(), (QStringList{"X", "Y"}));
    // A photo in no album is still marked as looked up, which sets "no people" apart from "not
    // looked up yet".
    EXPECT_TRUE(assets[3]->didIndexPersons());
    EXPECT_TRUE(assets[3]->personLocalIDs().isEmpty());

    // What was saved loads again, dates as seconds since 2001.
    auto reloaded = make();
    EXPECT_EQ(find(*reloaded, "X")->deletedCount, 7);
    EXPECT_EQ(find(*reloaded, "X")->lastDeletedAt, x->lastDeletedAt);
}

TEST_F(DeletedPersonStatsTest, TheSavedFileHoldsNoNames)
{
    // An older file named its people; the save after the next commit drops the names.
    write(R"([{"personLocalID":"W","displayName":"Wu Li","deletedCount":1,"lastDeletedAt":5}])");
    auto store = make();
    QCoro::waitFor(store->recordDeletions({photo("a")}));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_FALSE(saved.contains("displayName")) << saved.constData();
    EXPECT_FALSE(saved.contains("Wu Li")) << saved.constData();
    const auto decoded = decodeDeletedPersonStats(std::string_view(saved.constData(), std::size_t(saved.size())));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 2u);
    EXPECT_EQ(decoded->at(0).personLocalID, "W");
    // The date comes from the store because the system clock gives no fixed value to expect.
    EXPECT_EQ(decoded->at(1), (DeletedPersonStat{"X", 1, store->stats().at(1).lastDeletedAt}));
    // Encoding the decoded list must give back the saved bytes exactly.
    EXPECT_EQ(encodeDeletedPersonStats(*decoded), std::string(saved.constData(), std::size_t(saved.size())));
}

TEST_F(DeletedPersonStatsTest, AnEmptyCommitNeitherListsNorSaves)
{
    auto store = make();
    QCoro::waitFor(store->recordDeletions({}));
    EXPECT_EQ(listings, 0);
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(DeletedPersonStatsTest, WithoutAlbumsAssetsAreStillMarkedAndTheListSaved)
{
    albums.clear();
    auto store = make();
    const std::vector assets{photo("a")};
    QCoro::waitFor(store->recordDeletions(assets));
    EXPECT_TRUE(assets[0]->didIndexPersons());
    EXPECT_TRUE(store->stats().empty());
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Unlike an empty commit, a commit that matches nobody still writes the file.
    EXPECT_EQ(file.readAll(), "[]");
}

TEST_F(DeletedPersonStatsTest, AnUnreadableFileIsMovedAsideBeforeTheFirstWrite)
{
    // A date given as text makes the whole file undecodable, though its other fields are valid.
    const QByteArray isoDates = R"([{"personLocalID":"X","deletedCount":4,"lastDeletedAt":"2026-01-01T00:00:00Z"}])";
    write(isoDates);
    auto store = make();
    EXPECT_TRUE(store->stats().empty());
    QCoro::waitFor(store->recordDeletions({photo("a")}));
    QFile aside(path() + ".damaged");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), isoDates);
    // The count is 1 and not 5, as nothing from the file moved aside is carried over.
    EXPECT_EQ(find(*make(), "X")->deletedCount, 1);
}

// A file that is there but cannot be read is never moved or written over;
// once it reads, the counts of the run are added to what it holds.
TEST_F(DeletedPersonStatsTest, AFolderInTheFilesPlaceIsNeverWrittenOver)
{
    // A directory under the file's name exists but cannot be opened for reading, which differs
    // from both a missing file and a damaged one.
    QDir().mkpath(path());
    auto store = make();
    QCoro::waitFor(store->recordDeletions({photo("a"), photo("c")}));
    EXPECT_EQ(find(*store, "X")->deletedCount, 2);
    EXPECT_TRUE(QFileInfo(path()).isDir());
    EXPECT_FALSE(QFile::exists(path() + ".damaged"));

    QDir(path()).removeRecursively();
    write(R"([{"personLocalID":"X","deletedCount":4,"lastDeletedAt":100}])");
    QCoro::waitFor(store->recordDeletions({photo("b")}));
    // The file's 4, the 2 held in memory while it was unreadable and 1 for b make 7.
    EXPECT_EQ(find(*store, "X")->deletedCount, 7);
    EXPECT_EQ(find(*make(), "X")->deletedCount, 7);
    EXPECT_EQ(find(*make(), "Y")->deletedCount, 1);
}

TEST(DeletedPersonStatsCodecTest, DecodeCases)
{
    // An empty list is a valid result, so this checks that a value came back, not that it has
    // entries.
    EXPECT_TRUE(decodeDeletedPersonStats("[]"));
    EXPECT_FALSE(decodeDeletedPersonStats("{}"));
    EXPECT_FALSE(decodeDeletedPersonStats(R"([{"deletedCount":1,"lastDeletedAt":0}])"));
    EXPECT_FALSE(decodeDeletedPersonStats(R"([{"personLocalID":"X","lastDeletedAt":0}])"));
    EXPECT_FALSE(decodeDeletedPersonStats(R"([{"personLocalID":"X","deletedCount":1}])"));
    // A count in quotes is refused rather than converted.
    EXPECT_FALSE(decodeDeletedPersonStats(R"([{"personLocalID":"X","deletedCount":"1","lastDeletedAt":0}])"));
    const auto stats = decodeDeletedPersonStats(R"([{"personLocalID":"X","deletedCount":2,"lastDeletedAt":1.5,"extra":1}])");
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->at(0), (DeletedPersonStat{"X", 2, kit::Date{978307201.5}}));
    // Names of older files, of any type, are passed over.
    for (const char* name : {R"("Ann")", "null", "7"}) {
        const std::string text = std::string(R"([{"personLocalID":"X","displayName":)") + name
            + R"(,"deletedCount":2,"lastDeletedAt":1.5}])";
        const auto named = decodeDeletedPersonStats(text);
        ASSERT_TRUE(named) << text;
        EXPECT_EQ(named->at(0), (DeletedPersonStat{"X", 2, kit::Date{978307201.5}}));
    }
}

} // namespace
} // namespace pq::stats
