// The setup sheet's step machine over real destinations: the folder source's
// over a folder store in a temporary folder, the photo library's over a
// library made there with albums in folders, and the scripted folder
// chooser in place of the dialog.
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "destinations/folders/folderrejectdestination.h"
#include "destinations/rejectfolderdestinationstore.h"
#include "platform/photolibrary/photolibrary.h"
#include "platform/sandbox/bookmarkservice.h"
#include "support/taskrun.h"
#include "tests/ui/destinations/fixtures/rejectdestinationsetupfixture.h"
#include "ui/common/folderchooser.h"
#include "ui/common/scriptedfolderchooser.h"
#include "ui/destinations/rejectdestinationsetupcontroller.h"

namespace pq::ui::destinations {
namespace {

using Fixture = RejectDestinationSetupFixture;
using Controller = RejectDestinationSetupController;
using Step = Controller::Step;
using Source = Fixture::Source;

// Expected alike for nested, dotted and absolute names, for a name with a NUL in it, and for links
// that lead out of the location.
const QString notAPath = QStringLiteral("Enter a folder name, not a path.");

// Every entry below the folder, links not followed: "a/", "a/b.txt",
// "link@".
QStringList tree(const QString& root)
{
    QStringList entries;
    // Hidden makes dot files show up, and System also lists links whose target is missing, such as
    // the one made in the test of links that lead out.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Relative paths keep the temporary folder's own name out of the lists, so a test can
        // write its expected entries by hand.
        const QString relative = QDir(root).relativeFilePath(it.filePath());
        // The folder store's own file is not the user's tree.
        if (relative.startsWith(QLatin1String("app")))
            continue;
        // The link is asked about first, because isDir() follows it: a link to a folder would
        // otherwise be listed as a folder. A folder gives "Pictures/Culled/", a link
        // "Pictures/Rejects@", and a file gets no suffix.
        entries.append(relative + (info.isSymLink() ? QStringLiteral("@") : info.isDir() ? QStringLiteral("/") : QString()));
    }
    // The iterator promises no order; sorted, two snapshots can be compared directly.
    entries.sort();
    return entries;
}

// Gives no bookmark for any path, so that saving a folder fails after the folder itself has been
// made.
class FailingBookmarks final : public sandbox::BookmarkService {
public:
    std::optional<QByteArray> createBookmark(const QString&) override { return std::nullopt; }
};

// Holds one sheet at a time. make() must run before the sheet, the fixture or the counters are
// used, as they go through pointers that are null until then.
class SetupSheet : public ::testing::Test {
protected:
    // Replaces the fixture and both spies, so the counts start at 0 again, and a test may call it
    // several times to begin with a fresh sheet. The chooser is not replaced: it belongs to the
    // test.
    Fixture& make(Source source, QStringList albums = {}, sandbox::BookmarkService* bookmarks = nullptr)
    {
        Fixture::Options options;
        options.source = source;
        options.albums = std::move(albums);
        // The sheet asks the test's own chooser, so an answer queued on m_chooser is the one the
        // sheet receives.
        options.chooser = &m_chooser;
        options.bookmarks = bookmarks;
        m_fixture = std::make_unique<Fixture>(std::move(options));
        m_saved = std::make_unique<QSignalSpy>(m_fixture->controller(), &Controller::saved);
        m_cancelled = std::make_unique<QSignalSpy>(m_fixture->controller(), &Controller::cancelled);
        return *m_fixture;
    }

    Fixture& fixture() { return *m_fixture; }
    Controller& sheet() { return *m_fixture->controller(); }
    int saved() const { return int(m_saved->count()); }
    int cancelled() const { return int(m_cancelled->count()); }

    // The folder step with the location chosen through the chooser.
    void openFolderStep(const QString& location)
    {
        // Fills in the name as well, so after this helper the step has both a name and a location
        // unless the test changes one of them.
        sheet().prepareOnAppear();
        sheet().beginRelocate();
        // Queued before the pick, since the scripted chooser has to have its answer when it is
        // asked.
        m_chooser.enqueue(location);
        test::run(sheet().folderStep()->pickParentFolder());
        ASSERT_EQ(sheet().folderStep()->parentFolderPath(), location);
    }

    // The chooser and the bookmarks are declared before the fixture and so are destroyed after it;
    // the fixture holds only their addresses.
    ScriptedFolderChooser m_chooser{nullptr};
    FailingBookmarks m_failingBookmarks;
    std::unique_ptr<Fixture> m_fixture;
    std::unique_ptr<QSignalSpy> m_saved;
    std::unique_ptr<QSignalSpy> m_cancelled;
};

// --- The steps -------------------------------------------------------------

TEST_F(SetupSheet, NotNowOnTheFirstStepCancelsAndStays)
{
    make(Source::Folders);
    sheet().prepareOnAppear();
    EXPECT_EQ(sheet().toolbarLabel(), QStringLiteral("Not Now"));
    // The first step has none before it, so going back emits cancelled and leaves both the step
    // and the stored choice alone.
    sheet().goBack();
    EXPECT_EQ(cancelled(), 1);
    EXPECT_EQ(saved(), 0);
    EXPECT_EQ(sheet().step(), Step::ChooseDestination);
    EXPECT_FALSE(fixture().isConfigured());
}

TEST_F(SetupSheet, TheDeleteCardSavesARecoverableDeleteAtOnce)
{
    for (Source source : {Source::Folders, Source::PhotoLibrary}) {
        // Each source gets a sheet of its own with fresh counters, which is why saved() is 1 in
        // both passes.
        make(source);
        sheet().prepareOnAppear();
        sheet().chooseRecoverableDelete();
        EXPECT_EQ(saved(), 1);
        EXPECT_EQ(sheet().step(), Step::ChooseDestination) << "no second step";
        EXPECT_TRUE(fixture().isConfigured());
        EXPECT_EQ(fixture().savedKind(), QStringLiteral("recoverableDelete"));
    }
}

TEST_F(SetupSheet, TitlesAndTheToolbarFollowTheStepAndTheSource)
{
    // One album is needed here: with none, showExistingAlbums() stays on the relocate step and the
    // album list's title cannot be checked.
    make(Source::PhotoLibrary, {QStringLiteral("Birds")});
    sheet().prepareOnAppear();
    EXPECT_EQ(sheet().navigationTitle(), QStringLiteral("Rejected Photos"));
    EXPECT_EQ(sheet().relocateCardSymbol(), QStringLiteral("rectangle.stack.badge.plus"));
    EXPECT_EQ(sheet().relocatePicker(), Controller::Picker::PhotosAlbum);
    sheet().beginRelocate();
    EXPECT_EQ(sheet().navigationTitle(), QStringLiteral("Album"));
    EXPECT_EQ(sheet().toolbarLabel(), QStringLiteral("Back"));
    sheet().showExistingAlbums();
    EXPECT_EQ(sheet().step(), Step::PickExistingAlbum);
    EXPECT_EQ(sheet().navigationTitle(), QStringLiteral("Choose Album"));
    EXPECT_EQ(sheet().toolbarLabel(), QStringLiteral("Back"));

    make(Source::Folders);
    // Read without prepareOnAppear(): the cards' symbol and titles follow from the source and not
    // from what the sheet loads.
    EXPECT_EQ(sheet().relocateCardSymbol(), QStringLiteral("folder.badge.plus"));
    EXPECT_EQ(sheet().relocatePicker(), Controller::Picker::LocalFolder);
    EXPECT_EQ(sheet().recoverableDeleteCardTitle(), QStringLiteral("Move to Trash"));
    EXPECT_EQ(sheet().relocateCardTitle(), QStringLiteral("Move to Folder"));
    sheet().beginRelocate();
    EXPECT_EQ(sheet().navigationTitle(), QStringLiteral("Folder"));
}

TEST_F(SetupSheet, BackClearsTheMessageAndKeepsTheTypedName)
{
    make(Source::PhotoLibrary, {QStringLiteral("Birds")});
    sheet().prepareOnAppear();
    sheet().beginRelocate();
    // Blanks and a line break trim to nothing, so this counts as no name at all.
    sheet().setNewRelocateTitle(QStringLiteral(" \n "));
    sheet().albumStep()->createNamedAlbum();
    EXPECT_EQ(sheet().validationMessage(), QStringLiteral("Enter a name for the new album."));
    sheet().setNewRelocateTitle(QStringLiteral("Keep me"));

    sheet().showExistingAlbums();
    // No album is marked yet, which gives the list step a message of its own for goBack() to
    // clear.
    sheet().albumStep()->useSelectedAlbum();
    EXPECT_EQ(sheet().validationMessage(), QStringLiteral("Select an album."));
    sheet().goBack();
    EXPECT_EQ(sheet().step(), Step::ConfigureRelocate);
    EXPECT_TRUE(sheet().validationMessage().isEmpty());
    EXPECT_EQ(sheet().newRelocateTitle(), QStringLiteral("Keep me"));

    // With a proper name this call saves, but the sheet does not change its step by itself;
    // goBack() below still starts from the relocate step.
    sheet().albumStep()->createNamedAlbum();
    // Without a name the call sets a message again, so that leaving this step has one to clear
    // too.
    sheet().setNewRelocateTitle(QString());
    sheet().albumStep()->createNamedAlbum();
    EXPECT_FALSE(sheet().validationMessage().isEmpty());
    sheet().setNewRelocateTitle(QStringLiteral("Keep me"));
    sheet().goBack();
    EXPECT_EQ(sheet().step(), Step::ChooseDestination);
    EXPECT_TRUE(sheet().validationMessage().isEmpty());
    sheet().beginRelocate();
    EXPECT_EQ(sheet().newRelocateTitle(), QStringLiteral("Keep me"));
    // Both calls of goBack() had an earlier step to return to; only leaving the first step counts
    // as cancelling.
    EXPECT_EQ(cancelled(), 0);
}

TEST_F(SetupSheet, ChooseExistingAlbumWithoutAlbumsDoesNothing)
{
    make(Source::PhotoLibrary);
    sheet().prepareOnAppear();
    sheet().beginRelocate();
    EXPECT_FALSE(sheet().albumStep()->existingAlbumsEnabled());
    EXPECT_EQ(sheet().albumStep()->albumCountText(), QStringLiteral("No user albums yet — create one above."));
    // Called although the button is disabled: the method checks for albums itself and does not
    // rely on the view to hold the call back.
    sheet().showExistingAlbums();
    EXPECT_EQ(sheet().step(), Step::ConfigureRelocate);
    EXPECT_TRUE(sheet().validationMessage().isEmpty());
}

TEST_F(SetupSheet, ANewAlbumIsSavedByItsTrimmedNameOnly)
{
    make(Source::PhotoLibrary);
    sheet().prepareOnAppear();
    sheet().beginRelocate();
    // The default name filled in by prepareOnAppear() is enough; nothing has been typed yet.
    EXPECT_TRUE(sheet().canUseNamedTarget());
    // The blanks and the line break around the name go and the one inside stays, so "Culled 2024"
    // is stored.
    sheet().setNewRelocateTitle(QStringLiteral("  Culled 2024\n"));
    sheet().albumStep()->createNamedAlbum();
    EXPECT_EQ(saved(), 1);
    EXPECT_EQ(fixture().savedKind(), QStringLiteral("relocate"));
    EXPECT_EQ(fixture().savedTargetTitle(), QStringLiteral("Culled 2024"));
    EXPECT_TRUE(fixture().savedTargetID().isEmpty()) << "the album is found or made when committing";
    EXPECT_TRUE(fixture().library()->fetchTopLevelUserCollections().empty()) << "the sheet makes no album";
}

TEST_F(SetupSheet, AnExistingAlbumIsSavedWithItsIdAndTitle)
{
    // Two albums are called "Rome", so the title cannot tell them apart; the test looks their ids
    // up by the whole label, folders included.
    make(Source::PhotoLibrary, {QStringLiteral("Trips / Italy / Rome"), QStringLiteral("Birds"), QStringLiteral("Work / Rome")});
    sheet().prepareOnAppear();
    sheet().beginRelocate();
    EXPECT_EQ(sheet().albumStep()->albumCountText(), QStringLiteral("3 albums available"));
    sheet().showExistingAlbums();
    EXPECT_FALSE(sheet().albumStep()->hasSelectedAlbum());

    const QString rome = fixture().albumId(QStringLiteral("Trips / Italy / Rome"));
    sheet().albumStep()->selectAlbum(fixture().albumId(QStringLiteral("Work / Rome")));
    // A second choice replaces the first, and it is the last one that gets saved.
    sheet().albumStep()->selectAlbum(rome);
    EXPECT_EQ(sheet().albumStep()->selectedAlbumID(), rome);
    sheet().albumStep()->useSelectedAlbum();
    EXPECT_EQ(saved(), 1);
    EXPECT_EQ(fixture().savedKind(), QStringLiteral("relocate"));
    EXPECT_EQ(fixture().savedTargetID(), rome);
    // The stored title is the album's own name without its folders; the id says which "Rome" is
    // meant.
    EXPECT_EQ(fixture().savedTargetTitle(), QStringLiteral("Rome"));
}

TEST_F(SetupSheet, UseSelectedAlbumRefusesWhatIsNotAnAlbumOfTheList)
{
    make(Source::PhotoLibrary, {QStringLiteral("Birds")});
    sheet().prepareOnAppear();
    sheet().beginRelocate();
    sheet().showExistingAlbums();
    for (const QString& id : {QString(), QStringLiteral("gone-album-id")}) {
        sheet().albumStep()->selectAlbum(id);
        // hasSelectedAlbum() tells only that some id was set. Whether the list has an album with
        // that id is checked when the album is to be used, so the two can disagree.
        EXPECT_TRUE(sheet().albumStep()->hasSelectedAlbum());
        sheet().albumStep()->useSelectedAlbum();
        EXPECT_EQ(sheet().validationMessage(), QStringLiteral("Select an album.")) << id.toStdString();
    }
    EXPECT_EQ(saved(), 0);
    EXPECT_FALSE(fixture().isConfigured());
}

// --- Showing the sheet -----------------------------------------------------

TEST_F(SetupSheet, TheNameIsPrefilledWithTheStoredTitleOrTheDefault)
{
    for (Source source : {Source::Folders, Source::PhotoLibrary}) {
        make(source);
        sheet().prepareOnAppear();
        EXPECT_EQ(sheet().newRelocateTitle(), QStringLiteral("Pelloquint-Duplicates"));
        EXPECT_EQ(sheet().defaultRelocateTitle(), QStringLiteral("Pelloquint-Duplicates"));

        // A new sheet is needed, as prepareOnAppear() leaves a name alone that is already filled
        // in.
        make(source);
        // Stored before the sheet appears, because prepareOnAppear() is the step that reads the
        // stored title.
        fixture().storeTarget(QString(), QStringLiteral("Culled"));
        sheet().prepareOnAppear();
        EXPECT_EQ(sheet().newRelocateTitle(), QStringLiteral("Culled"));

        // A name already typed stays when the sheet comes on screen again.
        sheet().setNewRelocateTitle(QStringLiteral("Typed"));
        sheet().prepareOnAppear();
        EXPECT_EQ(sheet().newRelocateTitle(), QStringLiteral("Typed"));
    }
}

TEST_F(SetupSheet, AStoredAlbumIsMarkedAndADeletedOneIsNot)
{
    make(Source::PhotoLibrary, {QStringLiteral("Birds"), QStringLiteral("Trips / Rejects")});
    const QString rejects = fixture().albumId(QStringLiteral("Trips / Rejects"));
    ASSERT_FALSE(rejects.isEmpty());
    fixture().storeTarget(rejects, QStringLiteral("Rejects"));
    sheet().prepareOnAppear();
    EXPECT_EQ(sheet().albumStep()->selectedAlbumID(), rejects);
    EXPECT_TRUE(sheet().albumStep()->hasSelectedAlbum());
    const auto* albums = sheet().albumStep()->albums();
    ASSERT_EQ(albums->rowCount(), 2);
    EXPECT_EQ(albums->index(1).data(RejectAlbumListModel::LabelRole).toString(), QStringLiteral("Trips / Rejects"));
    EXPECT_TRUE(albums->index(1).data(RejectAlbumListModel::SelectedRole).toBool());
    EXPECT_FALSE(albums->index(0).data(RejectAlbumListModel::SelectedRole).toBool());

    make(Source::PhotoLibrary, {QStringLiteral("Birds")});
    fixture().storeTarget(QStringLiteral("album-deleted-since"), QStringLiteral("Old Rejects"));
    sheet().prepareOnAppear();
    // The stored id matches no album in the library, so the mark is dropped, while the stored
    // title is still offered as the name.
    EXPECT_FALSE(sheet().albumStep()->hasSelectedAlbum());
    EXPECT_EQ(sheet().newRelocateTitle(), QStringLiteral("Old Rejects"));
}

TEST_F(SetupSheet, TheFolderSourceLoadsNoAlbums)
{
    make(Source::Folders);
    int loads = 0;
    // Built beside the fixture's own controller in order to pass a loader that counts its calls.
    // The loader would return one album, so an empty list means it was not asked and not that it
    // found nothing.
    Controller sheetOfFolders(*fixture().destination(), m_chooser, [&loads] {
        ++loads;
        return std::vector<Controller::Entry>{{QStringLiteral("a"), QStringLiteral("A"), QString()}};
    });
    sheetOfFolders.prepareOnAppear();
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(sheetOfFolders.albumStep()->albumCount(), 0);
    sheetOfFolders.beginRelocate();
    sheetOfFolders.showExistingAlbums();
    EXPECT_EQ(sheetOfFolders.step(), Step::ConfigureRelocate) << "the album list is the library's only";
}

TEST_F(SetupSheet, AReopenedSheetStartsEmpty)
{
    make(Source::PhotoLibrary, {QStringLiteral("Birds"), QStringLiteral("Zoo")});
    sheet().prepareOnAppear();
    sheet().beginRelocate();
    sheet().setNewRelocateTitle(QStringLiteral("Typed"));
    sheet().showExistingAlbums();
    sheet().albumStep()->selectAlbum(fixture().albumId(QStringLiteral("Zoo")));
    // Saves the album, which gives the reopened sheet something to be filled from.
    sheet().albumStep()->useSelectedAlbum();
    ASSERT_EQ(saved(), 1);

    // Empties the sheet but not the destination: the stored choice must survive for the next
    // prepareOnAppear().
    sheet().reset();
    EXPECT_EQ(sheet().step(), Step::ChooseDestination);
    EXPECT_TRUE(sheet().newRelocateTitle().isEmpty());
    EXPECT_FALSE(sheet().albumStep()->hasSelectedAlbum());
    EXPECT_EQ(sheet().albumStep()->albumCount(), 0);
    EXPECT_TRUE(sheet().validationMessage().isEmpty());
    EXPECT_TRUE(sheet().folderStep()->parentFolderPath().isEmpty());

    // Shown again: filled afresh from what was saved.
    sheet().prepareOnAppear();
    // The saved album's title, not the "Typed" name, which reset() threw away.
    EXPECT_EQ(sheet().newRelocateTitle(), QStringLiteral("Zoo"));
    EXPECT_EQ(sheet().albumStep()->selectedAlbumID(), fixture().albumId(QStringLiteral("Zoo")));

    make(Source::Folders);
    openFolderStep(fixture().makeFolder(QStringLiteral("Pictures")));
    // A blank name makes createNamedFolder() leave a message and save nothing, so reset() has both
    // a message and a location to clear.
    sheet().setNewRelocateTitle(QStringLiteral("   "));
    sheet().folderStep()->createNamedFolder();
    ASSERT_FALSE(sheet().validationMessage().isEmpty());
    sheet().reset();
    EXPECT_TRUE(sheet().folderStep()->parentFolderPath().isEmpty());
    EXPECT_TRUE(sheet().validationMessage().isEmpty());
    EXPECT_EQ(sheet().folderStep()->locationButtonText(), QStringLiteral("Choose Location…"));
}

// --- Folders -----------------------------------------------------------------

TEST_F(SetupSheet, UseThisFolderMakesTheFolderInTheLocation)
{
    make(Source::Folders);
    const QString pictures = fixture().makeFolder(QStringLiteral("Pictures"));
    openFolderStep(pictures);
    EXPECT_EQ(m_chooser.titles(), QStringList{QStringLiteral("Choose where to create the reject folder.")});
    EXPECT_EQ(m_chooser.acceptLabels(), QStringList{QStringLiteral("Choose")});
    EXPECT_EQ(sheet().folderStep()->locationButtonText(), pictures);
    // Taken after the location was chosen, so any difference below comes from createNamedFolder().
    const QStringList before = tree(fixture().root());

    // The blanks are trimmed before the name is used, both for the folder on disk and for the
    // stored title.
    sheet().setNewRelocateTitle(QStringLiteral("  Culled "));
    EXPECT_TRUE(sheet().folderStep()->canUseThisFolder());
    sheet().folderStep()->createNamedFolder();

    EXPECT_EQ(saved(), 1);
    EXPECT_TRUE(sheet().validationMessage().isEmpty());
    QStringList expected = before;
    expected.append(QStringLiteral("Pictures/Culled/"));
    // tree() returns its entries sorted, so the expected list has to be sorted after the new entry
    // is added.
    expected.sort();
    EXPECT_EQ(tree(fixture().root()), expected) << "exactly one folder, in the location";
    EXPECT_TRUE(fixture().isConfigured());
    EXPECT_EQ(fixture().savedKind(), QStringLiteral("relocate"));
    EXPECT_EQ(fixture().savedTargetTitle(), QStringLiteral("Culled"));
    EXPECT_FALSE(fixture().savedTargetID().isEmpty());
}

TEST_F(SetupSheet, UseThisFolderReusesAFolderThatIsThere)
{
    make(Source::Folders);
    const QString pictures = fixture().makeFolder(QStringLiteral("Pictures"));
    // Puts a file into "Rejects", so the folder exists with content before the sheet is asked to
    // make it.
    const QString kept = fixture().makeFile(QStringLiteral("Pictures/Rejects/kept.jpg"));
    openFolderStep(pictures);
    sheet().setNewRelocateTitle(QStringLiteral("Rejects"));
    sheet().folderStep()->createNamedFolder();
    EXPECT_EQ(saved(), 1);
    EXPECT_TRUE(QFile::exists(kept));
    // Opened on the folder where the fixture keeps its store, to read back the record itself and
    // not what the controller reports.
    pq::destinations::RejectFolderDestinationStore store(QDir(fixture().root()).filePath(QStringLiteral("app")));
    const auto record = store.record(QStringLiteral("local.folders"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->lastResolvedPath, QDir(pictures).filePath(QStringLiteral("Rejects")));
    // The target is saved under the record's id; the path is kept in the record only.
    EXPECT_EQ(fixture().savedTargetID(), record->id);
}

TEST_F(SetupSheet, TheLocationButtonWaitsForBothNameAndLocation)
{
    make(Source::Folders);
    sheet().prepareOnAppear();
    sheet().beginRelocate();
    EXPECT_EQ(sheet().folderStep()->locationButtonText(), QStringLiteral("Choose Location…"));
    // The default name is already filled in, so the location is what is missing.
    EXPECT_FALSE(sheet().folderStep()->canUseThisFolder()) << "no location yet";
    // Starts after the first check and has to see at least two changes: on when the location is
    // chosen, off when the name turns blank.
    QSignalSpy enabled(sheet().folderStep(), &RejectFolderStep::canUseThisFolderChanged);
    // Runs prepareOnAppear() and beginRelocate() a second time on the same sheet, which keeps it
    // on the folder step.
    openFolderStep(fixture().makeFolder(QStringLiteral("Pictures")));
    EXPECT_TRUE(sheet().folderStep()->canUseThisFolder());
    sheet().setNewRelocateTitle(QStringLiteral(" "));
    EXPECT_FALSE(sheet().folderStep()->canUseThisFolder()) << "no name";
    EXPECT_FALSE(sheet().canUseNamedTarget());
    EXPECT_GE(enabled.count(), 2);
}

TEST_F(SetupSheet, EachFailureShowsItsMessageOnTheSameStep)
{
    // Root may write to a folder whatever its mode says, so the permission case below could not
    // fail for it.
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        QString typed;
        bool chooseLocation;
        // Runs after the location was chosen, so that the trouble arises between the choice and
        // the making of the folder. It is empty for cases that need none, and calling an empty
        // std::function throws, hence the check before the call.
        std::function<void(Fixture&)> prepare;
        QString message;
    };
    // Longer than the 255 that common file systems allow for one name.
    const QString longName(300, u'x');
    const std::vector<Case> cases{
        {"no name", QStringLiteral(" \t "), true, {}, QStringLiteral("Enter a name for the new folder.")},
        {"no location", QStringLiteral("Rejects"), false, {}, QStringLiteral("Choose a location for the new folder.")},
        {"a file of that name", QStringLiteral("Rejects"), true,
         [](Fixture& f) { f.makeFile(QStringLiteral("Pictures/Rejects")); },
         QStringLiteral("The folder “Rejects” couldn’t be created in “Pictures” because a file with the same name already exists.")},
        {"a name too long", longName, true, {},
         QStringLiteral("The folder “%1” couldn’t be created in “Pictures” because the name is too long.").arg(longName)},
        {"the location gone", QStringLiteral("Rejects"), true,
         [](Fixture& f) { QDir(QDir(f.root()).filePath(QStringLiteral("Pictures"))).removeRecursively(); },
         QStringLiteral("The folder “Rejects” couldn’t be created in “Pictures” because that location no longer exists. Choose it again.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(Source::Folders);
        const QString pictures = fixture().makeFolder(QStringLiteral("Pictures"));
        // Done here for the case without a location; openFolderStep() repeats both calls for the
        // others.
        sheet().prepareOnAppear();
        sheet().beginRelocate();
        if (c.chooseLocation)
            openFolderStep(pictures);
        if (c.prepare)
            c.prepare(fixture());
        // Taken after the case's own changes, so they are in both lists. When the location is
        // gone, "Pictures/" is missing from both, which shows that it was not made again.
        const QStringList before = tree(fixture().root());
        sheet().setNewRelocateTitle(c.typed);
        sheet().folderStep()->createNamedFolder();
        EXPECT_EQ(sheet().validationMessage(), c.message);
        EXPECT_EQ(sheet().step(), Step::ConfigureRelocate);
        EXPECT_EQ(saved(), 0);
        EXPECT_FALSE(fixture().isConfigured());
        EXPECT_EQ(tree(fixture().root()), before) << "nothing made, not even the location";
    }
    // Permissions do not stop root, so only another user sees this one.
    if (!root) {
        make(Source::Folders);
        const QString pictures = fixture().makeFolder(QStringLiteral("Pictures"));
        openFolderStep(pictures);
        // The location can still be read and entered, but nothing can be made in it.
        QFile::setPermissions(pictures, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // No name was typed, so the message must carry the default one.
        sheet().folderStep()->createNamedFolder();
        // The message was set during the call, so the permissions can be put back before it is
        // checked.
        QFile::setPermissions(pictures, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(sheet().validationMessage(), QStringLiteral("The folder “Pelloquint-Duplicates” couldn’t be created in "
                                                              "“Pictures” because you don’t have permission to change that folder."));
    }
}

TEST_F(SetupSheet, AFolderTheDestinationRefusesShowsItsErrorAndStays)
{
    make(Source::Folders, {}, &m_failingBookmarks);
    const QString pictures = fixture().makeFolder(QStringLiteral("Pictures"));
    openFolderStep(pictures);
    sheet().setNewRelocateTitle(QStringLiteral("Rejects"));
    // Works in two stages: the folder is made on disk first and then handed to the destination,
    // which needs a bookmark for it. The second stage fails here and the first is not undone.
    sheet().folderStep()->createNamedFolder();
    EXPECT_EQ(sheet().validationMessage(), QStringLiteral("Could not remember access to that folder."));
    EXPECT_EQ(saved(), 0);
    EXPECT_FALSE(fixture().isConfigured());
    EXPECT_TRUE(QFileInfo(QDir(pictures).filePath(QStringLiteral("Rejects"))).isDir()) << "the folder made stays";
    EXPECT_EQ(sheet().step(), Step::ConfigureRelocate);
}

TEST_F(SetupSheet, ChooseExistingFolderUsesTheChosenFolderByItsName)
{
    make(Source::Folders);
    const QString chosen = fixture().makeFolder(QStringLiteral("Pictures/Old Rejects"));
    sheet().prepareOnAppear();
    sheet().beginRelocate();
    // The slash at the end must not leave the title empty: the last part of the path is still "Old
    // Rejects".
    m_chooser.enqueue(chosen + QStringLiteral("/"));
    // An existing folder is saved as soon as it is picked, with no further call as for a new one.
    test::run(sheet().folderStep()->pickExistingFolder());
    EXPECT_EQ(m_chooser.titles(), QStringList{QStringLiteral("Choose the folder rejected photos should move to.")});
    EXPECT_EQ(m_chooser.acceptLabels(), QStringList{QStringLiteral("Choose")});
    EXPECT_EQ(saved(), 1);
    EXPECT_EQ(fixture().savedKind(), QStringLiteral("relocate"));
    EXPECT_EQ(fixture().savedTargetTitle(), QStringLiteral("Old Rejects"));

    // A file offered as the folder is refused by the destination.
    make(Source::Folders);
    sheet().prepareOnAppear();
    sheet().beginRelocate();
    // The chooser passes the file on like any answer, so the refusal and its message come when the
    // choice is to be saved.
    m_chooser.enqueue(fixture().makeFile(QStringLiteral("photo.jpg")));
    test::run(sheet().folderStep()->pickExistingFolder());
    EXPECT_EQ(sheet().validationMessage(), QStringLiteral("Choose a folder, not a file."));
    EXPECT_EQ(saved(), 0);
    EXPECT_FALSE(fixture().isConfigured());
}

TEST_F(SetupSheet, ACancelledChooserChangesNothing)
{
    make(Source::Folders);
    const QString pictures = fixture().makeFolder(QStringLiteral("Pictures"));
    openFolderStep(pictures);
    // An answer without a value stands for a dialog that was cancelled.
    m_chooser.enqueue(std::nullopt);
    test::run(sheet().folderStep()->pickParentFolder());
    // The location chosen earlier survives the cancelled second pick.
    EXPECT_EQ(sheet().folderStep()->parentFolderPath(), pictures);
    EXPECT_TRUE(sheet().validationMessage().isEmpty());

    m_chooser.enqueue(std::nullopt);
    test::run(sheet().folderStep()->pickExistingFolder());
    EXPECT_EQ(saved(), 0);
    EXPECT_FALSE(fixture().isConfigured());
    EXPECT_TRUE(sheet().validationMessage().isEmpty());
    EXPECT_EQ(sheet().step(), Step::ConfigureRelocate);
}

TEST_F(SetupSheet, AnAnswerAfterTheSheetClosedIsDropped)
{
    make(Source::Folders);
    // Not the scripted chooser: this one leaves a request open until answer() is called, so the
    // sheet can be closed in between.
    FolderChooser dialog(nullptr);
    // Stands for no request yet; the checks below expect a real request to have another id.
    int request = 0;
    QObject::connect(&dialog, &FolderChooser::requested, &dialog, [&](int id) { request = id; });
    const QString pictures = fixture().makeFolder(QStringLiteral("Pictures"));

    // Takes the dialog above in place of the fixture's chooser. The folder source loads no albums,
    // so an empty loader will do.
    auto sheetWithDialog = std::make_unique<Controller>(*fixture().destination(), dialog, Controller::AlbumLoader{});
    sheetWithDialog->beginRelocate();
    // The question is put during this call, before run(): the request's id is checked on the next
    // line. The task then waits for the answer.
    auto pending = sheetWithDialog->folderStep()->pickParentFolder();
    ASSERT_NE(request, 0);
    // The sheet closes while its question is still open. The late answer must not put a location
    // into the emptied sheet.
    sheetWithDialog->reset();
    dialog.answer(request, QUrl::fromLocalFile(pictures));
    test::run(std::move(pending));
    EXPECT_TRUE(sheetWithDialog->folderStep()->parentFolderPath().isEmpty());

    // Closed for good: the answer reaches nothing.
    const int first = request;
    auto existing = sheetWithDialog->folderStep()->pickExistingFolder();
    // The second question has an id of its own, so an answer to it cannot be taken for one to the
    // first.
    ASSERT_NE(request, first);
    // This is the pointer's reset(), which destroys the controller, unlike the controller's own
    // reset() above. The task outlives its sheet and has to end without using it.
    sheetWithDialog.reset();
    dialog.answer(request, QUrl::fromLocalFile(pictures));
    test::run(std::move(existing));
    EXPECT_FALSE(fixture().isConfigured());
}

// --- Names that are paths --------------------------------------------------------

TEST_F(SetupSheet, ANameThatIsAPathIsRefusedAndNothingChangesOutsideTheLocation)
{
    struct Case {
        const char* label;
        QString typed;
    };
    // "x/../../y" starts like a plain name but ends beside the location. In the last case a system
    // call that takes a C string would stop at the NUL and see just "a".
    const std::vector<Case> cases{
        {"nested", QStringLiteral("a/b")},
        {"parent", QStringLiteral("..")},
        {"self", QStringLiteral(".")},
        {"climbing", QStringLiteral("x/../../y")},
        {"sibling", QStringLiteral("../Outside")},
        {"absolute", QStringLiteral("/tmp/elsewhere")},
        {"nul", QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        make(Source::Folders);
        // Gives "../Outside" a folder that really exists. A folder that is there is otherwise
        // reused, so this name must be refused for where it leads and not because nothing is
        // found.
        fixture().makeFile(QStringLiteral("Outside/keep.txt"));
        openFolderStep(fixture().makeFolder(QStringLiteral("Pictures")));
        const QStringList before = tree(fixture().root());
        sheet().setNewRelocateTitle(c.typed);
        sheet().folderStep()->createNamedFolder();
        EXPECT_EQ(sheet().validationMessage(), notAPath);
        EXPECT_EQ(saved(), 0);
        EXPECT_FALSE(fixture().isConfigured());
        // The refusal comes before anything is made: not even the first part of "a/b" may appear
        // in the location.
        EXPECT_EQ(tree(fixture().root()), before);
    }
}

TEST_F(SetupSheet, ALinkNamedLikeTheFolderThatLeadsOutIsRefused)
{
    struct Case {
        const char* label;
        // Where the link "Rejects" in the location points, below the root.
        QString target;
    };
    // The link may lead to a folder, to nothing or to a file; what it leads to makes no difference
    // once it is outside the location.
    for (const Case& c : {Case{"to a folder outside", QStringLiteral("Outside")},
                          Case{"to nothing outside", QStringLiteral("Outside/New")},
                          Case{"to a file outside", QStringLiteral("Outside/keep.txt")}}) {
        SCOPED_TRACE(c.label);
        make(Source::Folders);
        fixture().makeFile(QStringLiteral("Outside/keep.txt"));
        const QString pictures = fixture().makeFolder(QStringLiteral("Pictures"));
        // The first path is what the link points to and the second is the link itself, which lies
        // in the location under the very name that is typed below.
        ASSERT_TRUE(QFile::link(QDir(fixture().root()).filePath(c.target), QDir(pictures).filePath(QStringLiteral("Rejects"))));
        openFolderStep(pictures);
        const QStringList before = tree(fixture().root());
        sheet().setNewRelocateTitle(QStringLiteral("Rejects"));
        sheet().folderStep()->createNamedFolder();
        // Also for the link to a file, which gets this message and not the one about a file of the
        // same name.
        EXPECT_EQ(sheet().validationMessage(), notAPath);
        EXPECT_EQ(saved(), 0);
        EXPECT_FALSE(fixture().isConfigured());
        // tree() lists the link as "Pictures/Rejects@", so a link replaced by a real folder would
        // show up here, as would a new folder in "Outside".
        EXPECT_EQ(tree(fixture().root()), before);
    }
}

TEST_F(SetupSheet, LinksThatStayInTheLocationAreFollowed)
{
    // The location chosen through a link, and a name that is a link to a
    // folder beside it: both end up in the real location.
    make(Source::Folders);
    const QString pictures = fixture().makeFolder(QStringLiteral("Pictures"));
    const QString viaLink = QDir(fixture().root()).filePath(QStringLiteral("PicturesLink"));
    ASSERT_TRUE(QFile::link(pictures, viaLink));
    // The helper also checks that the step shows the path as it was chosen, through the link and
    // not resolved.
    openFolderStep(viaLink);
    sheet().setNewRelocateTitle(QStringLiteral("Culled"));
    sheet().folderStep()->createNamedFolder();
    EXPECT_EQ(saved(), 1);
    // Looked up through the real folder: what was made by way of the link has to be found there.
    EXPECT_TRUE(QFileInfo(QDir(pictures).filePath(QStringLiteral("Culled"))).isDir());

    make(Source::Folders);
    const QString real = fixture().makeFolder(QStringLiteral("Pictures/Real"));
    // Both the link and the folder it points to lie in the location, so following it does not lead
    // out.
    ASSERT_TRUE(QFile::link(real, fixture().root() + QStringLiteral("/Pictures/Alias")));
    openFolderStep(fixture().makeFolder(QStringLiteral("Pictures")));
    sheet().setNewRelocateTitle(QStringLiteral("Alias"));
    sheet().folderStep()->createNamedFolder();
    EXPECT_EQ(saved(), 1);
    pq::destinations::RejectFolderDestinationStore store(QDir(fixture().root()).filePath(QStringLiteral("app")));
    ASSERT_TRUE(store.record(QStringLiteral("local.folders")));
    // The record keeps the folder behind the link, "Pictures/Real", while the title stays the name
    // that was typed, "Alias".
    EXPECT_EQ(store.record(QStringLiteral("local.folders"))->lastResolvedPath, real);
    EXPECT_EQ(fixture().savedTargetTitle(), QStringLiteral("Alias"));
}

} // namespace
} // namespace pq::ui::destinations
