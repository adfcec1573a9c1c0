/*
 * Drives a library scope through source refreshes, album loads and a start, and checks the scope,
 * selected node, root axis, error message and change signals it ends with. Tests set photo access
 * and stored folder roots through the fixture, then run one of the asynchronous calls to the end
 * before looking at the model. A load reads the outlines, repairs a scope that can no longer be
 * shown and makes the default selection once. Loops that build a model per case drop it and call
 * TearDown by hand before the next one.
 */
#include "session/scope/libraryscope.h"

#include <QSignalSpy>

#include "destinations/photos/photosrejectdestination.h"
#include "sources/photos/albumoutlinelookup.h"
#include "support/scriptedsource.h"
#include "session/scope/support/scopefixture.h"

namespace pq::session {
namespace {

using photolibrary::AuthorizationStatus;
using sources::AlbumOutlineNode;
using sources::PhotoLibraryScope;
using kit::BrowserRegroupAxis;
using pq::test::run;

class LibraryScopeTest : public scopetest::ScopeFixture {};

// The node stands for a folder root itself, so its id and its folderRootId are the same string.
AlbumOutlineNode folderNode(const QString& id)
{
    AlbumOutlineNode node;
    node.id = id;
    node.kind = AlbumOutlineNode::Kind::localFolder;
    node.folderRootId = id;
    return node;
}

TEST_F(LibraryScopeTest, ConstructionLoadsNothing)
{
    // Access is granted so that the empty outlines can only be due to construction not loading,
    // and not to a refusal.
    setPhotoAccess(AuthorizationStatus::authorized);
    auto model = makeModel();
    EXPECT_TRUE(model->albumOutline().empty());
    EXPECT_TRUE(model->folderOutline().empty());
    EXPECT_EQ(model->selectedScope(), PhotoLibraryScope::recents());
    EXPECT_EQ(model->selectedNodeID(), std::nullopt);
    EXPECT_EQ(model->regrouping().rootRegroupAxis(), BrowserRegroupAxis::kitDefault);
    EXPECT_EQ(model->pelloquintSession()->cacheSourceId(), QStringLiteral("apple.photos"));
    // The session and the scope must share one catalog object, not hold two equal ones.
    EXPECT_EQ(model->pelloquintSession()->photoSourceCatalog(), model->catalog());
    EXPECT_EQ(model->scopeTitle(), QStringLiteral("Recents"));
}

TEST_F(LibraryScopeTest, NoAccessAndNoRootsLoadsNothing)
{
    setPhotoAccess(AuthorizationStatus::denied);
    auto model = makeModel();
    // A remembered axis would be restored if the refresh went on.
    m_settings.groupBy().rememberAxis(BrowserRegroupAxis::year, PhotoLibraryScope::recents().id().toStdString());
    // Attached before the refresh so that both changes are seen: loading goes on, then off again,
    // which makes the count of two below.
    QSignalSpy loading(model.get(), &LibraryScope::isLoadingAlbumsChanged);
    run(model->refreshSources());
    EXPECT_TRUE(model->albumOutline().empty());
    EXPECT_TRUE(model->folderOutline().empty());
    EXPECT_FALSE(model->hasAnySource());
    EXPECT_EQ(model->selectedNodeID(), std::nullopt);
    // The remembered year axis must not show up here: without a usable source the refresh ends
    // before restoring it.
    EXPECT_EQ(model->regrouping().rootRegroupAxis(), BrowserRegroupAxis::kitDefault);
    EXPECT_EQ(loading.count(), 2);
    EXPECT_FALSE(model->isLoadingAlbums());
}

TEST_F(LibraryScopeTest, RefreshWithAUsableSourceRestoresTheScopeAxis)
{
    setPhotoAccess(AuthorizationStatus::authorized);
    auto model = makeModel();
    // Remembered after the model was built, so the month can only reach the root axis through the
    // refresh.
    m_settings.groupBy().rememberAxis(BrowserRegroupAxis::month, PhotoLibraryScope::recents().id().toStdString());
    run(model->refreshSources());
    EXPECT_TRUE(model->hasAnySource());
    EXPECT_EQ(model->regrouping().rootRegroupAxis(), BrowserRegroupAxis::month);
}

TEST_F(LibraryScopeTest, AStoredFolderRootCountsBeforeItsOutlineLoads)
{
    setPhotoAccess(AuthorizationStatus::denied);
    auto model = makeModel();
    run(model->refreshSources());
    EXPECT_FALSE(model->hasAnySource());
    // Added after the refresh and with no load following, so the outline stays empty and the
    // answer has to come from the stored roots.
    addFolderRoot(QStringLiteral("Trip"));
    EXPECT_TRUE(model->folderOutline().empty());
    EXPECT_TRUE(model->hasAnySource());
}

TEST_F(LibraryScopeTest, HasAnySourceNotifiesOnChange)
{
    setPhotoAccess(AuthorizationStatus::denied);
    auto model = makeModel();
    QSignalSpy changes(model.get(), &LibraryScope::hasAnySourceChanged);

    // Photo access granted.
    setPhotoAccess(AuthorizationStatus::authorized);
    model->catalog()->photos()->refreshAuthorizationState();
    // The signal follows the combined answer, which goes from false to true here, and not each
    // reading of the access state.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(model->hasAnySource());
    // Re-reading the same state says nothing.
    model->catalog()->photos()->refreshAuthorizationState();
    EXPECT_EQ(changes.count(), 1);

    setPhotoAccess(AuthorizationStatus::denied);
    model->catalog()->photos()->refreshAuthorizationState();
    EXPECT_EQ(changes.count(), 2);
    EXPECT_FALSE(model->hasAnySource());

    // A folder outline arrives.
    model->setFolderOutline({folderNode(QStringLiteral("f"))});
    // Access is denied and no root is stored, so the outline node alone turns the answer true.
    EXPECT_EQ(changes.count(), 3);
    // A folder is added, then the outline empties: still a source.
    addFolderRoot(QStringLiteral("A"));
    model->setFolderOutline({});
    // The stored root took over before the outline was emptied, so the answer stayed true
    // throughout and no signal was due.
    EXPECT_EQ(changes.count(), 3);
    // The folder is removed.
    model->catalog()->folders()->removeFolder(model->catalog()->folders()->store().bookmarks().front().id);
    // With the outline already empty, the removed root was the last source. The removal and this
    // recheck together may raise only one signal, the fourth.
    model->refreshHasAnySource();
    EXPECT_EQ(changes.count(), 4);
    EXPECT_FALSE(model->hasAnySource());
}

TEST_F(LibraryScopeTest, DefaultSelection)
{
    struct Case {
        const char* name;
        AuthorizationStatus access;
        int folderRoots;
        bool expectRecents;
        bool expectFirstFolder;
    };
    // The first case has a folder root as well as access, which shows that Recents wins over the
    // first folder.
    const Case cases[] = {
        {"access and Recents", AuthorizationStatus::authorized, 1, true, false},
        {"no access, two roots", AuthorizationStatus::denied, 2, false, true},
        {"neither", AuthorizationStatus::denied, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setPhotoAccess(c.access);
        auto model = makeModel();
        for (int i = 0; i < c.folderRoots; ++i)
            addFolderRoot(QStringLiteral("%1-root%2").arg(QString::fromLatin1(c.name).left(2)).arg(i));
        QSignalSpy selections(model.get(), &LibraryScope::selectedNodeIDChanged);
        run(model->refreshSources());
        // The count is one even in the case with nothing to select, because assigning the node
        // notifies although it stays unset.
        EXPECT_EQ(selections.count(), 1);
        if (c.expectRecents) {
            ASSERT_FALSE(model->albumOutline().empty());
            // Looked up by kind, so the test does not depend on where Recents stands in the
            // outline.
            const auto recents = std::find_if(model->albumOutline().begin(), model->albumOutline().end(),
                                              [](const auto& n) { return n.kind == AlbumOutlineNode::Kind::recents; });
            ASSERT_NE(recents, model->albumOutline().end());
            EXPECT_EQ(model->selectedNodeID(), recents->id);
        } else if (c.expectFirstFolder) {
            ASSERT_EQ(model->folderOutline().size(), 2u);
            EXPECT_EQ(model->selectedNodeID(), model->folderOutline().front().id);
        } else {
            EXPECT_EQ(model->selectedNodeID(), std::nullopt);
        }
        // Made only once: a later load leaves the selection alone.
        model->setSelectedNodeID(QStringLiteral("gone"));
        // The id set above matches no node, and still the second load neither repairs nor replaces
        // it.
        run(model->loadAlbums());
        EXPECT_EQ(model->selectedNodeID(), QStringLiteral("gone"));
        for (const auto& bookmark : model->catalog()->folders()->store().bookmarks())
            model->catalog()->folders()->removeFolder(bookmark.id);
        // The model must go before the fixture it was built on is torn down. GoogleTest calls
        // TearDown once more at the end of the test, so it has to bear repeated calls.
        model.reset();
        TearDown();
    }
}

TEST_F(LibraryScopeTest, ScopeRepair)
{
    setPhotoAccess(AuthorizationStatus::authorized);
    auto model = makeModel();
    addFolderRoot(QStringLiteral("First"));
    addFolderRoot(QStringLiteral("Second"));
    // This first load fills the folder outline that the two scopes are taken from, and uses up the
    // one default selection, so later loads leave the node alone.
    run(model->loadAlbums());
    ASSERT_EQ(model->folderOutline().size(), 2u);
    const auto firstScope = sources::albumOutlineNodeScope(model->folderOutline()[0]);
    const auto secondScope = sources::albumOutlineNodeScope(model->folderOutline()[1]);
    // Both optionals are dereferenced in the case table, so the test stops here if a node gives no
    // scope.
    ASSERT_TRUE(firstScope && secondScope);
    const PhotoLibraryScope gone = PhotoLibraryScope::folder(QStringLiteral("no-such-root"), QString(), QStringLiteral("Gone"));
    const PhotoLibraryScope album = PhotoLibraryScope::album(QStringLiteral("A1"), QStringLiteral("Album"));

    struct Case {
        const char* name;
        AuthorizationStatus access;
        PhotoLibraryScope before;
        PhotoLibraryScope after;
    };
    // Album and all-photos scopes are left alone even without access. A folder scope is kept while
    // its root exists. Otherwise the repair goes to Recents with access and to the first root
    // without it.
    const Case cases[] = {
        {"album stays", AuthorizationStatus::denied, album, album},
        {"all photos stay", AuthorizationStatus::denied, PhotoLibraryScope::allPhotos(), PhotoLibraryScope::allPhotos()},
        {"present root stays", AuthorizationStatus::denied, *secondScope, *secondScope},
        {"gone root, access: recents", AuthorizationStatus::authorized, gone, PhotoLibraryScope::recents()},
        {"gone root, no access: first root", AuthorizationStatus::denied, gone, *firstScope},
        {"recents with access stays", AuthorizationStatus::authorized, PhotoLibraryScope::recents(),
         PhotoLibraryScope::recents()},
        {"recents without access: first root", AuthorizationStatus::denied, PhotoLibraryScope::recents(), *firstScope},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setPhotoAccess(c.access);
        // The photo source has to read its access state again, or the load could still act on the
        // previous case's.
        model->catalog()->photos()->refreshAuthorizationState();
        model->setSelectedScope(c.before);
        const auto node = model->selectedNodeID();
        run(model->loadAlbums());
        EXPECT_EQ(model->selectedScope(), c.after);
        // The repair changes the scope only; the selected node must be the one from before the
        // load.
        EXPECT_EQ(model->selectedNodeID(), node);
    }

    // Without any root left, a gone root falls back to recents.
    for (const auto& bookmark : model->catalog()->folders()->store().bookmarks())
        model->catalog()->folders()->removeFolder(bookmark.id);
    // Access is still denied from the last case, so Recents is the final fallback even when it
    // cannot be read.
    model->setSelectedScope(gone);
    run(model->loadAlbums());
    EXPECT_EQ(model->selectedScope(), PhotoLibraryScope::recents());
}

TEST_F(LibraryScopeTest, StartAsksForAccess)
{
    struct Case {
        AuthorizationStatus stored;
        bool granted;
    };
    // Limited access counts as granted, just like full access; denied and restricted both count as
    // refused.
    for (const Case c : {Case{AuthorizationStatus::authorized, true}, Case{AuthorizationStatus::limited, true},
                         Case{AuthorizationStatus::denied, false}, Case{AuthorizationStatus::restricted, false}}) {
        SCOPED_TRACE(int(c.stored));
        setPhotoAccess(c.stored);
        auto model = makeModel();
        // A stale message is planted so that a granted start has to clear it and a refused one has
        // to overwrite it.
        model->setErrorMessage(QStringLiteral("old"));
        run(model->start());
        if (c.granted) {
            EXPECT_EQ(model->errorMessage(), std::nullopt);
            EXPECT_FALSE(model->albumOutline().empty());
            EXPECT_TRUE(model->selectedNodeID().has_value());
        } else {
            EXPECT_EQ(model->errorMessage(), QStringLiteral("Photo library access was not granted."));
            EXPECT_TRUE(model->albumOutline().empty());
            EXPECT_EQ(model->selectedNodeID(), std::nullopt);
        }
        model.reset();
        TearDown();
    }
}

// A folder source whose outline cannot be read.
std::shared_ptr<pq::test::ScriptedSource> failingFolderSource()
{
    auto source = std::make_shared<pq::test::ScriptedSource>(QStringLiteral("local.folders"), QStringLiteral("Trash"));
    source->name = QStringLiteral("Folders");
    source->image = QStringLiteral("folder");
    // Makes reading the outline fail with this text, which the scope is expected to show unchanged
    // as its error message.
    source->outlineFailure = QStringLiteral("The folder list could not be read.");
    return source;
}

TEST_F(LibraryScopeTest, AnOutlineErrorSetsTheMessageAndSkipsTheSelection)
{
    setPhotoAccess(AuthorizationStatus::denied);
    // The photo source is built by hand because this test supplies its own catalog, with the
    // failing folder source beside it.
    auto photos = std::make_shared<sources::ApplePhotosSource>(m_library, sources::PhotoLibraryReader::Now{},
                                                                  pq::destinations::PhotosRejectDestination::factory(*m_defaults));
    photos->refreshAuthorizationState();
    auto catalog = std::make_shared<sources::PhotoSourceCatalog>(
        std::vector<std::shared_ptr<sources::PhotoSource>>{photos, failingFolderSource()});
    auto model = makeModel(catalog);
    const std::vector<AlbumOutlineNode> old{folderNode(QStringLiteral("root"))};
    // Serves two checks: the failed load must leave this outline in place, and its node is one a
    // default selection could have picked.
    model->setFolderOutline(old);
    run(model->loadAlbums());
    EXPECT_EQ(model->errorMessage(), QStringLiteral("The folder list could not be read."));
    // The loading flag must also drop when the load fails, or the scope would appear to be loading
    // for good.
    EXPECT_FALSE(model->isLoadingAlbums());
    EXPECT_EQ(model->folderOutline(), old);
    // The default selection (the folder node) was skipped.
    EXPECT_EQ(model->selectedNodeID(), std::nullopt);
}

TEST_F(LibraryScopeTest, PublishedFieldsNotifyOnEveryAssignment)
{
    auto model = makeModel();
    QSignalSpy node(model.get(), &LibraryScope::selectedNodeIDChanged);
    QSignalSpy partitioning(&model->regrouping(), &RootRegrouping::isPartitioningAxisChanged);
    model->chooseNodeID(QStringLiteral("n"));
    model->chooseNodeID(QStringLiteral("n"));
    model->regrouping().setIsPartitioningAxis(false);
    // The same id was chosen twice and both calls notify: the signal marks an assignment, not a
    // change of value.
    EXPECT_EQ(node.count(), 2);
    EXPECT_EQ(partitioning.count(), 1);
    EXPECT_EQ(model->selectedNodeID(), QStringLiteral("n"));
    // Choosing an empty id clears the selection; it is stored as no value and not as an empty
    // string.
    model->chooseNodeID(QString());
    EXPECT_EQ(model->selectedNodeID(), std::nullopt);
}

TEST_F(LibraryScopeTest, AssetsForURIsKeepsOrderAndSkipsTheGone)
{
    auto model = makeModel();
    const auto a = scopetest::photo("a", scopetest::march5);
    const auto b = scopetest::photo("b", scopetest::march5 + 1);
    model->setAssets({a, b});
    // The unknown uri is skipped without leaving a gap, and b, asked for twice, is returned twice:
    // b, gone, a, b becomes b, a, b.
    EXPECT_EQ(scopetest::urisOf(model->assetsForURIs({b->uri(), "gone", a->uri(), b->uri()})),
              (std::vector<std::string>{b->uri(), a->uri(), b->uri()}));
    EXPECT_TRUE(model->assetsForURIs({}).empty());
}

TEST_F(LibraryScopeTest, ScopeTitles)
{
    auto model = makeModel();
    model->setSelectedScope(PhotoLibraryScope::allPhotos());
    EXPECT_EQ(model->scopeTitle(), QStringLiteral("All Photos"));
    model->setSelectedScope(PhotoLibraryScope::album(QStringLiteral("x"), QStringLiteral("Summer")));
    EXPECT_EQ(model->scopeTitle(), QStringLiteral("Summer"));
    // The title is the folder's display name, the last argument, and not its path inside the root:
    // "b" and not "a/b".
    model->setSelectedScope(PhotoLibraryScope::folder(QStringLiteral("r"), QStringLiteral("a/b"), QStringLiteral("b")));
    EXPECT_EQ(model->scopeTitle(), QStringLiteral("b"));
}

} // namespace
} // namespace pq::session
