/*
 * Exercises a photo library on disk end to end: opening, importing, fetching, editing through
 * change requests, trashing, access control and image decoding. The fixture gives each test its
 * own library in a temporary folder with access already granted, and add() makes assets without
 * files at chosen dates. Edits go through performChanges(), whose block either takes effect as a
 * whole or not at all, and tests then fetch again to see the stored state. Fetches run newest
 * first unless asked otherwise, which is why expected lists are mostly the reverse of the order of
 * creation.
 */
#include "platform/photolibrary/photolibrary.h"

#include <algorithm>
#include <set>

#include <ctime>

#include <sqlite3.h>

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include "platform/imageio/support/testimages.h"

namespace pq::photolibrary {
namespace {

namespace fs = std::filesystem;
using imageio::test::TempDir;

// Seconds in a day, to space assets out on the same scale as kBase.
constexpr double kDay = 86400;
constexpr double kBase = 1'700'000'000;

class PhotoLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_library = PhotoLibrary::open(m_dir / "Library", PhotoLibrary::Client::application);
        m_library->setAuthorizationStatus(AuthorizationStatus::authorized);
    }

    // The explicit `created` overrides a creation date in the draft, while a modification date set
    // there is kept. Without one it equals the creation date, so that sorting and filtering by
    // modification stay predictable.
    std::string add(double created, AssetDraft draft = {})
    {
        draft.creationDate = created;
        if (!draft.modificationDate)
            draft.modificationDate = created;
        return m_library->addAssets({draft}).front();
    }

    static std::vector<std::string> ids(const AssetFetchResult& fetch) { return fetch.localIdentifiers(); }

    // Finds a built-in album by subtype, as its identifier is made by the library. at(0) throws
    // when there is none, which fails the test at once.
    std::string smartAlbum(int subtype) const
    {
        return m_library->fetchAssetCollections(smartAlbumType, subtype).at(0).localIdentifier;
    }

    // Has to precede m_library: members are destroyed in reverse order, so the library is released
    // before its folder is deleted.
    TempDir m_dir;
    std::shared_ptr<PhotoLibrary> m_library;
};

TEST_F(PhotoLibraryTest, OpeningMakesTheFolderWithOriginalsAndAWalDatabase)
{
    EXPECT_TRUE(fs::is_directory(m_dir / "Library" / "originals"));
    EXPECT_TRUE(fs::exists(m_dir / "Library" / "Library.sqlite"));
    EXPECT_TRUE(fs::exists(m_dir / "Library" / "Library.sqlite-wal"));
    // Opening again keeps what is there.
    const auto id = add(kBase);
    // A second handle on the same folder while the first is still open.
    auto again = PhotoLibrary::open(m_dir / "Library");
    EXPECT_EQ(ids(again->fetchAssets()), std::vector<std::string>{id});
}

TEST_F(PhotoLibraryTest, DefaultLocationHonoursTheOverride)
{
    // The environment belongs to the whole process, so the variable is removed again below, which
    // also lets the default name be checked.
    qputenv("PELLOQUINTAR_PHOTO_LIBRARY", QByteArray("/tmp/some library"));
    EXPECT_EQ(PhotoLibrary::defaultLocation(), fs::path("/tmp/some library"));
    qunsetenv("PELLOQUINTAR_PHOTO_LIBRARY");
    EXPECT_EQ(PhotoLibrary::defaultLocation().filename(), "Pelloquintar Library");
}

TEST_F(PhotoLibraryTest, ImportCopiesFilesAndReadsTheirProperties)
{
    const auto older = m_dir / "older.jpg";
    // Quotes, a semicolon and SQL text would break a statement that was built by pasting the name
    // into it.
    const auto newer = m_dir / "newer's \"quoted\"; DROP TABLE asset.jpg";
    imageio::test::writeImage(imageio::test::solidImage(80, 40, {200, 10, 10}), older);
    imageio::test::writeImage(imageio::test::solidImage(30, 60, {10, 200, 10}), newer);
    imageio::test::editExif(older, [](Exiv2::ExifData& e) {
        e["Exif.Photo.DateTimeOriginal"] = "2020:05:06 07:08:09";
        // A zero offset ties the moment to UTC, so the expected creation date does not depend on
        // the machine's time zone.
        e["Exif.Photo.OffsetTimeOriginal"] = "+00:00";
        e["Exif.Image.Model"] = "Test Camera";
        // Degrees, minutes and seconds as fractions: 48 + 30/60 = 48.5 north, and below 2 + 15/60
        // = 2.25 east.
        e["Exif.GPSInfo.GPSLatitude"] = "48/1 30/1 0/1";
        e["Exif.GPSInfo.GPSLatitudeRef"] = "N";
        e["Exif.GPSInfo.GPSLongitude"] = "2/1 15/1 0/1";
        e["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    });
    imageio::test::editExif(newer, [](Exiv2::ExifData& e) {
        e["Exif.Photo.DateTimeOriginal"] = "2021:01:02 03:04:05";
        e["Exif.Photo.OffsetTimeOriginal"] = "+00:00";
    });

    const auto imported = m_library->importFiles({older, newer});
    ASSERT_EQ(imported.size(), 2u);
    // Results follow the order of the paths passed in, so index 0 is the older file, although a
    // fetch lists it last.
    const auto& first = imported[0];
    EXPECT_EQ(first.pixelWidth, 80);
    EXPECT_EQ(first.pixelHeight, 40);
    // 2020-05-06 07:08:09 UTC in seconds since 1970.
    EXPECT_DOUBLE_EQ(*first.creationDate, 1588748889.0);
    ASSERT_TRUE(first.location);
    EXPECT_NEAR(first.location->latitude, 48.5, 1e-9);
    EXPECT_NEAR(first.location->longitude, 2.25, 1e-9);
    EXPECT_EQ(first.cameraModel, "Test Camera");
    EXPECT_NE(first.localIdentifier, first.cloudIdentifier);

    // Newest first, and the odd file name is only ever a value.
    const auto all = m_library->fetchAssets();
    EXPECT_EQ(ids(all), (std::vector<std::string>{imported[1].localIdentifier, first.localIdentifier}));
    const auto resources = m_library->resources(imported[1].localIdentifier);
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(resources[0].originalFilename, newer.filename().string());
    // The stored path is relative to the library folder and has to be joined to it before use.
    EXPECT_TRUE(fs::exists(m_library->folder() / resources[0].relativePath));
    EXPECT_EQ(resources[0].fileSize, std::int64_t(fs::file_size(newer)));
}

// The camera's clock is what a photo shows: its offset is kept with the
// moment, also when the file names none (the offset the import read it in).
TEST_F(PhotoLibraryTest, ImportKeepsTheOffsetOfTheCamerasClock)
{
    struct Case {
        const char* what;
        const char* offset;
        // Empty stands for the zone set below, worked out where the value is compared.
        std::optional<int> expected;
    };
    // Offsets are signed seconds: +02:00 is 2 * 3600 = 7200, and -05:30 is -(5 * 3600 + 30 * 60) =
    // -19800.
    const Case cases[] = {
        {"east of UTC", "+02:00", 7200},
        {"west of UTC", "-05:30", -19800},
        {"none in the file: the import's zone", nullptr, std::nullopt},
    };
    // A known zone without daylight saving, so the case with no offset in its file has one fixed
    // answer, nine hours. The tzset() call makes the C library take up the new value.
    qputenv("TZ", QByteArray("Asia/Tokyo"));
    ::tzset();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = m_dir / ("clock" + std::to_string(n++) + ".jpg");
        imageio::test::writeImage(imageio::test::solidImage(20, 20, {1, 2, 3}), file);
        imageio::test::editExif(file, [&](Exiv2::ExifData& e) {
            e["Exif.Photo.DateTimeOriginal"] = "2026:06:14 16:02:43";
            if (c.offset)
                e["Exif.Photo.OffsetTimeOriginal"] = c.offset;
        });
        const auto imported = m_library->importFiles({file}).at(0);
        // A missing offset becomes -1, which equals none of the expected values, so the case fails
        // with a readable number.
        const int offset = imported.creationUtcOffset.value_or(-1);
        // With +02:00 the stored moment is 1781452963 - 7200 = 1781445763; adding the offset back
        // gives the same clock reading in all three cases, whatever the zone.
        EXPECT_EQ(offset, c.expected.value_or(9 * 3600));
        // 16:02:43 on the camera's clock.
        EXPECT_DOUBLE_EQ(*imported.creationDate + offset, 1781452963.0);
        // Reads the asset again, to show that the offset was stored and not just returned by the
        // import.
        EXPECT_EQ(m_library->asset(imported.localIdentifier)->creationUtcOffset, imported.creationUtcOffset);
    }
    // Later tests in this process should see the machine's own zone again.
    qunsetenv("TZ");
    ::tzset();
    // An asset made without a file has no offset.
    EXPECT_FALSE(m_library->asset(add(kBase))->creationUtcOffset);
}

// A library written before offsets were kept opens, its assets read
// without one, and a new import keeps its own.
TEST_F(PhotoLibraryTest, ALibraryWithoutOffsetsStillReads)
{
    const auto old = add(kBase);
    // Lets go of the library before its database is altered through a separate connection.
    m_library.reset();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((m_dir / "Library" / "Library.sqlite").c_str(), &db), SQLITE_OK);
        // Recreates the older layout by dropping the column and setting the schema number that
        // SQLite keeps for the application. Both go together, since the number tells which layout
        // the file claims to have.
        ASSERT_EQ(sqlite3_exec(db, "ALTER TABLE asset DROP COLUMN creation_utc_offset; PRAGMA user_version=1", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    // Opening has to cope with the older layout; the import further down then shows that offsets
    // can be stored again.
    m_library = PhotoLibrary::open(m_dir / "Library", PhotoLibrary::Client::application);
    const auto read = m_library->asset(old);
    ASSERT_TRUE(read);
    // The moment itself survives; only the offset is unknown.
    EXPECT_DOUBLE_EQ(*read->creationDate, kBase);
    EXPECT_FALSE(read->creationUtcOffset);

    const auto file = m_dir / "new.jpg";
    imageio::test::writeImage(imageio::test::solidImage(20, 20, {1, 2, 3}), file);
    imageio::test::editExif(file, [](Exiv2::ExifData& e) {
        e["Exif.Photo.DateTimeOriginal"] = "2026:06:14 16:02:43";
        e["Exif.Photo.OffsetTimeOriginal"] = "+02:00";
    });
    const auto imported = m_library->importFiles({file}).at(0);
    EXPECT_EQ(m_library->asset(imported.localIdentifier)->creationUtcOffset, 7200);
    EXPECT_EQ(m_library->fetchAssets().count(), 2);
}

TEST_F(PhotoLibraryTest, AFailedImportAddsNothingAndLeavesNoCopies)
{
    // The good file is listed first, so its copy may already have been made when the bad one fails
    // and would then have to be undone.
    const auto good = m_dir / "good.jpg";
    imageio::test::writeImage(imageio::test::solidImage(20, 20, {1, 2, 3}), good);
    const auto bad = m_dir / "bad.jpg";
    // Three bytes that are no image, despite the extension.
    imageio::test::writeBytes(bad, {'n', 'o', 't'});
    EXPECT_THROW(m_library->importFiles({good, bad}), PhotoLibraryError);
    EXPECT_TRUE(m_library->fetchAssets().isEmpty());
    EXPECT_TRUE(fs::is_empty(m_library->folder() / "originals"));
}

TEST_F(PhotoLibraryTest, FetchesSortFilterAndLimit)
{
    AssetDraft hidden;
    hidden.isHidden = true;
    AssetDraft video;
    video.mediaType = MediaType::video;
    AssetDraft edited;
    // Created on day 1 but modified on day 10, so the two sort keys place this asset differently.
    edited.modificationDate = kBase + 10 * kDay;
    const auto a = add(kBase);
    const auto b = add(kBase + kDay, edited);
    const auto c = add(kBase + 2 * kDay);
    const auto h = add(kBase + 3 * kDay, hidden);
    const auto v = add(kBase + 4 * kDay, video);

    FetchOptions images;
    images.mediaType = MediaType::image;
    // The hidden asset and the video are left out, though both are newer than these three.
    EXPECT_EQ(ids(m_library->fetchAssets(images)), (std::vector<std::string>{c, b, a}));
    images.ascending = true;
    EXPECT_EQ(ids(m_library->fetchAssets(images)), (std::vector<std::string>{a, b, c}));
    images.ascending = false;
    images.includeHiddenAssets = true;
    EXPECT_EQ(ids(m_library->fetchAssets(images)), (std::vector<std::string>{h, c, b, a}));
    images.includeHiddenAssets = false;
    images.fetchLimit = 2;
    // The limit applies after filtering and sorting: the two newest visible images, with the
    // hidden asset and the video not counted.
    EXPECT_EQ(ids(m_library->fetchAssets(images)), (std::vector<std::string>{c, b}));

    FetchOptions recentEdits;
    recentEdits.sortKey = FetchOptions::SortKey::modificationDate;
    recentEdits.modifiedSince = kBase + 2 * kDay;
    // By modification: b on day 10, v on day 4, c on day 2. The bound is inclusive, as c lies
    // exactly on it; a is too old and h is hidden.
    EXPECT_EQ(ids(m_library->fetchAssets(recentEdits)), (std::vector<std::string>{b, v, c}));
    EXPECT_EQ(ids(m_library->fetchAssets()), (std::vector<std::string>{v, c, b, a}));
}

TEST_F(PhotoLibraryTest, LargeResultsReadTheirPagesInOrder)
{
    // Two full pages and a partial third, so reading crosses page borders and ends in a short
    // page.
    std::vector<AssetDraft> drafts(AssetFetchResult::pageSize * 2 + 7);
    for (std::size_t i = 0; i < drafts.size(); ++i) {
        drafts[i].creationDate = kBase + double(i);
        // Width encodes the position: the oldest asset gets 1 and the newest drafts.size(). Newest
        // first, index i must therefore have width drafts.size() - i, and a page out of place
        // shows at once.
        drafts[i].pixelWidth = std::int64_t(i) + 1;
    }
    m_library->addAssets(drafts);
    const auto fetch = m_library->fetchAssets();
    ASSERT_EQ(fetch.count(), drafts.size());
    const auto all = fetch.allObjects();
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].pixelWidth, std::int64_t(drafts.size() - i)) << i;
        EXPECT_EQ(all[i].localIdentifier, fetch.localIdentifiers()[i]);
    }
    // The first object of the second page, fetched directly; its width is pageSize * 2 + 7 -
    // pageSize = pageSize + 7.
    EXPECT_EQ(fetch.objectAtIndex(AssetFetchResult::pageSize).pixelWidth, std::int64_t(drafts.size() - AssetFetchResult::pageSize));
}

TEST_F(PhotoLibraryTest, TrashedPhotosLeaveFetchesAndShowInRecentlyDeleted)
{
    const auto a = add(kBase);
    const auto b = add(kBase + kDay);
    // The identifier from createAlbum() can be used within the same request, before the change is
    // complete.
    const auto album = [&] {
        std::string id;
        m_library->performChanges([&](ChangeRequest& r) {
            id = r.createAlbum("Trip");
            r.addAssets(id, {a, b});
        });
        return id;
    }();
    m_library->performChanges([&](ChangeRequest& r) { r.deleteAssets({a}); });

    EXPECT_EQ(ids(m_library->fetchAssets()), std::vector<std::string>{b});
    EXPECT_EQ(ids(m_library->fetchAssets(album, {})), std::vector<std::string>{b});
    EXPECT_EQ(ids(m_library->fetchAssets(smartAlbum(userLibrarySubtype), {})), std::vector<std::string>{b});
    EXPECT_EQ(ids(m_library->fetchAssets(smartAlbum(recentlyDeletedSubtype), {})), std::vector<std::string>{a});
    // A trashed asset can still be looked up by identifier, now with the time of its deletion.
    EXPECT_TRUE(m_library->asset(a)->trashedAt.has_value());
    // The count leaves out trashed members, in line with the fetch.
    EXPECT_EQ(m_library->fetchAssetCollections({album}).at(0).estimatedAssetCount, 1);

    m_library->performChanges([&](ChangeRequest& r) { r.undeleteAssets({a}); });
    // Restoring the asset also brings it back into its album without adding it again.
    EXPECT_EQ(ids(m_library->fetchAssets(album, {})), (std::vector<std::string>{b, a}));
}

TEST_F(PhotoLibraryTest, RecentlyDeletedIsPurgedWithItsFiles)
{
    const auto file = m_dir / "p.jpg";
    imageio::test::writeImage(imageio::test::solidImage(20, 20, {1, 2, 3}), file);
    const auto id = m_library->importFiles({file}).at(0).localIdentifier;
    // Taken while the asset exists, because the test needs the path after the asset has been
    // purged.
    const auto original = m_library->originalPath(id);
    m_library->performChanges([&](ChangeRequest& r) { r.deleteAssets({id}); });
    // The argument is a cut-off time. kBase lies before the deletion, so nothing is old enough to
    // go.
    EXPECT_EQ(m_library->purgeTrash(kBase), 0);
    EXPECT_TRUE(fs::exists(original));
    // One second past the deletion puts the asset before the cut-off, and both its record and its
    // original file are removed.
    const double later = *m_library->asset(id)->trashedAt + 1;
    EXPECT_EQ(m_library->purgeTrash(later), 1);
    EXPECT_FALSE(m_library->asset(id));
    EXPECT_FALSE(fs::exists(original));
    EXPECT_TRUE(m_library->fetchAssets(smartAlbum(recentlyDeletedSubtype), {}).isEmpty());
}

TEST_F(PhotoLibraryTest, SmartAlbumsFollowTheAssetsFlags)
{
    AssetDraft screenshot;
    screenshot.mediaSubtypes = screenshotSubtype;
    const auto plain = add(kBase);
    const auto shot = add(kBase + 1, screenshot);
    // Only the flag is set; neither asset is added to a smart album by hand.
    m_library->performChanges([&](ChangeRequest& r) { r.setFavorite(plain, true); });
    EXPECT_EQ(ids(m_library->fetchAssets(smartAlbum(favoritesSubtype), {})), std::vector<std::string>{plain});
    EXPECT_EQ(ids(m_library->fetchAssets(smartAlbum(screenshotsSubtype), {})), std::vector<std::string>{shot});
    EXPECT_TRUE(m_library->fetchAssets(smartAlbum(panoramasSubtype), {}).isEmpty());
    EXPECT_TRUE(m_library->asset(plain)->isFavorite);
}

TEST_F(PhotoLibraryTest, AlbumsAndFoldersFormATree)
{
    const auto a = add(kBase);
    std::string trips, italy, summer, loose;
    m_library->performChanges([&](ChangeRequest& r) {
        trips = r.createFolder("Trips");
        // A folder made earlier in the same request can already serve as parent.
        italy = r.createFolder("Italy", trips);
        summer = r.createAlbum("Summer", italy);
        loose = r.createAlbum("Loose");
        r.addAssets(summer, {a});
        r.addAssets(summer, {a}); // twice is once
    });
    const auto top = m_library->fetchTopLevelUserCollections();
    ASSERT_EQ(top.size(), 2u);
    // Trips comes before Loose, so the order is not by title. Italy and Summer are missing because
    // only the top level is listed.
    EXPECT_EQ(top[0].localIdentifier, trips);
    EXPECT_TRUE(top[0].isCollectionList());
    EXPECT_EQ(top[1].localIdentifier, loose);
    EXPECT_EQ(top[1].estimatedAssetCount, 0);
    const auto inTrips = m_library->fetchCollections(trips);
    ASSERT_EQ(inTrips.size(), 1u);
    EXPECT_EQ(inTrips[0].localIdentifier, italy);
    const auto inItaly = m_library->fetchCollections(italy);
    ASSERT_EQ(inItaly.size(), 1u);
    EXPECT_EQ(inItaly[0].localizedTitle, "Summer");
    EXPECT_EQ(inItaly[0].parentIdentifier, italy);
    // One asset, although it was added twice.
    EXPECT_EQ(inItaly[0].estimatedAssetCount, 1);
    EXPECT_EQ(ids(m_library->fetchAssets(summer, {})), std::vector<std::string>{a});
    // Finds albums at any depth: the nested Summer and the top-level Loose.
    EXPECT_EQ(m_library->fetchAssetCollections(albumType, regularAlbumSubtype).size(), 2u);
    // The smart albums and the people folder are not user collections.
    EXPECT_EQ(m_library->fetchCollectionLists(smartFolderListType, facesFolderSubtype).size(), 1u);
}

TEST_F(PhotoLibraryTest, AChangeThatCannotBeMadeFailsWholeAndChangesNothing)
{
    const auto a = add(kBase);
    struct Case {
        const char* name;
        // Receives the album made earlier in the same request, so a case can misuse a collection
        // that does not exist outside it.
        std::function<void(ChangeRequest&, const std::string& newAlbum)> bad;
        PhotoLibraryError::Code code;
    };
    // Membership of a smart album follows the assets' flags, so adding to it by hand is refused.
    const std::string favorites = smartAlbum(favoritesSubtype);
    const Case cases[] = {
        {"smart album", [&](ChangeRequest& r, const std::string&) { r.addAssets(favorites, {a}); },
         PhotoLibraryError::Code::invalidCollection},
        {"unknown album", [&](ChangeRequest& r, const std::string&) { r.addAssets("nope/L0/040", {a}); },
         PhotoLibraryError::Code::notFound},
        {"unknown asset", [&](ChangeRequest& r, const std::string& album) { r.addAssets(album, {"missing/L0/001"}); },
         PhotoLibraryError::Code::notFound},
        {"delete unknown", [&](ChangeRequest& r, const std::string&) { r.deleteAssets({a, "missing/L0/001"}); },
         PhotoLibraryError::Code::notFound},
        {"album in an album", [&](ChangeRequest& r, const std::string& album) { r.createAlbum("Inner", album); },
         PhotoLibraryError::Code::invalidCollection},
    };
    for (const auto& c : cases) {
        try {
            m_library->performChanges([&](ChangeRequest& r) {
                // Two valid edits come before the bad one, so there is something to roll back when
                // it throws.
                const auto album = r.createAlbum("Made before the failure");
                r.setFavorite(a, true);
                c.bad(r, album);
            });
            ADD_FAILURE() << c.name << " succeeded";
        } catch (const PhotoLibraryError& error) {
            EXPECT_EQ(error.code(), c.code) << c.name;
        }
        // Checks the three possible leftovers: the album, the favourite flag, and the deletion of
        // `a`, which the "delete unknown" case names ahead of the missing asset.
        EXPECT_TRUE(m_library->fetchTopLevelUserCollections().empty()) << c.name;
        EXPECT_FALSE(m_library->asset(a)->isFavorite) << c.name;
        EXPECT_TRUE(m_library->asset(a)->trashedAt == std::nullopt) << c.name;
    }
}

TEST_F(PhotoLibraryTest, AccessIsAskedOnceAndGuardsReadsAndWrites)
{
    const auto id = add(kBase);
    m_library->setAuthorizationStatus(AuthorizationStatus::notDetermined);
    // Without access reads come back empty, while changes throw.
    EXPECT_TRUE(m_library->fetchAssets().isEmpty());
    EXPECT_TRUE(m_library->fetchAssetCollections(smartAlbumType, 0).empty());
    EXPECT_THROW(m_library->performChanges([&](ChangeRequest& r) { r.setFavorite(id, true); }), PhotoLibraryError);

    int asked = 0;
    auto prompt = [&] {
        ++asked;
        return AuthorizationStatus::limited;
    };
    EXPECT_EQ(m_library->requestAuthorization(prompt), AuthorizationStatus::limited);
    // The second request returns the stored answer without calling the prompt, so `asked` stays at
    // 1.
    EXPECT_EQ(m_library->requestAuthorization(prompt), AuthorizationStatus::limited);
    EXPECT_EQ(asked, 1);
    // Another handle on the folder gives the same answer, so the status is not private to the
    // object that asked.
    EXPECT_EQ(PhotoLibrary::open(m_library->folder())->authorizationStatus(), AuthorizationStatus::limited);
    EXPECT_EQ(m_library->fetchAssets().count(), 1u);
    EXPECT_NO_THROW(m_library->performChanges([&](ChangeRequest& r) { r.setFavorite(id, true); }));

    for (auto denied : {AuthorizationStatus::denied, AuthorizationStatus::restricted}) {
        m_library->setAuthorizationStatus(denied);
        EXPECT_TRUE(m_library->fetchAssets().isEmpty());
        try {
            m_library->performChanges([&](ChangeRequest& r) { r.setFavorite(id, false); });
            ADD_FAILURE();
        } catch (const PhotoLibraryError& error) {
            EXPECT_EQ(error.code(), PhotoLibraryError::Code::accessDenied);
        }
        // A refusal counts as an answer too: it is returned as it stands and the user is not
        // prompted again.
        EXPECT_EQ(m_library->requestAuthorization(prompt), denied);
    }
    EXPECT_EQ(asked, 1);
    // The owner's tool is never asked.
    auto owner = PhotoLibrary::open(m_library->folder(), PhotoLibrary::Client::owner);
    // The status is still restricted from the loop above, yet the owner can read the asset.
    EXPECT_EQ(owner->fetchAssets().count(), 1u);
}

TEST_F(PhotoLibraryTest, LocalAndCloudIdentifiersMapBothWays)
{
    const auto a = add(kBase);
    const auto asset = *m_library->asset(a);
    const auto clouds = m_library->cloudIdentifiers({a, "unknown"});
    EXPECT_EQ(clouds.at(a), asset.cloudIdentifier);
    // An unknown identifier keeps its entry with an empty value, so callers can tell which ones
    // failed to map.
    EXPECT_EQ(clouds.at("unknown"), std::nullopt);
    EXPECT_EQ(m_library->localIdentifiers({asset.cloudIdentifier}).at(asset.cloudIdentifier), a);
}

TEST_F(PhotoLibraryTest, ImagesAreDecodedToFitOrFillTheTarget)
{
    const auto file = m_dir / "wide.jpg";
    imageio::test::writeImage(imageio::test::solidImage(400, 200, {200, 10, 10}), file);
    const auto id = m_library->importFiles({file}).at(0).localIdentifier;
    // Fit takes the smaller scale: min(100/400, 100/200) = 0.25, giving 100 x 50.
    const auto fit = m_library->requestImage(id, 100, 100, ContentMode::aspectFit);
    EXPECT_EQ(fit.width, 100);
    EXPECT_EQ(fit.height, 50);
    // Fill takes the larger scale, 100/200 = 0.5, giving 200 x 100. The overhang is not cropped,
    // so the result may exceed the target.
    const auto fill = m_library->requestImage(id, 100, 100, ContentMode::aspectFill);
    EXPECT_EQ(fill.width, 200);
    EXPECT_EQ(fill.height, 100);
    // Images are not enlarged: the target would allow a scale of 10, but the width stays at the
    // original 400.
    const auto never = m_library->requestImage(id, 4000, 4000, ContentMode::aspectFit);
    EXPECT_EQ(never.width, 400);
    EXPECT_THROW(m_library->requestImage("unknown/L0/001", 10, 10, ContentMode::aspectFit), PhotoLibraryError);
}

} // namespace
} // namespace pq::photolibrary
