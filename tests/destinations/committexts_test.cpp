/*
 * Checks the words, symbols and warnings shown around committing rejected photos. The staged
 * photos are first reduced to one destination per source, ordered by source identifier, and the
 * texts are then worded from that list. With one destination its own wording is used, with several
 * the titles turn generic and the details are joined, and with none the photo library's stored
 * choice decides the verb, symbol and status line. Once a commit has a result, its disposition or
 * part summaries can take precedence over the destinations.
 */
#include "destinations/committexts.h"

#include <memory>

#include <gtest/gtest.h>

#include "platform/core/defaultsstore.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/photosdedupasset.h"
#include "sources/contracts/sourceids.h"
#include "support/scriptedsource.h"

namespace pq::destinations {
namespace {

using Kind = RejectDestinationKind;
using sources::DedupAssetList;

// A source whose rejects go to a destination that names it, whether it
// deletes or relocates.
std::shared_ptr<pq::test::ScriptedSource> stagingSource(const QString& id, bool configured, Kind kind)
{
    auto source = std::make_shared<pq::test::ScriptedSource>(id, id);
    source->destination.configured = configured;
    source->destination.chosen = kind;
    // The title equals the identifier, so the expected texts below show which source worded them,
    // as in “Rejects go to local.folders”.
    source->destination.targetTitle = id;
    source->marker = sources::SourcePreferenceMarker::unsupported;
    source->grants = std::nullopt;
    return source;
}

sources::DedupAssetRef libraryPhoto(const std::string& id)
{
    sources::PhotoLibraryAsset a;
    a.localIdentifier = id;
    return sources::PhotosDedupAsset::make(std::move(a));
}

sources::DedupAssetRef folderPhoto(const std::string& uri)
{
    sources::FolderDedupAsset::Fields f;
    f.fileReferenceURI = uri;
    f.sourceFilePath = QStringLiteral("/p/IMG.JPG");
    f.fileName = QStringLiteral("IMG.JPG");
    f.pixelSize = kit::PixelSize{10, 10};
    return sources::FolderDedupAsset::make(std::move(f));
}

const QString photosId = sources::photosSourceId;
const QString foldersId = sources::foldersSourceId;

// Owns both scripted sources through shared pointers, while the catalog is filled with plain
// pointers to them; use the catalog while its Staging lives.
struct Staging {
    std::shared_ptr<pq::test::ScriptedSource> photos;
    std::shared_ptr<pq::test::ScriptedSource> folders;
    // Must stay below photos and folders: members are initialised in declaration order, and this
    // one reads both pointers.
    CommitSources catalog{photos.get(), folders.get()};

    Staging(bool photosConfigured, Kind photosKind, bool foldersConfigured, Kind foldersKind)
        : photos(stagingSource(photosId, photosConfigured, photosKind))
        , folders(stagingSource(foldersId, foldersConfigured, foldersKind))
    {
    }
};

class CommitTexts : public ::testing::Test {
protected:
    // Has to stay above photosStore, whose initialiser dereferences this pointer. Nothing is saved
    // in it at first, so photosStore starts without a chosen destination.
    std::unique_ptr<platform::DefaultsStore> defaults = platform::DefaultsStore::inMemory();
    SourceRejectDestinationStore photosStore{photosId, *defaults};
};

TEST_F(CommitTexts, WordsTheStagedSources)
{
    // Folder photos come first and twice, yet the table expects the library's destination first
    // and one destination for the folders, so neither input order nor repeats show in the result.
    const DedupAssetList both{folderPhoto("f1"), libraryPhoto("L1"), folderPhoto("f2")};
    const DedupAssetList onlyFolders{folderPhoto("f1"), folderPhoto("f2")};
    struct Case {
        const char* name;
        bool photosConfigured;
        Kind photosKind;
        bool foldersConfigured;
        Kind foldersKind;
        DedupAssetList assets;
        std::vector<QString> destinationSources;
        const char* verb;
        const char* symbol;
        // True when an unconfigured destination is among them, even with relocate as its kind, or
        // when all of them delete. A configured delete beside a configured relocate gives false.
        bool destructive;
        // The first source, in identifier order, that still lacks a configured destination; with
        // both unconfigured that is the library.
        std::optional<QString> needsChoice;
    };
    // A shared kind gives a specific verb, Remove or Move. Mixed kinds or one unconfigured
    // destination fall back to Commit and its tray symbol: folders alone, unconfigured, give
    // Commit although their kind is relocate.
    const Case cases[] = {
        {"both configured, deleting and relocating", true, Kind::recoverableDelete, true, Kind::relocate, both,
         {photosId, foldersId}, "Commit", "tray.and.arrow.down.fill", false, std::nullopt},
        {"both deleting", true, Kind::recoverableDelete, true, Kind::recoverableDelete, both, {photosId, foldersId},
         "Remove", "trash.fill", true, std::nullopt},
        {"both relocating", true, Kind::relocate, true, Kind::relocate, both, {photosId, foldersId}, "Move",
         "folder.badge.plus", false, std::nullopt},
        {"one source, not configured", true, Kind::recoverableDelete, false, Kind::relocate, onlyFolders,
         {foldersId}, "Commit", "tray.and.arrow.down.fill", true, foldersId},
        {"both unconfigured", false, Kind::relocate, false, Kind::relocate, both, {photosId, foldersId}, "Commit",
         "tray.and.arrow.down.fill", true, photosId},
        {"folders unconfigured beside the library", true, Kind::relocate, false, Kind::relocate, both,
         {photosId, foldersId}, "Commit", "tray.and.arrow.down.fill", true, foldersId},
        {"one source relocating", true, Kind::recoverableDelete, true, Kind::relocate, onlyFolders, {foldersId},
         "Move", "folder.badge.plus", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Staging staging(c.photosConfigured, c.photosKind, c.foldersConfigured, c.foldersKind);
        const CommitDestinations destinations = rejectDestinations(c.assets, &staging.catalog);
        // Ends the test on a size mismatch, because the loop below indexes the expected list by
        // the same position.
        ASSERT_EQ(destinations.size(), c.destinationSources.size());
        for (std::size_t i = 0; i < destinations.size(); ++i)
            EXPECT_EQ(destinations[i]->sourceId(), c.destinationSources[i]);
        EXPECT_EQ(commitVerb(destinations, photosStore), QString::fromUtf8(c.verb));
        EXPECT_EQ(commitSymbolName(destinations, photosStore), QString::fromUtf8(c.symbol));
        EXPECT_EQ(commitIsDestructive(destinations, photosStore), c.destructive);
        EXPECT_EQ(firstSourceNeedingRejectDestination(c.assets, &staging.catalog), c.needsChoice);
    }
}

TEST_F(CommitTexts, SeveralDestinationsGetGenericTitles)
{
    Staging staging(true, Kind::recoverableDelete, true, Kind::relocate);
    const CommitDestinations destinations =
        rejectDestinations({libraryPhoto("L1"), folderPhoto("f1"), folderPhoto("f2")}, &staging.catalog);
    // The number comes from the argument and not from the destinations, so the same list serves
    // for 3, 1 and 0; of these, 1 alone takes the singular.
    EXPECT_EQ(commitConfirmTitle(3, destinations), QStringLiteral("Commit 3 photos?"));
    EXPECT_EQ(commitConfirmTitle(1, destinations), QStringLiteral("Commit 1 photo?"));
    EXPECT_EQ(commitConfirmTitle(0, destinations), QStringLiteral("Commit 0 photos?"));
    EXPECT_EQ(commitConfirmDetail(destinations), QStringLiteral("Rejects go to apple.photos\nRejects go to local.folders"));
    EXPECT_EQ(destinationStatusLine(destinations, photosStore),
              QStringLiteral("Rejects go to apple.photos · Rejects go to local.folders"));
    EXPECT_EQ(commitSuccessTitle(3, destinations), QStringLiteral("Committed 3 photos"));
    EXPECT_EQ(commitSuccessDetail(std::nullopt, destinations, photosStore),
              QStringLiteral("Rejects go to apple.photos · Rejects go to local.folders"));
}

TEST_F(CommitTexts, OneDestinationSpeaksForItself)
{
    Staging staging(true, Kind::recoverableDelete, true, Kind::recoverableDelete);
    // The library is configured too, but no library photo is staged, so it adds no destination and
    // the folders word the texts themselves.
    const CommitDestinations destinations = rejectDestinations({folderPhoto("f1")}, &staging.catalog);
    ASSERT_EQ(destinations.size(), 1u);
    EXPECT_EQ(commitConfirmTitle(1, destinations), QStringLiteral("Move 1 photo to local.folders?"));
    EXPECT_EQ(commitConfirmDetail(destinations), QStringLiteral("You can get them back from local.folders."));
    EXPECT_EQ(destinationStatusLine(destinations, photosStore), QStringLiteral("Rejects go to local.folders"));
    EXPECT_EQ(commitSuccessTitle(1, destinations), QStringLiteral("Moved 1 photo to local.folders"));
    EXPECT_EQ(commitSuccessDetail(std::nullopt, destinations, photosStore),
              QStringLiteral("Done."));
    PhotosCommitResult deleted;
    EXPECT_EQ(commitSuccessDetail(deleted, destinations, photosStore), QStringLiteral("Done."));
    PhotosCommitResult album;
    album.disposition = PhotosCommitDisposition::album(QStringLiteral("Rejects"), QStringLiteral("A1"));
    EXPECT_EQ(commitSuccessDetail(album, destinations, photosStore), QStringLiteral("Now in Rejects"));
}

TEST_F(CommitTexts, SuccessDetailFollowsTheResult)
{
    Staging staging(true, Kind::recoverableDelete, true, Kind::relocate);
    const CommitDestinations one = rejectDestinations({folderPhoto("f1")}, &staging.catalog);
    // The library photo is listed second but its destination comes first, as the list is ordered
    // by source identifier.
    const CommitDestinations two = rejectDestinations({folderPhoto("f1"), libraryPhoto("L1")}, &staging.catalog);

    PhotosCommitResult parts;
    parts.disposition = PhotosCommitDisposition::trashed();
    // Part summaries win over the disposition: this result is also marked trashed, yet the two
    // summaries are shown, joined by a middle dot and closed with a full stop.
    parts.partSummaries = {QStringLiteral("Removed 2 photos"), QStringLiteral("Moved 1 photo")};
    PhotosCommitResult relocated;
    relocated.disposition = PhotosCommitDisposition::relocated(QStringLiteral("Rejected"), QStringLiteral("rec-1"));
    PhotosCommitResult trashed;
    trashed.disposition = PhotosCommitDisposition::trashed();

    // Runs the three results against one destination, two and none; the expected words are the
    // same in each run, so these results word themselves.
    for (const CommitDestinations* destinations : {&one, &two}) {
        for (const CommitDestinations& list : {*destinations, CommitDestinations{}}) {
            EXPECT_EQ(commitSuccessDetail(parts, list, photosStore), QStringLiteral("Removed 2 photos · Moved 1 photo."));
            EXPECT_EQ(commitSuccessDetail(relocated, list, photosStore), QStringLiteral("They were moved to “Rejected”."));
            EXPECT_EQ(commitSuccessDetail(trashed, list, photosStore),
                      QStringLiteral("They are in Trash and can be restored from the file manager."));
        }
    }
    PhotosCommitResult album;
    album.disposition = PhotosCommitDisposition::album(QStringLiteral("Rejects"), QStringLiteral("A1"));
    // The first destination, by source identifier, words an album.
    EXPECT_EQ(commitSuccessDetail(album, two, photosStore), QStringLiteral("Now in Rejects"));
    // Without destinations the photo library's stored choice words it.
    photosStore.save(Kind::recoverableDelete, std::nullopt, std::nullopt);
    // The stored kind decides here, not the disposition: an album result is worded as a deletion
    // while the library's choice is to delete.
    EXPECT_EQ(commitSuccessDetail(album, {}, photosStore), QStringLiteral("They’re in Recently Deleted."));
    photosStore.save(Kind::relocate, QStringLiteral("A1"), QStringLiteral("Stored"));
    // Relocating is stored under the title “Stored”, but the result's own title “Rejects” is the
    // one shown.
    EXPECT_EQ(commitSuccessDetail(album, {}, photosStore),
              QStringLiteral("They’re in the album “Rejects” and still in your library."));
    // With neither a result nor a destination the detail is empty, although a relocate choice is
    // still stored.
    EXPECT_EQ(commitSuccessDetail(std::nullopt, {}, photosStore), QString());
}

TEST_F(CommitTexts, NoStagedPhotosFollowThePhotoLibraryChoice)
{
    struct Case {
        const char* name;
        std::optional<Kind> saved; // none: never configured
        std::optional<QString> targetID;
        const char* verb;
        const char* symbol;
        const char* status;
        bool destructive;
    };
    // The target id separates a new album from an existing one: both rows save the title “Keep
    // Out”, and the row with A9 drops the word New. Library relocation has its own symbol, unlike
    // the folder symbol of staged relocating destinations.
    const Case cases[] = {
        {"not configured", std::nullopt, std::nullopt, "Commit", "tray.and.arrow.down.fill",
         "Choose where rejected photos go", true},
        {"deleting", Kind::recoverableDelete, std::nullopt, "Remove", "trash.fill",
         "Recently Deleted — recoverable in the Photo Library", true},
        {"new album", Kind::relocate, std::nullopt, "Move", "rectangle.stack.badge.plus", "New album “Keep Out”",
         false},
        {"existing album", Kind::relocate, QStringLiteral("A9"), "Move", "rectangle.stack.badge.plus",
         "Album “Keep Out”", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A defaults store per case, hiding the fixture's member, so that no case sees the choice
        // another one saved.
        auto defaults = platform::DefaultsStore::inMemory();
        const SourceRejectDestinationStore store(photosId, *defaults);
        if (c.saved)
            store.save(*c.saved, c.targetID, QStringLiteral("Keep Out"));
        const CommitDestinations none;
        EXPECT_EQ(commitVerb(none, store), QString::fromUtf8(c.verb));
        EXPECT_EQ(commitSymbolName(none, store), QString::fromUtf8(c.symbol));
        EXPECT_EQ(destinationStatusLine(none, store), QString::fromUtf8(c.status));
        EXPECT_EQ(commitIsDestructive(none, store), c.destructive);
        EXPECT_EQ(commitConfirmTitle(0, none), QStringLiteral("Commit 0 photos?"));
        EXPECT_EQ(commitConfirmDetail(none), QString());
        EXPECT_EQ(commitSuccessTitle(2, none), QStringLiteral("Committed 2 photos"));
    }
    // A relocate kind stored without the configured mark still counts as
    // destructive: nothing was chosen.
    auto defaults = platform::DefaultsStore::inMemory();
    const SourceRejectDestinationStore store(photosId, *defaults);
    store.setKind(Kind::relocate);
    EXPECT_TRUE(commitIsDestructive({}, store));
    EXPECT_EQ(commitVerb({}, store), QStringLiteral("Commit"));
}

TEST_F(CommitTexts, SourcesOutsideTheCatalogOrWithoutACatalog)
{
    Staging staging(false, Kind::relocate, false, Kind::relocate);
    const DedupAssetList assets{folderPhoto("f1"), libraryPhoto("L1")};
    // Without a catalog no source can be looked up, so even unconfigured sources ask for no
    // choice.
    EXPECT_TRUE(rejectDestinations(assets, nullptr).empty());
    EXPECT_EQ(firstSourceNeedingRejectDestination(assets, nullptr), std::nullopt);

    const CommitSources onlyFolders{staging.folders.get()};
    const CommitDestinations destinations = rejectDestinations(assets, &onlyFolders);
    ASSERT_EQ(destinations.size(), 1u);
    EXPECT_EQ(destinations[0]->sourceId(), foldersId);
    // The full catalog would name the library first; it is not in this one, so its photo is passed
    // over and the folders are reported.
    EXPECT_EQ(firstSourceNeedingRejectDestination(assets, &onlyFolders), foldersId);
    EXPECT_TRUE(rejectDestinations({}, &staging.catalog).empty());
    EXPECT_EQ(firstSourceNeedingRejectDestination({}, &staging.catalog), std::nullopt);

    // Needs no catalog: the identifiers come from the photos themselves and are sorted, which puts
    // apple.photos before local.folders although the folder photo is first.
    EXPECT_EQ(commitOrderedSourceIds(assets), (QStringList{photosId, foldersId}));
    EXPECT_EQ(commitCountPhrase(1), QStringLiteral("1 photo"));
    EXPECT_EQ(commitCountPhrase(0), QStringLiteral("0 photos"));
    EXPECT_EQ(commitCountPhrase(12), QStringLiteral("12 photos"));
}

} // namespace
} // namespace pq::destinations
