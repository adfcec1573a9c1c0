/*
 * Checks the object that joins a saved reject choice with the photo library. What save() stores
 * decides the texts shown, where commit() sends the photos and which assets visibleAssets() hides.
 * The choice lives in a store over in-memory defaults, and commit() and refreshTarget() can add an
 * album identifier to it. Calls within a case therefore build on each other, and their order
 * matters.
 */
#include "destinations/photos/photosrejectdestination.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include "sources/contracts/folderdedupasset.h"
#include "support/photolibraryfixture.h"
#include "support/taskrun.h"

namespace pq::destinations {
namespace {

using sources::PhotoLibraryScope;
using test::run;

class PhotosRejectDestinationTest : public PhotoLibraryFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        openLibraryWithPhotos(4);
        // Copied one by one into the more general list type, which can hold folder assets next to
        // photos; the commit case needs such a mix.
        for (const auto& asset : photoAssets())
            m_assets.push_back(asset);
        // The photo library's keys live in defaults of this case's own.
        m_destination = std::make_unique<PhotosRejectDestination>(
            SourceRejectDestinationStore(QStringLiteral("apple.photos"), *m_defaults), m_library);
    }

    // Keep this above m_destination: members are destroyed in reverse order, so the defaults
    // outlive the destination whose store was built on them.
    std::unique_ptr<platform::DefaultsStore> m_defaults = platform::DefaultsStore::inMemory();
    sources::DedupAssetList m_assets;
    std::unique_ptr<PhotosRejectDestination> m_destination;
};

TEST_F(PhotosRejectDestinationTest, CapabilitiesAreFixed)
{
    // Read before a choice is saved, so these values don't depend on one.
    const auto c = m_destination->capabilities();
    EXPECT_EQ(c.recoverableDeleteCardTitle, QStringLiteral("Delete"));
    EXPECT_EQ(c.relocateCardTitle, QStringLiteral("Place in Album"));
    EXPECT_EQ(c.relocateNoun, QStringLiteral("album"));
    EXPECT_EQ(c.defaultRelocateTitle, QStringLiteral("Pelloquint-Duplicates"));
    EXPECT_EQ(c.relocatePicker, RelocatePickerKind::photosAlbum);
    EXPECT_EQ(m_destination->sourceId(), QStringLiteral("apple.photos"));
}

TEST_F(PhotosRejectDestinationTest, TextsOfEachChoice)
{
    auto& d = *m_destination;
    // Not configured: only the status looks at the flag.
    EXPECT_FALSE(d.isConfigured());
    EXPECT_EQ(d.statusSummary(), QStringLiteral("Choose where rejected photos go"));
    // With nothing saved the kind is recoverable delete, so the question already speaks of
    // Recently Deleted. A count of 1 takes the singular.
    EXPECT_EQ(d.confirmTitle(1), QStringLiteral("Move 1 photo to Recently Deleted?"));

    d.save(RejectDestinationKind::recoverableDelete, std::nullopt, std::nullopt);
    EXPECT_EQ(d.statusSummary(), QStringLiteral("Recently Deleted — recoverable in the Photo Library"));
    // Zero takes the plural form, like 2 below.
    EXPECT_EQ(d.confirmTitle(0), QStringLiteral("Move 0 photos to Recently Deleted?"));
    EXPECT_EQ(d.confirmDetail(),
              QStringLiteral("You can recover them from Recently Deleted in the Photo Library for about 30 days."));
    EXPECT_EQ(d.successTitle(2), QStringLiteral("Removed 2 photos"));
    EXPECT_EQ(d.successDetail(std::nullopt), QStringLiteral("They’re in Recently Deleted."));

    // A title without an identifier stands for an album not yet bound, which is why the texts say
    // "New album" and mention creating it.
    d.save(RejectDestinationKind::relocate, std::nullopt, QStringLiteral("Pelloquint-Duplicates"));
    EXPECT_EQ(d.statusSummary(), QStringLiteral("New album “Pelloquint-Duplicates”"));
    EXPECT_EQ(d.confirmTitle(2), QStringLiteral("Add 2 photos to New album “Pelloquint-Duplicates”?"));
    EXPECT_EQ(d.confirmDetail(),
              QStringLiteral("The Photo Library creates the album if needed and keeps the photos in your library (not deleted)."));
    EXPECT_EQ(d.successTitle(1), QStringLiteral("Moved 1 photo"));
    EXPECT_EQ(d.successDetail(std::nullopt),
              QStringLiteral("They’re in the album “Pelloquint-Duplicates” and still in your library."));
    // A title passed in wins over the stored one; nullopt above falls back to the stored title.
    EXPECT_EQ(d.successDetail(QStringLiteral("Other")), QStringLiteral("They’re in the album “Other” and still in your library."));

    // Having an identifier is enough to drop the word "New". No album-9 was made in this case, so
    // the text comes from the stored choice and not from a library lookup.
    d.save(RejectDestinationKind::relocate, QStringLiteral("album-9"), QStringLiteral("Rejects"));
    EXPECT_EQ(d.statusSummary(), QStringLiteral("Album “Rejects”"));
    EXPECT_EQ(d.confirmDetail(), QStringLiteral("Photos stay in your library and are added to this album (not deleted)."));

    // Delete after relocate keeps the old target in the preferences.
    d.save(RejectDestinationKind::recoverableDelete, std::nullopt, std::nullopt);
    EXPECT_EQ(d.kind(), RejectDestinationKind::recoverableDelete);
    EXPECT_EQ(m_destination->store().target(),
              (RejectDestinationTarget{QStringLiteral("album-9"), QStringLiteral("Rejects")}));
    EXPECT_TRUE(m_destination->store().isConfigured());
}

TEST_F(PhotosRejectDestinationTest, CommitThroughTheExecutors)
{
    auto& d = *m_destination;
    // Only folder assets: refused without touching the library.
    sources::FolderDedupAsset::Fields f;
    f.fileReferenceURI = "file:///x.jpg";
    // A folder asset is no library photo, so commit() has nothing left to work on and reports
    // empty, the same kind as for an empty list.
    const sources::DedupAssetList folderOnly{sources::FolderDedupAsset::make(f)};
    try {
        run(d.commit(folderOnly));
        FAIL() << "expected empty";
    } catch (const PhotosCommitError& e) {
        EXPECT_EQ(e.kind(), PhotosCommitError::Kind::empty);
    }

    // Relocate by title: the album is made and becomes the bound target.
    d.save(RejectDestinationKind::relocate, std::nullopt, QStringLiteral("Pelloquint-Duplicates"));
    // Four photos take indexes 0 to 3, which puts the folder asset at 4.
    auto mixed = m_assets;
    mixed.push_back(folderOnly[0]);
    // The folder asset sits between two photos. It's left out without an error, and photos 0 and 1
    // keep their order in the result.
    const auto result = run(d.commit({mixed[0], mixed[4], mixed[1]}));
    EXPECT_EQ(result.assetURIs, (std::vector<std::string>{m_ids[0], m_ids[1]}));
    // The text changes from "New album" to "Album" because the commit stored the identifier of the
    // album it made.
    EXPECT_EQ(d.statusSummary(), QStringLiteral("Album “Pelloquint-Duplicates”"));
    const auto rejectAlbum = d.findRejectAlbum();
    ASSERT_TRUE(rejectAlbum);
    // Compared as a set, so the order within the album doesn't matter here.
    EXPECT_EQ(d.rejectAlbumAssetIdentifiers(), (std::set<std::string>{m_ids[0], m_ids[1]}));

    // Recoverable delete: the photos go to Recently Deleted.
    d.save(RejectDestinationKind::recoverableDelete, std::nullopt, std::nullopt);
    run(d.commit({m_assets[3]}));
    // A trashed photo can still be looked up by its identifier; the time stamp is what marks it as
    // deleted.
    EXPECT_TRUE(m_library->asset(m_ids[3])->trashedAt);
}

TEST_F(PhotosRejectDestinationTest, RefreshTargetBindsAnAlbumFoundByTitle)
{
    auto& d = *m_destination;
    d.save(RejectDestinationKind::relocate, std::nullopt, QStringLiteral("Rejects"));
    // No album has this title yet. That is no error: the choice simply stays without an
    // identifier.
    d.refreshTarget();
    EXPECT_FALSE(m_destination->store().target().targetID);

    const auto id = album("Rejects");
    // Now the title matches, so the same call stores the identifier and the status loses its
    // "New".
    d.refreshTarget();
    EXPECT_EQ(m_destination->store().target(),
              (RejectDestinationTarget{QString::fromStdString(id), QStringLiteral("Rejects")}));
    EXPECT_EQ(d.statusSummary(), QStringLiteral("Album “Rejects”"));

    // Bound: a second album of that name changes nothing.
    album("Rejects");
    d.refreshTarget();
    EXPECT_EQ(m_destination->store().target().targetID, QString::fromStdString(id));
}

TEST_F(PhotosRejectDestinationTest, RejectAlbumLookupsAndVisibleAssets)
{
    auto& d = *m_destination;
    // Photos 1 and 2 are in the reject album and photo 0 is in another, so only photo 3 is in
    // neither.
    const auto rejects = album("Rejects", {m_ids[1], m_ids[2]});
    const auto other = album("Other", {m_ids[0]});
    const auto rejectScope = PhotoLibraryScope::album(QString::fromStdString(rejects), QStringLiteral("Rejects"));
    const auto otherScope = PhotoLibraryScope::album(QString::fromStdString(other), QStringLiteral("Other"));

    // Delete chosen: nothing is a reject album, nothing hidden.
    d.save(RejectDestinationKind::recoverableDelete, std::nullopt, std::nullopt);
    EXPECT_FALSE(d.isRejectAlbum(rejectScope));
    EXPECT_EQ(d.visibleAssets(m_assets, PhotoLibraryScope::allPhotos()).size(), 4u);

    d.save(RejectDestinationKind::relocate, QString::fromStdString(rejects), QStringLiteral("Rejects"));
    EXPECT_TRUE(d.isRejectAlbum(rejectScope));
    EXPECT_FALSE(d.isRejectAlbum(otherScope));
    EXPECT_FALSE(d.isRejectAlbum(PhotoLibraryScope::allPhotos()));
    // Same title, other identifier: still the reject album.
    EXPECT_TRUE(d.isRejectAlbum(PhotoLibraryScope::album(QStringLiteral("elsewhere"), QStringLiteral("Rejects"))));

    // Inside the reject album nothing is hidden, or its own photos could not be seen. All four
    // assets passed in come back, though only two are members: the list given is filtered, not
    // fetched anew from the scope.
    EXPECT_EQ(d.visibleAssets(m_assets, rejectScope).size(), 4u);
    // In another scope the members of the reject album drop out: of photos 0 to 3, 1 and 2 go, and
    // 0 and 3 remain in order. Being in the album Other doesn't hide photo 0.
    const auto visible = d.visibleAssets(m_assets, PhotoLibraryScope::allPhotos());
    // Fatal on purpose, because the lines below index into the list.
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_EQ(visible[0]->uri(), m_ids[0]);
    EXPECT_EQ(visible[1]->uri(), m_ids[3]);

    // A dangling identifier falls back to the title.
    d.save(RejectDestinationKind::relocate, QStringLiteral("deleted-album"), QStringLiteral("Rejects"));
    ASSERT_TRUE(d.findRejectAlbum());
    EXPECT_EQ(d.findRejectAlbum()->localIdentifier, rejects);
    // With neither a valid identifier nor a title beyond spaces, no album is found. Nothing counts
    // as rejected then, and all four assets stay visible.
    d.save(RejectDestinationKind::relocate, QStringLiteral("deleted-album"), QStringLiteral("   "));
    EXPECT_FALSE(d.findRejectAlbum());
    EXPECT_EQ(d.visibleAssets(m_assets, otherScope).size(), 4u);
}

} // namespace
} // namespace pq::destinations
