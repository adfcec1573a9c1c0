/*
 * Exercises the catalog that hands out the photo sources, over a photo library in a temporary
 * directory and preferences held in memory. Lookup by id, the fixed order and the list of sources
 * with a trash are checked on a freshly built catalog. Building one with preferences also carries
 * older reject-destination keys over to the Photos keys, and a second catalog on the same store
 * shows that this happens once. The last test goes the whole way through the folder source: save a
 * destination, add a folder, load its assets, then commit them and look for the file in the Trash.
 */
#include "sources/catalog/photosourcecatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/core/mainthread.h"
#include "platform/photolibrary/photolibrary.h"
#include "sources/contracts/rejectdestinationcontrolling.h"
#include "sources/contracts/sourceids.h"
#include "sources/folders/localfoldersource.h"
#include "sources/photos/applephotossource.h"
#include "support/qtwait.h"

namespace pq::sources {
namespace {

// Marks in the preferences that the older keys have been carried over. It is stored beside the new
// keys, so it outlives the catalog that set it.
const QString kMigrated = QStringLiteral("rejectDestination.apple.photos.migratedLegacy");
const QString kPhotosKind = QStringLiteral("rejectDestination.apple.photos.kind");
const QString kPhotosConfigured = QStringLiteral("rejectDestination.apple.photos.configured");

// Gives each test its own empty library directory and its own preferences, so nothing saved by one
// test is seen by the next.
class PhotoSourceCatalogTest : public ::testing::Test {
protected:
    // Makes a new source on each call, opened on the same library path, so two catalogs in one
    // test do not share a source object.
    std::shared_ptr<ApplePhotosSource> photosSource()
    {
        return std::make_shared<ApplePhotosSource>(photolibrary::PhotoLibrary::open(m_library.path().toStdString()));
    }

    QTemporaryDir m_library;
    // Catalogs take the store by reference and are locals of the test bodies, so they are gone
    // before the fixture lets go of it.
    std::unique_ptr<platform::DefaultsStore> m_defaults = platform::DefaultsStore::inMemory();
};

TEST_F(PhotoSourceCatalogTest, FindsSourcesByIdInTheirFixedOrder)
{
    // Null is passed in place of a folder source, and the catalog still lists one, which it makes
    // itself.
    const PhotoSourceCatalog catalog(photosSource(), nullptr, *m_defaults);
    ASSERT_EQ(catalog.instances().size(), 2u);
    EXPECT_EQ(catalog.instances()[0]->id(), photosSourceId);
    EXPECT_EQ(catalog.instances()[1]->id(), foldersSourceId);
    EXPECT_EQ(catalog.source(foldersSourceId), catalog.folders());
    EXPECT_EQ(catalog.source(photosSourceId), catalog.photos());
    // An unknown id and a null string both give a null pointer, so callers must check the result
    // before using it.
    EXPECT_EQ(catalog.source(QStringLiteral("nope")), nullptr);
    EXPECT_EQ(catalog.source(QString()), nullptr);

    const auto trash = catalog.sourcesSupportingTrash();
    ASSERT_EQ(trash.size(), 2u);
    EXPECT_EQ(trash[0], catalog.photos());
    EXPECT_EQ(trash[1], catalog.folders());
}

TEST_F(PhotoSourceCatalogTest, CopiesTheOlderPhotoKeysOnceBeforeAnyDestinationReadsThem)
{
    // Only the older keys are set here; the keys under rejectDestination.apple.photos are absent
    // until a catalog is built.
    m_defaults->setBool(QStringLiteral("rejectDestinationConfigured"), true);
    m_defaults->setString(QStringLiteral("rejectDispositionKind"), QStringLiteral("album"));
    m_defaults->setString(QStringLiteral("rejectAlbumLocalIdentifier"), QStringLiteral("ALB"));
    m_defaults->setString(QStringLiteral("rejectAlbumTitle"), QStringLiteral("Old"));

    {
        const PhotoSourceCatalog catalog(photosSource(), nullptr, *m_defaults);
        EXPECT_TRUE(m_defaults->boolean(kMigrated));
        EXPECT_EQ(m_defaults->string(kPhotosKind), QStringLiteral("album"));
        EXPECT_TRUE(m_defaults->boolean(kPhotosConfigured));
    }

    // The user changes the choice afterwards; a later catalog keeps it even
    // though the older keys are still there.
    m_defaults->setString(kPhotosKind, QStringLiteral("recoverableDelete"));
    // The older kind still says album. Copying a second time would turn recoverableDelete back
    // into album and lose the user's choice.
    const PhotoSourceCatalog again(photosSource(), nullptr, *m_defaults);
    EXPECT_EQ(m_defaults->string(kPhotosKind), QStringLiteral("recoverableDelete"));
}

TEST_F(PhotoSourceCatalogTest, ListCatalogHasNoTypedSourcesAndCopiesNothing)
{
    auto photos = photosSource();
    // This constructor takes a bare list and no preferences. The typed accessors stay null even
    // though the list holds a Photos source, which can still be found by its id.
    const PhotoSourceCatalog catalog(std::vector<std::shared_ptr<PhotoSource>>{photos});
    EXPECT_EQ(catalog.photos(), nullptr);
    EXPECT_EQ(catalog.folders(), nullptr);
    EXPECT_EQ(catalog.source(photosSourceId), photos.get());
    EXPECT_EQ(catalog.source(foldersSourceId), nullptr);
}

// The folder source the catalog makes commits through the folder
// destination: its choice lands in the catalog's preferences and a file goes
// to the user's Trash.
TEST_F(PhotoSourceCatalogTest, DefaultFolderSourceCommitsThroughTheFolderDestination)
{
    QTemporaryDir photos;
    const QString file = photos.filePath(QStringLiteral("IMG_2.jpg"));
    // Works on a copy, because the commit below moves the file away and the test data must stay in
    // place.
    ASSERT_TRUE(QFile::copy(QStringLiteral(PQ_TEST_DATA_DIR "/folders/trip/IMG_2.jpg"), file));

    const PhotoSourceCatalog catalog(photosSource(), nullptr, *m_defaults);
    LocalFolderSource& folders = *catalog.folders();
    auto& destination = folders.rejectDestination();
    EXPECT_EQ(destination.sourceId(), foldersSourceId);
    EXPECT_EQ(destination.capabilities().relocatePicker, destinations::RelocatePickerKind::localFolder);
    EXPECT_FALSE(destination.isConfigured());
    // Saving is what makes the destination configured. No album is needed for this kind, so both
    // optional arguments are empty.
    destination.save(destinations::RejectDestinationKind::recoverableDelete, std::nullopt, std::nullopt);
    EXPECT_TRUE(m_defaults->boolean(QStringLiteral("rejectDestination.local.folders.configured")));

    const FolderBookmark root = folders.addFolder(photos.path());
    DedupAssetList assets;
    bool done = false;
    // The coroutine lambda captures nothing and gets what it needs as parameters, which are kept
    // in the coroutine's frame. Captures would belong to the temporary lambda, which is gone after
    // this statement while the coroutine may still be suspended.
    platform::spawn([](LocalFolderSource* source, FolderBookmark root, DedupAssetList* out, bool* done) -> QCoro::Task<> {
        *out = co_await source->assets(root.id, QString());
        *done = true;
    }(&folders, root, &assets, &done), "catalog test load");
    // Runs the event loop so the load can finish. The separate flag is needed because an empty
    // list alone could not tell "not finished" from "no assets".
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return done; }));
    ASSERT_EQ(assets.size(), 1u);

    // The optional doubles as the sign that the commit has ended, so no extra flag is needed.
    std::optional<destinations::PhotosCommitResult> result;
    platform::spawn([](destinations::RejectDestinationControlling* d, DedupAssetList assets,
                       std::optional<destinations::PhotosCommitResult>* out) -> QCoro::Task<> {
        *out = co_await d->commit(std::move(assets));
    }(&destination, assets, &result), "catalog test commit");
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->count(), 1);
    EXPECT_EQ(result->disposition, destinations::PhotosCommitDisposition::trashed());
    EXPECT_FALSE(QFile::exists(file));
    // The file must turn up in the home trash under XDG_DATA_HOME, which has to be set where the
    // tests run; that it left the folder would not show whether it was moved or deleted.
    EXPECT_TRUE(QFile::exists(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files/IMG_2.jpg")));
}

} // namespace
} // namespace pq::sources
