// The rows of the most removed people: their order and names, the look-up
// off the main thread, and the whole way from a commit over a real library
// folder to the rows.
#include "ui/stats/removedpeople.h"

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "platform/core/clock.h"
#include "platform/photolibrary/personnames.h"
#include "platform/photolibrary/photolibrary.h"
#include "sources/contracts/photosdedupasset.h"
#include "stats/store/deletedpersonstatsstore.h"

namespace pq::ui::stats {
namespace {

// `lastDeletedAt` is a bare number wrapped in a `kit::Date`; the tests below use it only to tell
// earlier from later. The braces fill the fields by position, so a change to the field order of
// `DeletedPersonStat` must be followed here.
pq::stats::DeletedPersonStat person(std::string id, std::int64_t count, double lastDeletedAt)
{
    return pq::stats::DeletedPersonStat{std::move(id), count, kit::Date{lastDeletedAt}};
}

// Reduces the rows to their ids, so one comparison checks both the order and the number of rows.
std::vector<QString> idsOf(const std::vector<RemovedPersonRow>& rows)
{
    std::vector<QString> ids;
    for (const RemovedPersonRow& row : rows)
        ids.push_back(row.personLocalID);
    return ids;
}

TEST(MostRemovedPeopleTest, NineWithEqualCountsGiveTheEightRemovedMostRecently)
{
    // Store order P1..P9; P4 and P5 share a date and keep that order.
    const std::vector<pq::stats::DeletedPersonStat> stats{
        person("P1", 5, 100), person("P2", 5, 900), person("P3", 5, 300), person("P4", 5, 500), person("P5", 5, 500),
        person("P6", 5, 50),  person("P7", 5, 700), person("P8", 5, 800), person("P9", 5, 200)};
    // With no names given, every row is unnamed, and only order and length matter here.
    const auto rows = mostRemovedPeople(stats, {});
    // All counts are 5, so the dates decide: 900, 800, 700, 500, 500, 300, 200, 100. P6, with 50,
    // is ninth and drops out. P4 stands before P5 only while ties keep their input order, so a
    // sort that is not stable could fail here.
    EXPECT_EQ(idsOf(rows), (std::vector<QString>{"P2", "P8", "P7", "P4", "P5", "P3", "P9", "P1"}));
    // The store's list itself is left as it was.
    EXPECT_EQ(stats.front().personLocalID, "P1");
}

TEST(MostRemovedPeopleTest, LargerCountsComeFirstWhateverTheirDate)
{
    // Date and count pull in opposite directions: A is the newest at 900 but has a count of 1,
    // while B is the oldest at 100 with a count of 7.
    const auto rows = mostRemovedPeople({person("A", 1, 900), person("B", 7, 100), person("C", 3, 500)}, {});
    EXPECT_EQ(idsOf(rows), (std::vector<QString>{"B", "C", "A"}));
    EXPECT_EQ(rows[0].deletedCount, 7);
    EXPECT_TRUE(mostRemovedPeople({}, {}).empty());
}

TEST(MostRemovedPeopleTest, NamesComeFromTheLibraryTrimmedOrUnnamed)
{
    // A is padded at both ends, B is nothing but white space and C is empty; D, added below, has
    // no entry at all. The counts fall from 4 to 1, so the rows come out in input order and can be
    // checked by index.
    const PersonNames names{{"A", "  Ann Lee \n"}, {"B", " \t\n "}, {"C", ""}};
    const auto rows = mostRemovedPeople(
        {person("A", 4, 10), person("B", 3, 10), person("C", 2, 10), person("D", 1, 10)}, names);
    ASSERT_EQ(rows.size(), 4u);
    // Compares the whole row: the accessible name must be built from the trimmed name too, not
    // from the padded one.
    EXPECT_EQ(rows[0], (RemovedPersonRow{"A", "Ann Lee", 4, "Ann Lee, 4 deleted"}));
    EXPECT_EQ(rows[1], (RemovedPersonRow{"B", "Unnamed person", 3, "Unnamed person, 3 deleted"}));
    EXPECT_EQ(rows[2].name, "Unnamed person");
    // A person whose album is gone from the library.
    EXPECT_EQ(rows[3], (RemovedPersonRow{"D", "Unnamed person", 1, "Unnamed person, 1 deleted"}));
}

TEST(MostRemovedPeopleTest, NamesAreListedOffTheMainThread)
{
    // Atomic because the look-up writes it from another thread. It starts as true, so the check
    // below also fails if the lister is never called.
    std::atomic<bool> onMainThread = true;
    QThread* main = QThread::currentThread();
    // `waitFor` returns only once the task is done, so the lister may capture these locals by
    // reference.
    const auto rows = QCoro::waitFor(lookUpMostRemovedPeople({person("A", 2, 10)}, [&] {
        onMainThread = QThread::currentThread() == main;
        return PersonNames{{"A", "Ann"}};
    }));
    EXPECT_FALSE(onMainThread);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "Ann");

    // A library that cannot be read still gives the rows, unnamed.
    const auto unread = QCoro::waitFor(lookUpMostRemovedPeople(
        {person("A", 2, 10)}, []() -> PersonNames { throw std::runtime_error("no library"); }));
    // The lister's exception must be caught inside the look-up; if it got out, `waitFor` would
    // throw it here and the count of 2 would be lost.
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(unread[0].accessibleName, "Unnamed person, 2 deleted");
    // Here the lister itself is empty, so there is nothing to call. `at(0)` throws if no row comes
    // back, where `[0]` would be undefined.
    EXPECT_EQ(QCoro::waitFor(lookUpMostRemovedPeople({person("A", 2, 10)}, {})).at(0).name, "Unnamed person");

    // Nobody to name: the library is not asked.
    bool asked = false;
    EXPECT_TRUE(QCoro::waitFor(lookUpMostRemovedPeople({}, [&] {
                    asked = true;
                    return PersonNames{};
                })).empty());
    EXPECT_FALSE(asked);
}

TEST(MostRemovedPeopleTest, ACommitOverARealLibraryIsListedWithTheLibrarysNames)
{
    // Declared first and so destroyed last: the folder is removed only after the library and the
    // store inside it are gone.
    QTemporaryDir folder;
    auto library = photolibrary::PhotoLibrary::open(std::filesystem::path(folder.filePath("Library").toStdString()));
    library->setAuthorizationStatus(photolibrary::AuthorizationStatus::authorized);
    const auto ids = library->addAssets({photolibrary::AssetDraft{}, photolibrary::AssetDraft{}, photolibrary::AssetDraft{}});
    std::string ann, nameless;
    // Ann is in all three photos and the nameless person in two, which gives counts of 3 and 2. As
    // they differ, the order of the rows does not depend on any date.
    library->performChanges([&](photolibrary::ChangeRequest& r) {
        ann = r.createPersonAlbum(std::string("Ann Lee"));
        r.addAssets(ann, {ids[0], ids[1], ids[2]});
        nameless = r.createPersonAlbum(std::string("   "));
        r.addAssets(nameless, {ids[1], ids[2]});
    });

    // The people albums with their photos, as the commit counts them.
    const pq::stats::FaceAlbumLister albums = [library] {
        std::vector<pq::stats::FaceAlbum> list;
        for (const auto& people : library->fetchCollectionLists(photolibrary::smartFolderListType,
                                                                photolibrary::facesFolderSubtype)) {
            for (const auto& album : library->fetchCollections(people.localIdentifier)) {
                // An empty second argument asks for the album's photos with default options; their
                // ids are then copied into the list entry.
                const auto members = library->fetchAssets(album.localIdentifier, {}).localIdentifiers();
                list.push_back({album.localIdentifier, {members.begin(), members.end()}});
            }
        }
        return list;
    };
    pq::stats::DeletedPersonStatsStore store(folder.filePath("Support"), albums, platform::Clock::system());
    std::vector<std::shared_ptr<sources::PhotosDedupAsset>> committed;
    for (const std::string& id : ids) {
        // Only the id is filled in, which is what ties a committed photo to the album members
        // listed above.
        sources::PhotoLibraryAsset asset;
        asset.localIdentifier = id;
        committed.push_back(sources::PhotosDedupAsset::make(asset));
    }
    // Must finish before `store.stats()` is read below, or the counts of this commit could be
    // missing.
    QCoro::waitFor(store.recordDeletions(committed));

    const auto rows = QCoro::waitFor(
        lookUpMostRemovedPeople(store.stats(), [library] { return photolibrary::personNames(*library); }));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Ann Lee");
    EXPECT_EQ(rows[0].accessibleName, "Ann Lee, 3 deleted");
    EXPECT_EQ(rows[1].accessibleName, "Unnamed person, 2 deleted");

    // The file holds ids and counts only.
    QFile file(store.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    // Finding Ann's album id proves that the commit was written, so the two checks for absent text
    // below cannot pass merely because the file is empty.
    EXPECT_TRUE(saved.contains(QByteArray::fromStdString(ann)));
    EXPECT_FALSE(saved.contains("Ann")) << saved.constData();
    EXPECT_FALSE(saved.contains("displayName")) << saved.constData();
}

} // namespace
} // namespace pq::ui::stats
