/*
 * Runs the coroutine functions that delete photos, put them in a reject album or set a favorite,
 * against a library that the fixture fills with three photos. Apart from the case on error texts,
 * the cases run a task to its end and then compare both its result and the library's own content.
 * Refusals are read through commitFailure, which turns a thrown error into its kind. Where
 * m_choice is handed over, the case also checks whether the album used was remembered; without it,
 * only result and library count.
 */
#include "destinations/photos/photoscommitexecutors.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include "destinations/sourcerejectdestinationstore.h"
#include "platform/core/defaultsstore.h"
#include "support/photolibraryfixture.h"
#include "support/taskrun.h"

namespace pq::destinations {
namespace {

using test::run;
using photolibrary::AuthorizationStatus;

class PhotosCommitExecutorsTest : public PhotoLibraryFixture {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no case goes on without
        // a directory for its library.
        ASSERT_TRUE(m_dir.isValid());
        openLibraryWithPhotos(3);
        // Read after the library is open. The cases rely on m_assets[i] and m_ids[i] being the
        // same photo.
        m_assets = photoAssets();
    }

    // Where a made or found album is remembered: the photo library's choice
    // in defaults of this case's own.
    std::unique_ptr<platform::DefaultsStore> m_defaults = platform::DefaultsStore::inMemory();
    // Must stay below m_defaults: members are built in declaration order, and this initializer
    // dereferences that pointer.
    SourceRejectDestinationStore m_choice{QStringLiteral("apple.photos"), *m_defaults};


    // Asks the library rather than the commit result, and keeps the order, so callers can check
    // the sequence of photos in an album too.
    std::vector<std::string> members(const std::string& albumId) const
    {
        return m_library->fetchAssets(albumId, {}).localIdentifiers();
    }

    std::vector<std::string> userAlbumTitles() const
    {
        std::vector<std::string> titles;
        // An album without a title adds an empty string instead of being skipped, so an unexpected
        // one still breaks the comparison.
        for (const auto& c : m_library->fetchAssetCollections(photolibrary::albumType, photolibrary::regularAlbumSubtype))
            titles.push_back(c.localizedTitle.value_or(""));
        return titles;
    }

    template <class T>
    static PhotosCommitError::Kind commitFailure(QCoro::Task<T> task)
    {
        // Catches PhotosCommitError alone. Another exception type leaves the helper and fails the
        // case by itself.
        try {
            run(std::move(task));
        } catch (const PhotosCommitError& error) {
            return error.kind();
        }
        // FAIL() would return without a value, which this function can't do. ADD_FAILURE marks the
        // case as failed and goes on, so the kind returned below is mere filler and can't make a
        // missing error pass, even where photos is the expected kind.
        ADD_FAILURE() << "no error";
        return PhotosCommitError::Kind::photos;
    }

    PhotosAssetList m_assets;
};

TEST_F(PhotosCommitExecutorsTest, ErrorsSayTheirSentences)
{
    const std::pair<PhotosCommitError::Kind, const char*> cases[] = {
        {PhotosCommitError::Kind::empty, "Nothing selected to remove."},
        {PhotosCommitError::Kind::notAuthorized, "Photo library write access is required to commit rejected photos."},
        {PhotosCommitError::Kind::albumNotFound,
         "The chosen album could not be found. Pick another album or create a new one."},
        {PhotosCommitError::Kind::invalidAlbumTitle, "Enter a name for the new album."},
    };
    // The same sentence has to come out of both accessors: as a QString for display and as the C
    // string of what().
    for (const auto& [kind, text] : cases) {
        EXPECT_EQ(PhotosCommitError(kind).errorDescription(), QString::fromUtf8(text));
        EXPECT_STREQ(PhotosCommitError(kind).what(), text);
    }
    EXPECT_EQ(PhotosLibraryFavoriteError(PhotosLibraryFavoriteError::Kind::notAuthorized).errorDescription(),
              QStringLiteral("Photo library write access is required to update Favorites."));
    // A wrapped library error has no fixed sentence. Its description is the message of the
    // underlying error, whose domain stays readable.
    const auto wrapped = PhotosCommitError::photos({"Pelloquintar.PhotosCommit", 1, QStringLiteral("Album was created but its id is missing.")});
    EXPECT_EQ(wrapped.errorDescription(), QStringLiteral("Album was created but its id is missing."));
    EXPECT_EQ(wrapped.underlying()->domain, "Pelloquintar.PhotosCommit");
}

TEST_F(PhotosCommitExecutorsTest, DeletingMovesThePhotosToRecentlyDeleted)
{
    // Photos 2 and 0 are passed against library order, so the URIs below show that the result
    // follows the request.
    const auto result = run(deleteAssetsFromLibrary({m_assets[2], m_assets[0]}, m_library));
    EXPECT_EQ(result.count(), 2);
    EXPECT_EQ(result.assetURIs, (std::vector<std::string>{m_ids[2], m_ids[0]}));
    EXPECT_EQ(result.disposition, PhotosCommitDisposition::deleted());
    EXPECT_TRUE(result.partSummaries.isEmpty());
    EXPECT_EQ(m_library->fetchAssets().localIdentifiers(), std::vector<std::string>{m_ids[1]});
    // The plain fetch above no longer lists the two photos, yet the smart album holds both: they
    // were moved, not erased.
    const auto trash = m_library->fetchAssetCollections(photolibrary::smartAlbumType, photolibrary::recentlyDeletedSubtype);
    EXPECT_EQ(m_library->fetchAssets(trash.at(0).localIdentifier, {}).count(), 2u);
}

TEST_F(PhotosCommitExecutorsTest, DeletingNothingIsEmptyEvenWithoutAccess)
{
    // Two reasons to refuse hold at once, no assets and no access. Getting empty shows that the
    // asset check comes first.
    m_library->setAuthorizationStatus(AuthorizationStatus::denied);
    EXPECT_EQ(commitFailure(deleteAssetsFromLibrary({}, m_library)), PhotosCommitError::Kind::empty);
    EXPECT_EQ(commitFailure(addAssetsToRejectAlbum({}, std::nullopt, QStringLiteral("R"), m_library)),
              PhotosCommitError::Kind::empty);
}

TEST_F(PhotosCommitExecutorsTest, WithoutWriteAccessEveryExecutorRefusesBeforeTouchingTheLibrary)
{
    // Made before access is withdrawn, so that the loop can try an existing album as well as a new
    // title.
    const std::string existing = album("Existing");
    for (auto status : {AuthorizationStatus::notDetermined, AuthorizationStatus::restricted, AuthorizationStatus::denied}) {
        m_library->setAuthorizationStatus(status);
        EXPECT_FALSE(hasLibraryWriteAccess(m_library));
        EXPECT_EQ(commitFailure(deleteAssetsFromLibrary(m_assets, m_library)), PhotosCommitError::Kind::notAuthorized);
        EXPECT_EQ(commitFailure(addAssetsToRejectAlbum(m_assets, QString::fromStdString(existing), QStringLiteral("Existing"), m_library)),
                  PhotosCommitError::Kind::notAuthorized);
        EXPECT_EQ(commitFailure(addAssetsToRejectAlbum(m_assets, std::nullopt, QStringLiteral("New"), m_library)),
                  PhotosCommitError::Kind::notAuthorized);
        // Favorites throw their own error type, which commitFailure doesn't catch, hence the
        // explicit try block.
        try {
            run(setLibraryFavorite(true, m_assets[0], m_library));
            ADD_FAILURE();
        } catch (const PhotosLibraryFavoriteError& error) {
            EXPECT_EQ(error.kind(), PhotosLibraryFavoriteError::Kind::notAuthorized);
        }
    }
    // With access back, the library must look as it did before the loop: three photos, Existing
    // still empty, and no album New after three refused attempts.
    m_library->setAuthorizationStatus(AuthorizationStatus::authorized);
    EXPECT_EQ(m_library->fetchAssets().count(), 3u);
    EXPECT_TRUE(members(existing).empty());
    EXPECT_EQ(userAlbumTitles(), std::vector<std::string>{"Existing"});
}

TEST_F(PhotosCommitExecutorsTest, LimitedAccessIsEnough)
{
    m_library->setAuthorizationStatus(AuthorizationStatus::limited);
    EXPECT_TRUE(hasLibraryWriteAccess(m_library));
    // Photo 0 is deleted first, so the favorite steps use photo 1, which is still in the library.
    // The flag is set and then cleared to show that the argument is obeyed both ways.
    EXPECT_EQ(run(deleteAssetsFromLibrary({m_assets[0]}, m_library)).count(), 1);
    run(setLibraryFavorite(true, m_assets[1], m_library));
    EXPECT_TRUE(m_library->asset(m_ids[1])->isFavorite);
    run(setLibraryFavorite(false, m_assets[1], m_library));
    EXPECT_FALSE(m_library->asset(m_ids[1])->isFavorite);
}

TEST_F(PhotosCommitExecutorsTest, ATrimmedNewTitleCreatesTheAlbumAndBecomesTheTarget)
{
    // A null QString as identifier leads to the title path, just as nullopt does in other cases.
    // Spaces and the line break around the title are dropped before the album is made, and the
    // trimmed form shows up in the result, the library and the store.
    const auto result = run(
        addAssetsToRejectAlbum({m_assets[1], m_assets[0]}, QString(), QStringLiteral("  Pelloquint-Duplicates \n"), m_library,
                               &m_choice));
    EXPECT_EQ(result.assetURIs, (std::vector<std::string>{m_ids[1], m_ids[0]}));
    EXPECT_EQ(result.count(), 2);
    EXPECT_EQ(result.disposition.title(), QStringLiteral("Pelloquint-Duplicates"));
    const auto id = result.disposition.localIdentifier().toStdString();
    EXPECT_EQ(m_library->fetchAssetCollections({id}).at(0).localizedTitle, "Pelloquint-Duplicates");
    EXPECT_EQ(members(id), (std::vector<std::string>{m_ids[1], m_ids[0]}));
    // The store had no target before. The commit itself writes the new identifier, so a later
    // commit can address the album directly.
    const auto target = m_choice.target();
    EXPECT_EQ(target.targetID, result.disposition.localIdentifier());
    EXPECT_EQ(target.targetTitle, QStringLiteral("Pelloquint-Duplicates"));
    EXPECT_EQ(m_choice.kind(), RejectDestinationKind::relocate);
    EXPECT_TRUE(m_choice.isConfigured());
}

TEST_F(PhotosCommitExecutorsTest, AnAlbumFoundByTitleTakesThePhotosTheFirstOfTwinsWins)
{
    // Titles need not be unique in the library. Of two albums with the same title, the one made
    // first gets the photo and is remembered; the second stays empty.
    const auto first = album("Rejects");
    const auto second = album("Rejects");
    const auto result = run(addAssetsToRejectAlbum({m_assets[0]}, std::nullopt, QStringLiteral("Rejects"), m_library, &m_choice));
    EXPECT_EQ(result.disposition, PhotosCommitDisposition::album(QStringLiteral("Rejects"), QString::fromStdString(first)));
    EXPECT_EQ(members(first), std::vector<std::string>{m_ids[0]});
    EXPECT_TRUE(members(second).empty());
    EXPECT_EQ(m_choice.target().targetID, QString::fromStdString(first));
}

TEST_F(PhotosCommitExecutorsTest, ATitleDifferingInCaseMakesANewAlbum)
{
    // The lookup by title is case-sensitive: "rejects" is no match for "Rejects", so both albums
    // exist afterwards.
    album("rejects");
    const auto result = run(addAssetsToRejectAlbum({m_assets[0]}, std::nullopt, QStringLiteral("Rejects"), m_library, &m_choice));
    EXPECT_EQ(userAlbumTitles(), (std::vector<std::string>{"rejects", "Rejects"}));
    EXPECT_EQ(members(result.disposition.localIdentifier().toStdString()), std::vector<std::string>{m_ids[0]});
}

TEST_F(PhotosCommitExecutorsTest, AStoredIdentifierIsUsedAloneAndTheTitleAsGiven)
{
    const auto id = album("Somewhere");
    m_choice.rememberAlbum(QString::fromStdString(id), QStringLiteral("Old name"));
    // The title carries extra spaces to tell two things apart. The result repeats it untrimmed,
    // while the store still says "Old name", so a commit by identifier neither cleans the title
    // nor writes it back.
    const auto result = run(addAssetsToRejectAlbum({m_assets[2]}, QString::fromStdString(id), QStringLiteral(" Old name "),
                                                   m_library, &m_choice));
    EXPECT_EQ(result.disposition, PhotosCommitDisposition::album(QStringLiteral(" Old name "), QString::fromStdString(id)));
    EXPECT_EQ(members(id), std::vector<std::string>{m_ids[2]});
    EXPECT_EQ(m_choice.target().targetTitle, QStringLiteral("Old name"));
}

TEST_F(PhotosCommitExecutorsTest, MissingAlbumsAndBlankTitlesAreRefused)
{
    // An unknown identifier is an error even though "Gone" would be a usable title: there is no
    // fallback to making an album.
    EXPECT_EQ(commitFailure(addAssetsToRejectAlbum(m_assets, QStringLiteral("gone/L0/040"), QStringLiteral("Gone"), m_library)),
              PhotosCommitError::Kind::albumNotFound);
    // Trimming leaves nothing of this title, so it's refused before an album is made.
    EXPECT_EQ(commitFailure(addAssetsToRejectAlbum(m_assets, std::nullopt, QStringLiteral(" \n\t"), m_library)),
              PhotosCommitError::Kind::invalidAlbumTitle);
    EXPECT_TRUE(userAlbumTitles().empty());
}

TEST_F(PhotosCommitExecutorsTest, ALibraryFailureIsWrappedAndWritesNoPreference)
{
    // An asset the library does not have makes the whole change fail.
    sources::PhotoLibraryAsset unknown;
    unknown.localIdentifier = "unknown/L0/001";
    // One valid photo comes before the unknown one, so a change applied only in part would be
    // noticed.
    PhotosAssetList assets{m_assets[0], sources::PhotosDedupAsset::make(unknown)};
    try {
        run(addAssetsToRejectAlbum(assets, std::nullopt, QStringLiteral("Fresh"), m_library, &m_choice));
        ADD_FAILURE();
    } catch (const PhotosCommitError& error) {
        EXPECT_EQ(error.kind(), PhotosCommitError::Kind::photos);
        ASSERT_TRUE(error.underlying());
        EXPECT_FALSE(error.errorDescription().isEmpty());
    }
    // The album Fresh is gone along with the failed addition: making the album and filling it
    // succeed or fail together.
    EXPECT_TRUE(userAlbumTitles().empty());
    // This is the kind an untouched store reports, so the failed commit wrote nothing to it.
    EXPECT_EQ(m_choice.kind(), RejectDestinationKind::recoverableDelete);
    // Deletion is all or nothing as well: the valid photo 0 stays, and the count remains three.
    EXPECT_EQ(commitFailure(deleteAssetsFromLibrary(assets, m_library)), PhotosCommitError::Kind::photos);
    EXPECT_EQ(m_library->fetchAssets().count(), 3u);
}

} // namespace
} // namespace pq::destinations
