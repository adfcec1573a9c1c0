// The browser window's flows over a real model (temporary photo library and
// folder store) on the manual clock: the first-run explainer and the
// destination prompt after it, the start-up report of dropped folders, the
// detail column's states, the access prompt, and the sidebar's selection,
// folder adding and removal confirmation (with the model operations
// recorded), and a folder added while the one added before it still loads.
#include <atomic>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include "platform/core/notificationcenter.h"
#include "platform/desktop/recordingdesktopservices.h"
#include "platform/sandbox/bookmarkservice.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/folders/folderdeniedalert.h"
#include "sources/folders/folderenumerator.h"
#include "sources/folders/folderrootpolicyerror.h"
#include "sources/folders/folderscancache.h"
#include "sources/photos/albumoutlinelookup.h"
#include "support/workgate.h"
#include "session/scope/libraryfolderroots.h"
#include "ui/browser/browserwindowcontroller.h"
#include "ui/browser/support/browserfixture.h"
#include "session/scope/support/outlinenodes.h"
#include "ui/common/firstrunhelp.h"
#include "ui/common/scriptedalertpresenter.h"
#include "ui/common/scriptedfolderchooser.h"
#include "ui/destinations/rejectdestinationsetupcontroller.h"

namespace pq::ui::browser::test {
namespace {

using namespace std::chrono_literals;
using photolibrary::AuthorizationStatus;
using sources::AlbumOutlineNode;
using DetailState = BrowserWindowController::DetailState;

// Base for the tests here, each of which makes its window itself because the photo access has to
// be set before the model is built. makeWindow swaps three model operations for recorders, so a
// test can see what the window asked for without its happening. makeRealWindow keeps the model's
// own operations, for tests that check what becomes of the outlines, the sources or the alerts.
class BrowserWindowControllerTest : public BrowserFixture {
protected:
    // The controller is built over the model and over members of this fixture, so it is deleted
    // while all of them still exist, before the base class takes its own part down. In a test that
    // made no window the pointer is null, and deleting null does nothing.
    void TearDown() override
    {
        delete m_controller;
        m_controller = nullptr;
        BrowserFixture::TearDown();
    }

    // A model whose photo library is usable (or not) and the window's
    // controller over it, with the operations recorded.
    // With the model's own operations.
    BrowserWindowController& makeRealWindow(AuthorizationStatus access, sources::FolderScanCache::Walker walker = {},
                                            int budget = sources::folderScanBudget)
    {
        // The order matters from here to the controller: the access is set, the photo source reads
        // it, the model works out from its sources whether it has any, and only then is the window
        // made. A window made earlier would start from a state the test did not ask for.
        setPhotoAccess(access);
        makeModel(catalogWithOwnDefaults(std::move(walker), budget));
        m_model->catalog()->photos()->refreshAuthorizationState();
        m_model->refreshHasAnySource();
        m_controller = new BrowserWindowController(
            m_model, BrowserWindowServices{*m_defaults, m_centre, m_clock, m_chooser, m_alerts, m_desktop});
        return *m_controller;
    }

    // Without an argument the library is readable, so the window has a source from the start.
    // Tests of folders alone, or of the access prompt, pass another status.
    BrowserWindowController& makeWindow(AuthorizationStatus access = AuthorizationStatus::authorized)
    {
        setPhotoAccess(access);
        makeModel(catalogWithOwnDefaults());
        m_model->catalog()->photos()->refreshAuthorizationState();
        m_model->refreshHasAnySource();
        // Starts from the model's own operations, so whatever is not replaced below still acts on
        // the model.
        BrowserWindowActions actions = BrowserWindowActions::forModel();
        // The recorders finish without suspending. They note the request and leave the model as it
        // was: after a recorded removal, for instance, the outline still holds its row.
        actions.selectNode = [this](std::shared_ptr<LibraryBrowserModel>, QString id) -> QCoro::Task<> {
            m_selected.append(id);
            co_return;
        };
        // One call gives one entry, whatever the number of folders: two folders chosen together
        // are recorded as "a|b". The size of m_added is therefore the number of calls.
        actions.addFolders = [this](std::shared_ptr<LibraryBrowserModel>, QStringList folders) -> QCoro::Task<> {
            m_added.append(folders.join(QLatin1Char('|')));
            co_return;
        };
        actions.removeFolder = [this](std::shared_ptr<LibraryBrowserModel>, QString rootId) -> QCoro::Task<> {
            m_removed.append(rootId);
            co_return;
        };
        m_controller = new BrowserWindowController(
            m_model, BrowserWindowServices{*m_defaults, m_centre, m_clock, m_chooser, m_alerts, m_desktop}, actions);
        // Registered here and not in makeRealWindow, so m_helpPosts stays 0 in a window with the
        // model's own operations.
        m_centre.observe(QString(firstRunHelpDidChange), m_controller, [this](const QVariantMap&) { ++m_helpPosts; });
        return *m_controller;
    }

    // The fixture's catalog, but with the photo library's destination over
    // this test's defaults rather than the process's.
    // The folder source walks its roots with `walker`, on that budget, when
    // one is given.
    std::shared_ptr<sources::PhotoSourceCatalog> catalogWithOwnDefaults(sources::FolderScanCache::Walker walker = {},
                                                                        int budget = sources::folderScanBudget)
    {
        auto photos = std::make_shared<sources::ApplePhotosSource>(
            m_library, sources::PhotoLibraryReader::Now{}, pq::destinations::PhotosRejectDestination::factory(*m_defaults));
        // The store lives in the "app" folder of the test's own directory. A test that wants
        // folders left by an earlier run writes the bookmark file there before it makes the
        // window.
        auto store = std::make_shared<sources::FolderBookmarkStore>(
            dir(QStringLiteral("app")), sources::FolderBookmarkStoreServices{&*m_policy, nullptr});
        // Without a walker the folder source is given a null cache and the budget goes unused; a
        // budget therefore has an effect only together with a walker. The walker is tested before
        // it is moved from.
        auto cache = walker ? std::make_shared<sources::FolderScanCache>(budget, std::move(walker))
                            : nullptr;
        auto folders = std::make_shared<sources::LocalFolderSource>(
            store, pq::destinations::FolderRejectDestination::factory(*m_defaults), std::move(cache));
        return std::make_shared<sources::PhotoSourceCatalog>(photos, folders, *m_defaults);
    }

    // The library's access changed and the source has read it.
    void setAccessNow(AuthorizationStatus access)
    {
        // setPhotoAccess alone changes what the library would answer, and the two refreshes make
        // the source and the model take it in. Tests of the window's own reading of the access
        // leave the refreshes out and call setPhotoAccess by itself.
        setPhotoAccess(access);
        m_model->catalog()->photos()->refreshAuthorizationState();
        m_model->refreshHasAnySource();
    }

    // The window's first-run help.
    FirstRunHelpFlow& help() const { return *m_controller->firstRunHelp(); }
    // The window's folder adding and removal.
    FolderRootFlow& folderRoots() const { return *m_controller->folderRoots(); }

    // Both marks are read from the stored defaults and not from the flow, so a test sees what was
    // really saved for the next start.
    bool explainerCompleted() const { return m_defaults->boolean(QString(explainerCompletedKey)); }
    bool promptCompleted() const { return m_defaults->boolean(QString(destPromptCompletedKey)); }

    // Lets the tasks the controller started begin and end.
    void settle() { QCoreApplication::processEvents(); QCoreApplication::processEvents(); }

    platform::NotificationCenter m_centre;
    ScriptedFolderChooser m_chooser{nullptr};
    ScriptedAlertPresenter m_alerts{nullptr};
    platform::RecordingDesktopServices m_desktop;
    // Owned by this fixture and null until a test makes its window. Tests that loop over cases
    // check it in order to make the window on the first pass and keep it for the others.
    BrowserWindowController* m_controller = nullptr;
    QStringList m_selected;
    QStringList m_added;
    QStringList m_removed;
    // Posts of firstRunHelpDidChange since the last reset. Tests set it to 0 just before the step
    // they measure, because opening and closing earlier sheets may post too.
    int m_helpPosts = 0;
};

// ---- The explainer.

TEST_F(BrowserWindowControllerTest, ExplainerOpensWhenShownWithASourceUntilCompleted)
{
    // Making the window opens nothing, even with a source at hand; contentShown is what opens the
    // explainer.
    auto& window = makeWindow();
    EXPECT_FALSE(help().showExplainer());
    window.contentShown();
    EXPECT_TRUE(help().showExplainer());

    // Closing through the setter counts as completing it, so the second contentShown finds the
    // mark and leaves the explainer closed.
    help().setShowExplainer(false);
    window.contentShown();
    EXPECT_FALSE(help().showExplainer()) << "completed: not shown again on start-up";
}

TEST_F(BrowserWindowControllerTest, ExplainerWaitsForASource)
{
    // With the library denied and no folder stored there is no source, so there is nothing yet for
    // the explainer to explain.
    auto& window = makeWindow(AuthorizationStatus::denied);
    window.contentShown();
    EXPECT_FALSE(window.hasAnySource());
    EXPECT_FALSE(help().showExplainer());

    // A folder root makes a source; the explainer follows.
    addFolderRoot(QStringLiteral("Trip"));
    // The model learns of the stored folder only through this refresh. contentShown is not called
    // again: the change of source is enough to open the explainer that was held back.
    m_model->refreshHasAnySource();
    EXPECT_TRUE(window.hasAnySource());
    EXPECT_TRUE(help().showExplainer());
}

TEST_F(BrowserWindowControllerTest, ClosingTheExplainerEitherWayMarksItAndPostsOnce)
{
    // Both ways run over one window, since the fixture holds a single controller. What the first
    // pass leaves behind has to be cleared at the start of the second.
    for (const bool byFinishButton : {true, false}) {
        SCOPED_TRACE(byFinishButton ? "finish button" : "dismissed");
        m_defaults->remove(QString(explainerCompletedKey));
        if (!m_controller)
            makeWindow();
        // The finish button of the first pass schedules the destination prompt for 400 ms later. A
        // full second lets that run out here, before the posts are counted, so it cannot add to
        // the second pass's count.
        m_clock.advance(1s);
        m_helpPosts = 0;
        help().showExplainerIfNeeded();
        ASSERT_TRUE(help().showExplainer());
        if (byFinishButton)
            help().explainerFinished();
        else
            help().setShowExplainer(false);
        EXPECT_FALSE(help().showExplainer());
        EXPECT_TRUE(explainerCompleted());
        // Exactly one post: a second one would mean that closing was handled twice, once by the
        // button and once by the change of the sheet's state.
        EXPECT_EQ(m_helpPosts, 1);
    }
}

TEST_F(BrowserWindowControllerTest, HelpRequestReopensACompletedExplainerOnlyWithASource)
{
    // Marked complete beforehand, so the explainer cannot open by itself. When it does open at the
    // end, the request alone has opened it.
    m_defaults->setBool(QString(explainerCompletedKey), true);
    auto& window = makeWindow(AuthorizationStatus::denied);
    m_centre.post(QString(firstRunHelpOpenExplainer));
    EXPECT_FALSE(help().showExplainer()) << "the access prompt is shown: nothing";

    setAccessNow(AuthorizationStatus::authorized);
    // The library is usable now, yet showing the content leaves a completed explainer closed.
    // Gaining a source does not replay the earlier request either; it takes a new post.
    window.contentShown();
    EXPECT_FALSE(help().showExplainer());
    m_centre.post(QString(firstRunHelpOpenExplainer));
    EXPECT_TRUE(help().showExplainer());
}

TEST_F(BrowserWindowControllerTest, ResettingHelpTipsOpensTheExplainerAgain)
{
    auto& window = makeWindow();
    // Both marks are in place before the content is first shown, as for a user who finished the
    // first run long ago.
    m_defaults->setBool(QString(explainerCompletedKey), true);
    m_defaults->setBool(QString(destPromptCompletedKey), true);
    window.contentShown();
    EXPECT_FALSE(help().showExplainer());
    // The window is already on screen and contentShown is not called again, so the explainer has
    // to open in answer to the reset itself.
    resetFirstRunHelp(*m_defaults, m_centre);
    EXPECT_TRUE(help().showExplainer());
}

// ---- The destination prompt.

TEST_F(BrowserWindowControllerTest, DestinationPromptOpensFourTenthsOfASecondAfterTheExplainer)
{
    auto& window = makeWindow();
    window.contentShown();
    help().explainerFinished();
    // Pending from the moment the explainer closes, although nothing shows yet. Other tests use
    // this flag to tell a prompt that was never scheduled from one that was dropped after the
    // delay.
    EXPECT_TRUE(help().isDestinationPromptPending());
    // The manual clock moves only when told to. 399 ms is one short of the delay, and the next
    // step lands on 400 ms exactly, which pins the delay from both sides.
    m_clock.advance(399ms);
    EXPECT_FALSE(help().showFirstRunDest());
    m_clock.advance(1ms);
    EXPECT_TRUE(help().showFirstRunDest());
    ASSERT_NE(help().destinationSetup(), nullptr);
}

// Saves a destination through the photo source itself and not through the prompt. That lets the
// tests separate "already configured" from "already answered", which are two different reasons to
// skip the prompt.
void configureDestination(LibraryBrowserModel& model)
{
    model.catalog()->photos()->rejectDestination().save(pq::destinations::RejectDestinationKind::recoverableDelete,
                                                        std::nullopt, std::nullopt);
}

TEST_F(BrowserWindowControllerTest, DestinationPromptIsSkippedWhenConfiguredBefore)
{
    auto& window = makeWindow();
    window.contentShown();
    // Configured while the explainer is still open, so the state is read when the explainer
    // finishes and not when the window is made.
    configureDestination(*m_model);
    help().explainerFinished();
    // Not even scheduled. The check that follows the delay has a test of its own, where the
    // destination is configured while the prompt is pending.
    EXPECT_FALSE(help().isDestinationPromptPending());
    m_clock.advance(1s);
    EXPECT_FALSE(help().showFirstRunDest());
}

// A user of folders alone is not asked where the photo library's rejects
// go: a folder photo's first reject asks about the folder.
TEST_F(BrowserWindowControllerTest, DestinationPromptIsSkippedWhileTheLibraryCannotBeRead)
{
    // No source means that contentShown opens no explainer. explainerFinished is called on the
    // flow directly, which must still decide against the prompt.
    auto& window = makeWindow(AuthorizationStatus::denied);
    window.contentShown();
    help().explainerFinished();
    EXPECT_FALSE(help().isDestinationPromptPending());
    m_clock.advance(1s);
    EXPECT_FALSE(help().showFirstRunDest());
}

TEST_F(BrowserWindowControllerTest, DestinationPromptIsSkippedWhenAnsweredBefore)
{
    auto& window = makeWindow();
    window.contentShown();
    // Only the mark is set and no destination is saved, so the mark by itself has to keep the
    // prompt away.
    m_defaults->setBool(QString(destPromptCompletedKey), true);
    help().explainerFinished();
    m_clock.advance(1s);
    EXPECT_FALSE(help().showFirstRunDest());
}

// The prompt is checked twice, when it is scheduled and again when the delay ends. Each case here
// passes the first check and then changes one thing within the 400 ms, so only the second check
// can stop the prompt.
TEST_F(BrowserWindowControllerTest, DestinationPromptChecksAgainAfterTheDelay)
{
    struct Case {
        const char* name;
        std::function<void()> duringDelay;
    };
    makeWindow();
    // The order counts. An answered prompt is undone by removing its mark at the start of the next
    // pass, but nothing here undoes a saved destination. "configured" therefore comes last; a case
    // after it would find no prompt pending and stop at the assertion.
    const std::vector<Case> cases{
        {"explainer reopened", [&] { help().openExplainerFromHeader(); }},
        {"answered", [&] { m_defaults->setBool(QString(destPromptCompletedKey), true); }},
        {"configured", [&] { configureDestination(*m_model); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_defaults->remove(QString(destPromptCompletedKey));
        help().setShowExplainer(true);
        help().explainerFinished();
        ASSERT_TRUE(help().isDestinationPromptPending());
        c.duringDelay();
        // Well past the 400 ms, so a prompt that was merely late would be seen as well.
        m_clock.advance(1s);
        EXPECT_FALSE(help().showFirstRunDest());
    }
}

TEST_F(BrowserWindowControllerTest, SavingThePromptMarksIt)
{
    makeWindow();
    // The prompt is scheduled directly in this test, without a trip through the explainer, which
    // is marked as completed so that it stays out of the way.
    m_defaults->setBool(QString(explainerCompletedKey), true);
    help().scheduleFirstRunDestinationPrompt();
    m_clock.advance(400ms);
    ASSERT_TRUE(help().showFirstRunDest());
    ASSERT_NE(help().destinationSetup(), nullptr);
    // Reset after the prompt opened, so that only posts caused by the choice are counted.
    m_helpPosts = 0;
    // A single choice does it all: it saves the destination, closes the sheet and sets the mark.
    // No separate confirmation follows.
    help().destinationSetup()->chooseRecoverableDelete();
    EXPECT_FALSE(help().showFirstRunDest());
    EXPECT_TRUE(promptCompleted());
    // At least one post, not an exact number. What matters is that listeners hear of the change.
    EXPECT_GE(m_helpPosts, 1);
    EXPECT_TRUE(help().isDestinationConfigured());
}

TEST_F(BrowserWindowControllerTest, CancellingThePromptMarksItUntilHelpTipsAreReset)
{
    makeWindow();
    m_defaults->setBool(QString(explainerCompletedKey), true);
    help().scheduleFirstRunDestinationPrompt();
    m_clock.advance(400ms);
    ASSERT_TRUE(help().showFirstRunDest());
    // Cancelling is an answer too. It sets the mark but saves no destination, so from here on the
    // mark alone decides whether the question comes again.
    help().closeDestinationPrompt();
    EXPECT_FALSE(help().showFirstRunDest());
    EXPECT_TRUE(promptCompleted());
    EXPECT_FALSE(help().isDestinationConfigured());

    // Reopening the explainer by hand and finishing it would schedule the prompt for an
    // unconfigured library. The mark is what prevents that.
    help().setShowExplainer(true);
    help().explainerFinished();
    m_clock.advance(1s);
    EXPECT_FALSE(help().showFirstRunDest()) << "answered: not asked again";

    // The reset reaches the prompt's mark as well as the explainer's. The full first run repeats,
    // with the same 400 ms between its two sheets.
    resetFirstRunHelp(*m_defaults, m_centre);
    ASSERT_TRUE(help().showExplainer());
    help().explainerFinished();
    m_clock.advance(400ms);
    EXPECT_TRUE(help().showFirstRunDest());
}

TEST_F(BrowserWindowControllerTest, DismissingThePromptSheetMarksIt)
{
    makeWindow();
    m_defaults->setBool(QString(explainerCompletedKey), true);
    help().scheduleFirstRunDestinationPrompt();
    m_clock.advance(400ms);
    ASSERT_TRUE(help().showFirstRunDest());
    // The way a sheet reports that it was dismissed, as opposed to its cancel button. It has to
    // leave the same mark, or the question would return after the next explainer.
    help().setShowFirstRunDest(false);
    EXPECT_TRUE(promptCompleted());
}

// ---- Start-up.

TEST_F(BrowserWindowControllerTest, TwoDroppedRootsGiveOnePluralAlert)
{
    // Stored by an earlier run: the home folder and its Music folder, which
    // the folder policy refuses now.
    QJsonArray stored;
    int id = 0;
    for (const QString& folder : {dir(QStringLiteral("home")), dir(QStringLiteral("home/Music"))}) {
        // A real bookmark from the system service, so that the stored entry can be resolved and
        // the folder is then dropped for the policy's sake and not because its data is unreadable.
        const auto data = sandbox::BookmarkService::system().createBookmark(folder);
        ASSERT_TRUE(data);
        stored.append(QJsonObject{{QStringLiteral("bookmarkData"), QString::fromLatin1(data->toBase64())},
                                  {QStringLiteral("displayName"), QFileInfo(folder).fileName()},
                                  {QStringLiteral("id"), QString::number(++id)},
                                  {QStringLiteral("lastResolvedPath"), folder}});
    }
    // Written before the window is made, because the folder store is created along with the model
    // and has to find the entries as if from an earlier run.
    QFile file(dir(QStringLiteral("app")) + QStringLiteral("/folder-bookmarks.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(stored).toJson());
    file.close();

    makeWindow(AuthorizationStatus::denied);
    // Runs the refresh to its end, so the alert count below is final. Both folders are refused in
    // this one refresh and share a single alert that states the number 2.
    pq::test::run(m_controller->refreshSourcesTask());
    ASSERT_EQ(m_alerts.alerts().size(), 1);
    EXPECT_EQ(m_alerts.alerts()[0].title, QStringLiteral("Folder Not Added"));
    EXPECT_EQ(m_alerts.alerts()[0].message,
              QStringLiteral(u"Removed 2 folders that aren’t folders of photos (Home or system folders)."));

    // Reported once.
    pq::test::run(m_controller->refreshSourcesTask());
    EXPECT_EQ(m_alerts.alerts().size(), 1);
}

TEST_F(BrowserWindowControllerTest, NoMessageGivesNoAlertAndTheRefreshStillRuns)
{
    auto& window = makeWindow(AuthorizationStatus::denied);
    // No bookmark file was written, so the refresh drops nothing and has nothing to report. It
    // must still run through without a message.
    pq::test::run(window.refreshSourcesTask());
    EXPECT_TRUE(m_alerts.alerts().isEmpty());
    EXPECT_FALSE(window.hasAnySource());
}

// ---- The detail column.

TEST_F(BrowserWindowControllerTest, DetailStateFollowsTheRulesInOrder)
{
    // The rules these rows pin down, in order: without assets, the state is Scanning while loading
    // or before the first load, and NoPhotos otherwise. With assets, it is Grouping while a tree
    // is being built and none exists, and List in the remaining cases.
    auto& window = makeWindow();
    const sources::DedupAssetList photos{photo("a", march5), photo("b", march5 + 60)};
    struct Case {
        const char* name;
        bool loading;
        bool loadedOnce;
        bool withAssets;
        bool building;
        bool withTree;
        DetailState expected;
    };
    // Some rows hold two conditions at once to show which one wins. In "loaded, empty" a tree is
    // being built, yet without assets the state is NoPhotos. In "assets while loading" the assets
    // outrank the load, giving Grouping and not Scanning.
    const std::vector<Case> cases{
        {"first load", true, false, false, false, false, DetailState::Scanning},
        {"never loaded", false, false, false, false, false, DetailState::Scanning},
        {"loading again, empty", true, true, false, true, false, DetailState::Scanning},
        {"loaded, empty", false, true, false, true, false, DetailState::NoPhotos},
        {"assets, first tree", false, true, true, true, false, DetailState::Grouping},
        {"assets while loading", true, false, true, true, false, DetailState::Grouping},
        {"assets, tree", false, true, true, false, true, DetailState::List},
        {"new tree building over one shown", false, true, true, true, true, DetailState::List},
        {"assets, no tree, not building", false, true, true, false, false, DetailState::List},
    };
    // Each pass sets all five inputs, so a row does not depend on the one before it and new rows
    // can go in anywhere.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_model->loader().setIsLoadingAssets(c.loading);
        m_model->loader().setHasLoadedAssetsOnce(c.loadedOnce);
        m_model->setAssets(c.withAssets ? photos : sources::DedupAssetList{});
        m_model->loader().setIsBuildingScopeTree(c.building);
        m_model->setScopeTree(c.withTree ? std::optional(kit::AssetClusterNode::build(
                                                  kit::AssetList(photos.begin(), photos.end()),
                                                  kit::EventClusterOptions::defaults()))
                                         : std::nullopt);
        EXPECT_EQ(window.detailState(), c.expected);
    }
}

TEST_F(BrowserWindowControllerTest, NoPhotosTextDependsOnLimitedAccess)
{
    auto& window = makeWindow(AuthorizationStatus::limited);
    EXPECT_EQ(window.noPhotosDescription(), BrowserWindowController::noPhotosLimitedText);
    // Attached after the window was made, so what it counts comes from the change of access. The
    // text depends on that access, and without the signal the view would keep showing the old
    // wording.
    QSignalSpy changed(&window, &BrowserWindowController::detailChanged);
    setAccessNow(AuthorizationStatus::authorized);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(window.noPhotosDescription(), QStringLiteral(u"This album or folder doesn’t contain any photos."));
}

TEST_F(BrowserWindowControllerTest, ScopeTitleNamesTheSelectedScope)
{
    auto& window = makeWindow();
    // Nothing was selected yet, so this is the title of the model's starting scope.
    EXPECT_EQ(window.scopeTitle(), QStringLiteral("Recents"));
    m_model->setSelectedScope(sources::PhotoLibraryScope::allPhotos());
    EXPECT_EQ(window.scopeTitle(), QStringLiteral("All Photos"));
    m_model->setSelectedScope(sources::PhotoLibraryScope::album(QStringLiteral("A1"), QStringLiteral("Birds")));
    EXPECT_EQ(window.scopeTitle(), QStringLiteral("Birds"));
    // The empty middle argument stands for the root folder itself and not a folder inside it; the
    // title comes from the name given last.
    m_model->setSelectedScope(sources::PhotoLibraryScope::folder(QStringLiteral("R"), {}, QStringLiteral("Trip")));
    EXPECT_EQ(window.scopeTitle(), QStringLiteral("Trip"));
}

// ---- The access prompt.

TEST_F(BrowserWindowControllerTest, AccessPromptFollowsTheLibrarysState)
{
    using Access = BrowserWindowController::AccessState;
    struct Case {
        AuthorizationStatus status;
        Access state;
        bool asks;
    };
    // The first row makes the window and the later ones change the access of that same window, so
    // this also checks that the state follows a change and is not fixed when the window is made.
    // Of the five states, only the undetermined one offers to ask.
    for (const Case& c : {Case{AuthorizationStatus::notDetermined, Access::NotDetermined, true},
                          Case{AuthorizationStatus::denied, Access::Denied, false},
                          Case{AuthorizationStatus::restricted, Access::Restricted, false},
                          Case{AuthorizationStatus::authorized, Access::Authorized, false},
                          Case{AuthorizationStatus::limited, Access::Limited, false}}) {
        SCOPED_TRACE(int(c.state));
        if (!m_controller)
            makeWindow(c.status);
        QSignalSpy changed(m_controller, &BrowserWindowController::accessChanged);
        setAccessNow(c.status);
        EXPECT_EQ(m_controller->accessState(), c.state);
        EXPECT_EQ(m_controller->asksForAccess(), c.asks);
        EXPECT_EQ(m_controller->accessMessage(), BrowserWindowController::accessMessage(c.state));
    }
    // Denied and restricted differ as states but read the same to the user.
    EXPECT_EQ(BrowserWindowController::accessMessage(Access::Denied),
              BrowserWindowController::accessMessage(Access::Restricted));
    EXPECT_EQ(BrowserWindowController::accessMessage(Access::Authorized), QStringLiteral("Ready."));
}

TEST_F(BrowserWindowControllerTest, OpenSettingsShowsTheLibrarysFolder)
{
    auto& window = makeWindow(AuthorizationStatus::denied);
    window.openSettings();
    // The desktop services record the address instead of opening it, so the test can compare it
    // and no file manager appears.
    ASSERT_EQ(m_desktop.openedUrls().size(), 1);
    EXPECT_EQ(m_desktop.openedUrls()[0], QUrl::fromLocalFile(dir(QStringLiteral("Library"))));
}

TEST_F(BrowserWindowControllerTest, CheckAgainReadsAccessAnew)
{
    auto& window = makeWindow(AuthorizationStatus::denied);
    // Only the library's answer changes here; neither the source nor the model is refreshed. The
    // window can find out through checkAgain alone, and the new reading arrives later, hence the
    // wait.
    setPhotoAccess(AuthorizationStatus::authorized);
    window.checkAgain();
    ASSERT_TRUE(runUntil([&] { return window.hasAnySource(); }));
    EXPECT_EQ(window.accessState(), BrowserWindowController::AccessState::Authorized);
}

TEST_F(BrowserWindowControllerTest, TheAccessPromptOpensOverFoldersAndClosesOnceTheLibraryIsUsable)
{
    auto& window = makeWindow(AuthorizationStatus::notDetermined);
    // With no source the window shows the access prompt in place of its content, so a second one
    // over it would be pointless and the call is ignored.
    window.openPhotoAccess();
    EXPECT_FALSE(window.showsPhotoAccess()) << "without a folder the prompt is the window itself";

    addFolderRoot(QStringLiteral("Trip"));
    m_model->refreshHasAnySource();
    ASSERT_TRUE(window.hasAnySource());
    // Attached after the call that was ignored, so the single signal expected belongs to the
    // prompt that really opens.
    QSignalSpy shown(&window, &BrowserWindowController::showsPhotoAccessChanged);
    window.openPhotoAccess();
    EXPECT_TRUE(window.showsPhotoAccess());
    EXPECT_EQ(shown.count(), 1);
    EXPECT_TRUE(window.asksForAccess());

    // The answer arrives later. The prompt must then close by itself, since closing it is nowhere
    // asked for in this test.
    window.requestAccess();
    ASSERT_TRUE(runUntil([&] { return !window.showsPhotoAccess(); })) << "granted: the prompt stays";
    EXPECT_EQ(window.accessState(), BrowserWindowController::AccessState::Authorized);
    window.openPhotoAccess();
    EXPECT_FALSE(window.showsPhotoAccess()) << "nothing to grant";
}

TEST_F(BrowserWindowControllerTest, TheLibrarysAccessIsReadWhileTheContentShowsAndAChangeReloadsTheOutlines)
{
    // The model's own operations are needed, because this test waits for outlines that are really
    // loaded.
    auto& window = makeRealWindow(AuthorizationStatus::denied);
    addFolderRoot(QStringLiteral("Trip"));
    m_model->refreshHasAnySource();
    window.contentShown();
    EXPECT_TRUE(window.isPollingPhotoAccess());
    // Waits for the folder row and also for the end of loading. If it stopped at the row alone,
    // the empty album outline checked next might just mean that the albums were still on their
    // way.
    ASSERT_TRUE(runUntil([&] { return !m_model->folderOutline().empty() && !m_model->isLoadingAlbums(); }));
    EXPECT_TRUE(m_model->albumOutline().empty());

    // Granted outside the window (the library's folder became readable):
    // the next reading finds it and the library's outline loads.
    setPhotoAccess(AuthorizationStatus::authorized);
    // Takes one reading now instead of waiting for the next one due. The access was changed
    // without a refresh, so this reading is what discovers it.
    window.pollPhotoAccess();
    ASSERT_TRUE(runUntil([&] { return !m_model->albumOutline().empty(); }))
        << "a usable library did not join the outlines";
    EXPECT_FALSE(m_model->folderOutline().empty()) << "the folders stay";

    // The same path in the other direction: once access is lost the library's rows go, while those
    // of the folder, which do not depend on it, stay.
    setPhotoAccess(AuthorizationStatus::denied);
    window.pollPhotoAccess();
    ASSERT_TRUE(runUntil([&] { return m_model->albumOutline().empty(); }));
    EXPECT_FALSE(m_model->folderOutline().empty());

    // The reading is tied to visible content, so it ends when the content is hidden.
    window.contentHidden();
    EXPECT_FALSE(window.isPollingPhotoAccess());
}

// A library that becomes readable while the user works in a folder is no
// reason for the sheet: the library's first reject or commit asks.
TEST_F(BrowserWindowControllerTest, TheLibrarysDestinationPromptStaysClosedWhenTheLibraryBecomesUsable)
{
    auto& window = makeWindow(AuthorizationStatus::denied);
    addFolderRoot(QStringLiteral("Trip"));
    m_model->refreshHasAnySource();
    window.contentShown();
    // With access denied the prompt is skipped and its mark is left unset. That matters for the
    // rest of the test: the mark cannot be what keeps the prompt closed once the library becomes
    // usable.
    help().explainerFinished();
    m_clock.advance(1s);
    EXPECT_FALSE(help().showFirstRunDest()) << "a folder user is not asked about the library's rejects";
    EXPECT_FALSE(promptCompleted());

    setAccessNow(AuthorizationStatus::authorized);
    ASSERT_TRUE(m_model->isPhotoAccessUsable());
    // Lets tasks started by the change of access run before the pending flag is read. The same is
    // done after the clock moves, so a prompt opened by a queued task would still be caught.
    settle();
    EXPECT_FALSE(help().isDestinationPromptPending());
    m_clock.advance(1s);
    settle();
    EXPECT_FALSE(help().showFirstRunDest());
    EXPECT_FALSE(promptCompleted()) << "not answered";
}

// ---- The sidebar.

TEST_F(BrowserWindowControllerTest, SelectingANodeSelectsItsScopeOncePerChange)
{
    makeWindow();
    // Four assignments should lead to two selections. Setting "recents" again is no change, and
    // clearing the selection names no scope to select. The tasks are settled after each step so
    // that none is overtaken by the next.
    m_model->setSelectedNodeID(QStringLiteral("recents"));
    settle();
    m_model->setSelectedNodeID(QStringLiteral("recents"));
    settle();
    m_model->setSelectedNodeID(std::nullopt);
    settle();
    m_model->setSelectedNodeID(QStringLiteral("album-1"));
    settle();
    EXPECT_EQ(m_selected, (QStringList{QStringLiteral("recents"), QStringLiteral("album-1")}));
}

TEST_F(BrowserWindowControllerTest, ACancelledChooserStartsNothing)
{
    makeWindow();
    // Nothing was queued in the chooser, which acts as a cancel. The flow is run to its end here,
    // so an empty m_added means that no adding began and not that it is still to come.
    pq::test::run(folderRoots().chooseAndAddFolders());
    EXPECT_TRUE(m_added.isEmpty());
    EXPECT_EQ(m_chooser.titles().size(), 1) << "the chooser was asked";

    const QString trip = dir(QStringLiteral("photos/Trip"));
    m_chooser.enqueue(trip);
    // Unlike the call above, this one starts the flow and returns at once, so the result has to be
    // waited for.
    folderRoots().addFolders();
    ASSERT_TRUE(runUntil([&] { return !m_added.isEmpty(); }));
    EXPECT_EQ(m_added, QStringList{trip});
}

TEST_F(BrowserWindowControllerTest, OnlyAFolderRootCanBeRemovedAfterConfirmation)
{
    makeWindow();
    // The root's node id is its root id, "root-1"; the folder inside it gets "root-1/Day 2". Both
    // carry the same root id, so a check of the root id alone would wrongly let the inner folder
    // be removed.
    m_model->setFolderOutline({folderNode(QStringLiteral("root-1"), {}, QStringLiteral("Trip"), 3,
                                          {folderNode(QStringLiteral("root-1"), QStringLiteral("Day 2"),
                                                      QStringLiteral("Day 2"))})});
    m_model->setAlbumOutline(
        {libraryNode(QStringLiteral("recents"), QStringLiteral("Recents"), AlbumOutlineNode::Kind::recents)});

    // The name used while no removal is being confirmed.
    EXPECT_EQ(folderRoots().removalTitle(), QStringLiteral(u"Remove “Folder”?"));
    // A folder inside a root, a row of the photo library and an id found in neither outline. None
    // of them may open the confirmation.
    for (const QString& notRoot : {QStringLiteral("root-1/Day 2"), QStringLiteral("recents"), QStringLiteral("gone")}) {
        folderRoots().requestFolderRemoval(notRoot);
        EXPECT_FALSE(folderRoots().isConfirmingRemoval()) << notRoot.toStdString();
    }

    folderRoots().requestFolderRemoval(QStringLiteral("root-1"));
    ASSERT_TRUE(folderRoots().isConfirmingRemoval());
    EXPECT_EQ(folderRoots().removalTitle(), QStringLiteral(u"Remove “Trip”?"));
    folderRoots().cancelFolderRemoval();
    EXPECT_FALSE(folderRoots().isConfirmingRemoval());
    // Gives a removal that had been started in spite of the cancel the time to be recorded, so the
    // empty list means something.
    settle();
    EXPECT_TRUE(m_removed.isEmpty());

    folderRoots().requestFolderRemoval(QStringLiteral("root-1"));
    // The confirmation closes at once while the removal runs as a task of its own; hence the
    // direct check first and the wait after it.
    folderRoots().confirmFolderRemoval();
    EXPECT_FALSE(folderRoots().isConfirmingRemoval());
    ASSERT_TRUE(runUntil([&] { return !m_removed.isEmpty(); }));
    EXPECT_EQ(m_removed, QStringList{QStringLiteral("root-1")});
}

TEST_F(BrowserWindowControllerTest, AlbumsLoadingShowsOnlyWhileBothOutlinesAreEmpty)
{
    auto& window = makeWindow();
    m_model->setIsLoadingAlbums(true);
    EXPECT_TRUE(window.showsAlbumsLoading());
    // Loading is still on, so it is the folder row that hides the indicator. In the last step both
    // outlines are empty again and the ended load hides it instead. Each of the two conditions is
    // thus tested alone.
    m_model->setFolderOutline({folderNode(QStringLiteral("r"), {}, QStringLiteral("Trip"))});
    EXPECT_FALSE(window.showsAlbumsLoading());
    m_model->setFolderOutline({});
    m_model->setIsLoadingAlbums(false);
    EXPECT_FALSE(window.showsAlbumsLoading());
}

TEST_F(BrowserWindowControllerTest, FolderSourceAsksThroughTheWindowsDialogs)
{
    makeWindow();
    // The requests are made on the folder source directly. They reach the scripted chooser and
    // presenter because making the window connected the source to its dialogs.
    sources::LocalFolderSource* folders = m_model->catalog()->folders();
    const QString trip = dir(QStringLiteral("photos/Trip"));
    m_chooser.enqueue(trip);
    EXPECT_EQ(pq::test::run(folders->chooseFolders()), QStringList{trip});
    EXPECT_EQ(m_chooser.titles(), QStringList{sources::LocalFolderSource::chooserPrompt});

    pq::test::run(folders->showInfoAlert(QStringLiteral("T"), QStringLiteral("M")));
    ASSERT_EQ(m_alerts.alerts().size(), 1);
    EXPECT_EQ(m_alerts.alerts()[0].message, QStringLiteral("M"));
}

TEST_F(BrowserWindowControllerTest, FoldersAreAddedAndRemovedThroughTheModel)
{
    auto& window = makeRealWindow(AuthorizationStatus::denied);
    EXPECT_FALSE(window.hasAnySource());
    const QString trip = dir(QStringLiteral("photos/Trip"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PQ_TEST_DATA_DIR "/folders/trip/img_1.jpg"), trip + QStringLiteral("/img_1.jpg")));

    m_chooser.enqueue(trip);
    folderRoots().addFolders();
    // Waits for the row and for the source flag together, as the two need not change in the same
    // step.
    ASSERT_TRUE(runUntil([&] { return m_model->folderOutline().size() == 1 && window.hasAnySource(); }));
    EXPECT_EQ(m_model->folderOutline()[0].title, QStringLiteral("Trip"));
    EXPECT_TRUE(m_alerts.alerts().isEmpty());
    // Taken from the model because the id is given out when the folder is added and cannot be
    // known in advance.
    const QString rootNode = m_model->folderOutline()[0].id;

    folderRoots().requestFolderRemoval(rootNode);
    EXPECT_EQ(folderRoots().removalTitle(), QStringLiteral(u"Remove “Trip”?"));
    folderRoots().confirmFolderRemoval();
    ASSERT_TRUE(runUntil([&] { return m_model->folderOutline().empty() && !window.hasAnySource(); }));
    EXPECT_TRUE(QFileInfo::exists(trip + QStringLiteral("/img_1.jpg"))) << "the photos stay on disk";
}

// A window whose folder source's walks of one root wait at a gate while
// held; roots walk with a budget of three photos, and one named "Broken"
// cannot be read.
class HeldWalks : public BrowserWindowControllerTest {
protected:
    // The base has to be set up first, since making the window uses its directories and defaults.
    // Garden is created on disk here but not yet added, so each test decides when it enters the
    // model.
    void SetUp() override
    {
        BrowserWindowControllerTest::SetUp();
        m_window = &makeRealWindow(AuthorizationStatus::denied,
                                   [this](const QString& rootPath, const QString& rootId, int& budget) {
                                       // Roots are told apart by the last part of their path.
                                       // Garden's name differs from the held one, so its walk
                                       // passes freely while the other waits, which is how a later
                                       // add gets to finish first.
                                       const QString name = QFileInfo(rootPath).fileName();
                                       if (m_holding && name == m_heldName)
                                           m_gate.pass();
                                       // Placed after the gate, so a held "Broken" fails only when
                                       // released, by which time Garden has been added and shown.
                                       if (name == QStringLiteral("Broken"))
                                           throw std::runtime_error("unreadable");
                                       return sources::scanFolderTree(rootPath, rootId, QString(), name, budget);
                                   },
                                   3);
        m_garden = photoFolder(QStringLiteral("Garden"), 1);
    }
    void TearDown() override
    {
        // A check that gave up early leaves no walk waiting.
        m_gate.open = true;
        BrowserWindowControllerTest::TearDown();
    }

    // Puts the same picture into the folder `count` times as img_0.jpg, img_1.jpg and so on; only
    // the number matters to the budget. The copies use EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    QString photoFolder(const QString& name, int count)
    {
        const QString folder = dir(QStringLiteral("photos/") + name);
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(QFile::copy(QStringLiteral(PQ_TEST_DATA_DIR "/folders/trip/img_1.jpg"),
                                    folder + QStringLiteral("/img_%1.jpg").arg(i)));
        return folder;
    }

    // The scope changes' pauses pass as soon as they are taken.
    bool until(const std::function<bool()>& condition)
    {
        return runUntil([&] {
            if (const auto deadline = m_clock.nextDeadline())
                m_clock.advance(*deadline - m_clock.now());
            return condition();
        });
    }

    // Every root left is counted, and nothing loads any more.
    bool settled() const
    {
        const auto& outline = m_model->folderOutline();
        return !outline.empty()
            && std::all_of(outline.begin(), outline.end(), [](const auto& row) { return row.estimatedCount > 0; })
            && !m_model->isLoadingAlbums() && m_model->loader().hasLoadedAssetsOnce()
            && !m_model->loader().isLoadingAssets();
    }

    // Adds Garden while the held root's walks wait, and follows what the
    // window shows from then on (m_titles, m_outlinesWithoutGarden); then
    // lets the walks go and waits until everything settled.
    void addGardenThenReleaseTheWalks()
    {
        // Without a walk already waiting at the gate there would be no older read to finish last,
        // and the test would pass without testing anything.
        ASSERT_TRUE(m_gate.entered);
        m_chooser.enqueue(m_garden);
        folderRoots().addFolders();
        // The recording below begins once Garden is on show. The first folder's title up to then
        // is expected and must not be taken for a step back.
        ASSERT_TRUE(until([&] { return m_window->scopeTitle() == QStringLiteral("Garden"); }));
        m_gardenNode = m_model->selectedNodeID().value_or(QString());
        // m_controller is the context of both connections, so they end when it is deleted in
        // TearDown.
        QObject::connect(m_model.get(), &LibraryBrowserModel::selectedScopeChanged, m_controller,
                         [this] { m_titles.append(m_window->scopeTitle()); });
        QObject::connect(m_model.get(), &LibraryBrowserModel::folderOutlineChanged, m_controller, [this] {
            // Counts each change of the outline that lacks Garden's row, so a row that vanishes
            // and returns is noticed even though the final outline looks right.
            if (!sources::findAlbumOutlineNode(m_gardenNode, m_model->folderOutline()))
                ++m_outlinesWithoutGarden;
        });

        // The older walk ends from here on, after Garden's add, which is the order these tests are
        // about.
        m_gate.open = true;
        ASSERT_TRUE(until([&] { return settled(); })) << m_model->folderOutline().size() << " rows";
    }

    // Garden is shown, and nothing took the window or the sidebar off it
    // once it was chosen.
    void expectGardenShown()
    {
        EXPECT_EQ(m_window->scopeTitle().toStdString(), "Garden");
        EXPECT_EQ(m_model->selectedNodeID().value_or(QString()).toStdString(), m_gardenNode.toStdString());
        EXPECT_FALSE(m_titles.contains(m_heldName))
            << "the window went back to " << m_heldName.toStdString() << ": " << m_titles.join(u',').toStdString();
        EXPECT_EQ(m_outlinesWithoutGarden, 0) << "Garden's row was dropped from the sidebar";
        // Garden holds one photo. The size is asserted before front() is used, which needs a list
        // that is not empty.
        ASSERT_EQ(m_model->assets().size(), 1u);
        // The list holds assets of a general type; the file path is known to the folder kind
        // alone. A null result here means that the photo came from some other source.
        const auto* shown = dynamic_cast<const sources::FolderDedupAsset*>(m_model->assets().front().get());
        ASSERT_TRUE(shown);
        EXPECT_EQ(QFileInfo(shown->sourceFilePath()).dir().dirName().toStdString(), "Garden");
    }

    QStringList rowTitles() const
    {
        QStringList rows;
        for (const auto& row : m_model->folderOutline())
            rows.append(row.title);
        return rows;
    }

    // The same object as m_controller, which owns it; this is a second name and is not deleted.
    BrowserWindowController* m_window = nullptr;
    pq::test::WorkGate m_gate;
    // Set before any walk; the walks of that root wait while holding.
    QString m_heldName;
    // Atomic, because the walker reads it and may do so on another thread than the test that sets
    // it.
    std::atomic<bool> m_holding = false;
    QString m_garden;
    QString m_gardenNode;
    QStringList m_titles;
    int m_outlinesWithoutGarden = 0;
};

// A re-read of the folder outline (a shown folder's counts) begun before
// Garden was added shows nothing once Garden's own load has begun.
TEST_F(HeldWalks, AnOutlineReReadBegunBeforeAnAddDropsNoRow)
{
    // Named but not held yet: m_holding is still false, so Trip's first add runs through and gives
    // the settled start the test needs.
    m_heldName = QStringLiteral("Trip");
    m_chooser.enqueue(photoFolder(m_heldName, 1));
    folderRoots().addFolders();
    ASSERT_TRUE(until([&] { return m_window->scopeTitle() == m_heldName && settled(); }));

    m_holding = true;
    // Drops the cached walk of Trip. Otherwise the re-read could be answered from the cache and
    // would never arrive at the gate. The settled state above guarantees that there is a front row
    // to take the root id from.
    m_model->catalog()->folders()->scanCache().invalidate(*m_model->folderOutline().front().folderRootId);
    // The model comes in as a parameter, which the coroutine keeps for as long as it runs. A
    // capture would belong to the lambda and could be gone when the suspended read resumes.
    auto reRead = [](std::shared_ptr<LibraryBrowserModel> model) -> QCoro::Task<> {
        co_await model->loader().refreshFolderOutline();
    };
    platform::spawn(reRead(m_model), "test outline re-read");
    // Garden is added only after the re-read has reached the gate, so the re-read is certain to be
    // the older of the two.
    ASSERT_TRUE(until([&] { return bool(m_gate.entered); }));
    ASSERT_NO_FATAL_FAILURE(addGardenThenReleaseTheWalks());
    ASSERT_NO_FATAL_FAILURE(expectGardenShown());
    // Both rows remain, in the order in which the folders were added.
    EXPECT_EQ(rowTitles().join(u',').toStdString(), "Trip,Garden");
}

// The user adds a folder, then Garden while the outline read that the first
// add started is still walking, and that older read ends last: Garden stays
// shown, its row stays, and the first folder is added, or refused in an
// alert when it turns out too large or unreadable.
struct LaterFolderAddCase {
    // Serves as the folder's name on disk, as its expected title and as the name of the test case.
    const char* name;
    int photos;
    // The alert that refuses the first folder; none when it is added.
    std::optional<sources::FolderDeniedAlert> alert;
};

class LaterFolderAdd : public HeldWalks, public testing::WithParamInterface<LaterFolderAddCase> {};

TEST_P(LaterFolderAdd, KeepsTheLaterFolderShownAndReportsTheEarlierOne)
{
    const LaterFolderAddCase& c = GetParam();
    m_heldName = QString::fromLatin1(c.name);
    // Holding starts before the folder is added, so even its first walk waits. The folder is thus
    // shown while nobody knows yet whether it fits the budget or can be read.
    m_holding = true;
    m_chooser.enqueue(photoFolder(m_heldName, c.photos));
    folderRoots().addFolders();
    // The title already names the folder while its walk is at the gate: a folder is selected
    // before its outcome is known. That is why a late refusal could disturb what is shown by then.
    ASSERT_TRUE(until([&] { return m_window->scopeTitle() == m_heldName && m_gate.entered; }));
    ASSERT_NO_FATAL_FAILURE(addGardenThenReleaseTheWalks());
    ASSERT_NO_FATAL_FAILURE(expectGardenShown());
    if (!c.alert) {
        EXPECT_EQ(rowTitles().join(u',').toStdString(), std::string(c.name) + ",Garden");
        // Lets a late alert appear before the list is checked for being empty.
        settle();
        EXPECT_TRUE(m_alerts.alerts().isEmpty());
        return;
    }
    // The refused folder's row is gone, and Garden's stays.
    EXPECT_EQ(rowTitles().join(u',').toStdString(), "Garden");
    // The alert may come after the outline has settled, so it gets a wait of its own.
    ASSERT_TRUE(until([&] { return !m_alerts.alerts().isEmpty(); })) << "no alert refused " << c.name;
    ASSERT_EQ(m_alerts.alerts().size(), 1);
    EXPECT_EQ(m_alerts.alerts()[0].title.toStdString(), c.alert->title.toStdString());
    EXPECT_EQ(m_alerts.alerts()[0].message.toStdString(), c.alert->message.toStdString());
}

// With a budget of three photos, Trip's one fits, Large's five do not, and Broken throws whatever
// its size. The alert expected for Broken carries the session's own reason and not the walker's
// "unreadable", so the raw error text must not reach the user.
INSTANTIATE_TEST_SUITE_P(
    FirstFolders, LaterFolderAdd,
    testing::Values(
        LaterFolderAddCase{"Trip", 1, std::nullopt},
        LaterFolderAddCase{"Large", 5,
                           sources::FolderDeniedAlert::make(QStringLiteral("Large"),
                                                            sources::FolderRootPolicyError::tooLarge)},
        LaterFolderAddCase{"Broken", 1,
                           sources::FolderDeniedAlert::make(
                               QStringLiteral("Broken"),
                               std::runtime_error(session::LibraryFolderRoots::folderUnreadableReason.toStdString()))}),
    [](const testing::TestParamInfo<LaterFolderAddCase>& info) { return std::string(info.param.name); });

TEST_F(BrowserWindowControllerTest, ARefusedFolderIsReportedInOneAlert)
{
    // The refusal comes from the model's own adding of folders, which the recorders of makeWindow
    // would replace.
    makeRealWindow(AuthorizationStatus::denied);
    // The home folder is not a folder of photos.
    m_chooser.enqueue(dir(QStringLiteral("home")));
    folderRoots().addFolders();
    ASSERT_TRUE(runUntil([&] { return !m_alerts.alerts().isEmpty(); }));
    // One refusal, one alert, and the folder leaves no row behind.
    EXPECT_EQ(m_alerts.alerts().size(), 1);
    EXPECT_TRUE(m_model->folderOutline().empty());
}

} // namespace
} // namespace pq::ui::browser::test
