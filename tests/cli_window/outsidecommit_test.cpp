// Photos that leave while the review is open on their stack, and decisions
// another process writes meanwhile, in the real window (offscreen) over
// "Trip" with the command line run as a second process:
// - the command line commits the non-keepers to the Trash: the review lets
//   them go in the turn the list does (stack, rails, position, summary), and
//   nothing rates them afterwards;
// - a file moved out just before a rating key: the key rates nothing, the
//   review says why and the photo leaves every view;
// - the command line's commit is refused and leaves its rejects staged: the
//   review's Rejected rail shows them once that process has ended.
//
// Every wait is on a condition with a generous limit (a hang, not a time
// requirement).
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QPointer>

#include "sources/contracts/folderdedupasset.h"
#include "support/childprocess.h"
#include "ui/browser/librarybrowsermodel.h"
#include "ui/rails/decisionrailscontroller.h"
#include "ui/review/stackcomparecontroller.h"
#include "window/windowfixture.h"

namespace pq::test::window {
namespace {

class OutsideCommitWindow : public WindowTest {
protected:
    ui::browser::LibraryBrowserModel* browserModel() const
    {
        return qobject_cast<ui::browser::LibraryBrowserModel*>(root().content().model());
    }

    // The review of Trip's first stack, its photos on disk.
    ui::review::StackCompareController* openFirstStack()
    {
        QQuickItem* view = clickDownToAStack();
        EXPECT_TRUE(view) << "no level lists a stack";
        if (!view)
            return nullptr;
        const QString stack = firstRowIdOfKind(view, QStringLiteral("stack"));
        QQuickItem* row = rowItem(view, stack);
        if (!row)
            return nullptr;
        click(*row);
        ui::review::StackCompareController* compare = nullptr;
        EXPECT_TRUE(wait([&] {
            compare = qobject_cast<ui::review::StackCompareController*>(compareController());
            return compare && compare->model().rail()->focusedMember();
        })) << "no review with a photo in focus";
        return compare;
    }

    // The command line as a second process, the window going on meanwhile.
    int runCommandLine(const QStringList& arguments, QString* out = nullptr)
    {
        pq::test::ChildProcess process;
        EXPECT_TRUE(process.start(QStringLiteral(PQ_CLI), arguments, homeEnvironmentWords()))
            << process.errorString().toStdString();
        EXPECT_TRUE(wait([&] { return !process.isRunning(); }, kScanLimitMs)) << "the command line did not end";
        if (out)
            *out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        if (!err.isEmpty())
            std::fprintf(stderr, "pelloquintar-cli: %s\n", qPrintable(err));
        return process.exitCode();
    }

    static std::string fileOf(const sources::DedupAssetRef& photo)
    {
        const auto* file = dynamic_cast<const sources::FolderDedupAsset*>(photo.get());
        return file ? file->sourceFilePath().toStdString() : std::string();
    }

    std::set<std::string> railShows(const char* name) const
    {
        std::set<std::string> uris;
        QQuickItem* rail = shownByName(QString::fromLatin1(name), compareScreen());
        auto* model = rail ? qobject_cast<QAbstractItemModel*>(rail->property("assets").value<QObject*>()) : nullptr;
        for (int row = 0; model && row < model->rowCount(); ++row)
            uris.insert(roleAt(*model, row, "uri").toString().toStdString());
        return uris;
    }

    static bool listsAny(const std::set<std::string>& shown, const std::set<std::string>& uris)
    {
        return std::any_of(uris.begin(), uris.end(), [&](const std::string& uri) { return shown.count(uri) > 0; });
    }

    void openTrip()
    {
        writeLibrary();
        configureFolderRejects();
        ASSERT_NO_FATAL_FAILURE(openWindow());
        ASSERT_NO_FATAL_FAILURE(addFolder(m_trip));
        ASSERT_NO_FATAL_FAILURE(waitForScan(2));
    }
};

TEST_F(OutsideCommitWindow, ACommandLineCommitTakesItsPhotosOutOfTheOpenReviewInTheTurnTheListLetsThemGo)
{
    ASSERT_NO_FATAL_FAILURE(openTrip());
    ui::review::StackCompareController* compare = openFirstStack();
    ASSERT_TRUE(compare);
    ui::review::StackCompareModel& model = compare->model();
    ASSERT_EQ(model.members().size(), 3u);
    const sources::DedupAssetList shownBefore = model.members();

    // What the review shows, looked at in each turn the list changes: the
    // stack, finished once its photos left, moves on a moment later, and
    // on a slow machine that moment can pass before a wait looks again.
    struct Turn {
        std::set<std::string> listed;
        bool reviewOpen = false;
        std::set<std::string> onScreen;
        bool railsEmpty = false;
        QString summary;
        std::set<std::string> keptRail;
        std::set<std::string> rejectedRail;
        std::set<std::string> scope;
    };
    ASSERT_TRUE(browserModel());
    std::vector<Turn> turns;
    const QPointer<ui::review::StackCompareController> alive(compare);
    QObject watching;
    QObject::connect(browserModel(), &session::LibraryScope::assetsChanged, &watching, [&] {
        Turn turn;
        for (const sources::DedupAssetRef& photo : shownBefore)
            if (browserModel()->assetByURI().count(photo->uri()))
                turn.listed.insert(photo->uri());
        turn.reviewOpen = alive && compareController() == compare;
        if (turn.reviewOpen) {
            turn.onScreen = photosOnScreen();
            turn.railsEmpty = model.rail()->railMembers().empty();
            turn.summary = model.decisionSummaryText();
            turn.keptRail = railShows("keptRail");
            turn.rejectedRail = railShows("rejectedRail");
            const std::vector<std::string> scope = compare->rails()->scopeURIs();
            turn.scope.insert(scope.begin(), scope.end());
        }
        turns.push_back(std::move(turn));
    });

    QString out;
    ASSERT_EQ(runCommandLine({QStringLiteral("commit"), QStringLiteral("--folder"), QString::fromStdString(m_trip.string()),
                              QStringLiteral("--reject-non-keepers"), QStringLiteral("--destination"), QStringLiteral("trash")},
                             &out),
              0)
        << out.toStdString();
    std::set<std::string> gone;
    for (const sources::DedupAssetRef& photo : shownBefore)
        if (!fs::exists(fileOf(photo)))
            gone.insert(photo->uri());
    ASSERT_EQ(gone.size(), 2u) << "the command line moved other photos: " << out.toStdString();

    // The turn the list lets them go, the review has let them go too.
    const auto letGo = [&](const Turn& turn) { return !listsAny(turn.listed, gone); };
    ASSERT_TRUE(wait([&] { return std::any_of(turns.begin(), turns.end(), letGo); }))
        << "the list still holds the moved photos";
    const Turn& turn = *std::find_if(turns.begin(), turns.end(), letGo);
    ASSERT_TRUE(turn.reviewOpen) << "the review closed";
    EXPECT_FALSE(listsAny(turn.onScreen, gone)) << "the review still shows a moved photo";
    // The command line finished the stack as the review does: the photo
    // that stays is kept.
    EXPECT_TRUE(turn.railsEmpty);
    EXPECT_EQ(turn.summary, QStringLiteral("1 kept \u00B7 0 rejected"));
    EXPECT_FALSE(listsAny(turn.keptRail, gone));
    EXPECT_FALSE(listsAny(turn.rejectedRail, gone));
    EXPECT_FALSE(listsAny(turn.scope, gone)) << "the rails still stand for them";

    // A key rates nothing that left (the review may have moved on by now).
    std::string left;
    for (const sources::DedupAssetRef& photo : shownBefore)
        if (!gone.contains(photo->uri()))
            left = photo->uri();
    EXPECT_EQ(decisionStore()->rating(left), decisions::Rating::Keep);
    key(Qt::Key_2);
    QCoreApplication::processEvents();
    for (const std::string& uri : gone) {
        const std::vector<std::string>& keeps = decisionStore()->pendingKeepOrder();
        EXPECT_EQ(std::count(keeps.begin(), keeps.end(), uri), 0) << uri;
        EXPECT_NE(decisionStore()->rating(uri), decisions::Rating::Keep) << uri;
    }
}

TEST_F(OutsideCommitWindow, AKeyOnAPhotoWhoseFileJustLeftRatesNothingAndTheReviewSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(openTrip());
    ui::review::StackCompareController* compare = openFirstStack();
    ASSERT_TRUE(compare);
    ui::review::StackCompareModel& model = compare->model();
    ASSERT_EQ(model.members().size(), 3u);
    const sources::DedupAssetRef focused = model.rail()->focusedMember();
    const fs::path elsewhere = m_photos / "Elsewhere";
    fs::create_directories(elsewhere);
    const fs::path from = fileOf(focused);
    fs::rename(from, elsewhere / from.filename());

    // Before the folder's watch has told of it.
    key(Qt::Key_2);
    EXPECT_EQ(decisionStore()->rating(focused->uri()), std::nullopt);
    EXPECT_FALSE(photosOnScreen().count(focused->uri()));
    EXPECT_EQ(model.members().size(), 2u);
    EXPECT_EQ(model.statusMessageText(), QString::fromUtf8(ui::review::StackCompareController::photoGoneText));
    EXPECT_FALSE(compare->queue().undoStack().canUndo());
    EXPECT_TRUE(wait([&] { return browserModel() && !browserModel()->assetByURI().count(focused->uri()); }))
        << "the list still holds the photo";

    // The next key rates the photo now in focus.
    const std::string next = model.rail()->focusedMember()->uri();
    key(Qt::Key_2);
    EXPECT_TRUE(wait([&] { return decisionStore()->rating(next) == decisions::Rating::Keep; }));
    EXPECT_EQ(decisionStore()->rating(focused->uri()), std::nullopt);
}

TEST_F(OutsideCommitWindow, RejectsAnotherProcessLeftStagedShowOnTheReviewsRailsOnceItEnds)
{
    ASSERT_NO_FATAL_FAILURE(openTrip());
    ui::review::StackCompareController* compare = openFirstStack();
    ASSERT_TRUE(compare);
    ui::review::StackCompareModel& model = compare->model();
    ASSERT_EQ(model.members().size(), 3u);
    std::set<std::string> nonKeepers;
    for (const sources::DedupAssetRef& photo : model.members())
        if (!model.recommendedURIs().count(photo->uri()))
            nonKeepers.insert(photo->uri());
    ASSERT_EQ(nonKeepers.size(), 2u);

    // A destination that holds the photos: the commit is refused, its
    // rejects stay staged in the decisions the window shares.
    QString out;
    EXPECT_EQ(runCommandLine({QStringLiteral("commit"), QStringLiteral("--folder"), QString::fromStdString(m_trip.string()),
                              QStringLiteral("--reject-non-keepers"), QStringLiteral("--destination"), QStringLiteral("folder"),
                              QString::fromStdString(m_photos.string())},
                             &out),
              1)
        << out.toStdString();
    ASSERT_TRUE(wait([&] {
        return std::all_of(nonKeepers.begin(), nonKeepers.end(), [&](const std::string& uri) {
            return model.rating(uri) == decisions::Rating::Reject;
        }) && railShows("rejectedRail") == nonKeepers;
    })) << "the review's Rejected rail does not show the command line's rejects";
    EXPECT_EQ(model.members().size(), 3u);
}

// A folder of one burst: the command line commits all but the keeper, and
// one photo is left. Nothing is left to scan, so the header does not offer a
// paused scan of it ("1 photos · newest 0 ready · 0 with stacks (paused)"),
// and its counts agree with the groups the list was handed.
TEST_F(OutsideCommitWindow, ACommitThatLeavesOnePhotoLeavesNoScanWaitingAndTheCountsAgree)
{
    configureFolderRejects();
    const fs::path folder = m_photos / "Single";
    writeBurst(folder, "IMG_09", 9, 3, 1719835200);
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(addFolder(folder));
    ASSERT_NO_FATAL_FAILURE(showScope(QStringLiteral("Single")));
    ASSERT_NO_FATAL_FAILURE(waitForScan(1));

    QString out;
    ASSERT_EQ(runCommandLine({QStringLiteral("commit"), QStringLiteral("--folder"), QString::fromStdString(folder.string()),
                              QStringLiteral("--reject-non-keepers"), QStringLiteral("--destination"), QStringLiteral("trash")},
                             &out),
              0)
        << out.toStdString();
    ASSERT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << out.toStdString();
    ASSERT_TRUE(wait([&] { return browserModel() && browserModel()->assetByURI().size() == 1; }))
        << "the list still holds the moved photos";

    const auto status = [&] {
        QQuickItem* control = shownByName(QStringLiteral("statusControl"));
        return control ? control->property("status").toString() : QString();
    };
    const auto s = session();
    EXPECT_TRUE(wait([&] {
        return !s->scan().canResumeBackgroundScan() && !s->scan().isScanning()
            && !status().contains(QStringLiteral("paused"));
    })) << "the header offers a scan of nothing: " << status().toStdString() << "; " << scanOrderText();

    // The counts are those of the groups published with them.
    std::int64_t finished = 0;
    std::int64_t withStacks = 0;
    for (const std::string& id : s->workOrder()) {
        const auto it = s->groupScans().find(id);
        ASSERT_NE(it, s->groupScans().end()) << id;
        finished += it->second.phase.isFinal();
        withStacks += it->second.phase.kind() == session::GroupScanPhase::Kind::ready;
    }
    EXPECT_EQ(s->scan().scanTotalCount(), std::int64_t(s->workOrder().size()));
    EXPECT_EQ(s->scan().scanFinishedCount(), finished);
    EXPECT_EQ(s->scan().groupsWithStacksCount(), withStacks);
    EXPECT_EQ(withStacks, 0);
}

// Folders that are not shown follow their files too: the command line
// commits Garden's non-keeper while Trip is shown, and a file manager moves
// one of Trip's photos into Garden. Garden's sidebar count follows each,
// without a click on it, and Trip stays shown.
TEST_F(OutsideCommitWindow, TheSidebarCountOfAFolderNotShownFollowsAnotherProcessAndAFileManager)
{
    writeLibrary();
    configureFolderRejects();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(addFolder(m_trip));
    ASSERT_NO_FATAL_FAILURE(addFolder(m_garden));
    ASSERT_NO_FATAL_FAILURE(showScope(QStringLiteral("Trip")));
    ASSERT_NO_FATAL_FAILURE(waitForScan(2));
    const auto countOf = [&](const QString& title) {
        QQuickItem* row = sidebarRow(title);
        return row ? row->property("countText").toString() : QString();
    };
    ASSERT_TRUE(wait([&] { return countOf(QStringLiteral("Garden")) == QStringLiteral("2"); }))
        << "Garden counts " << countOf(QStringLiteral("Garden")).toStdString();

    QString out;
    ASSERT_EQ(runCommandLine({QStringLiteral("commit"), QStringLiteral("--folder"), QString::fromStdString(m_garden.string()),
                              QStringLiteral("--reject-non-keepers"), QStringLiteral("--destination"), QStringLiteral("trash")},
                             &out),
              0)
        << out.toStdString();
    ASSERT_EQ(std::distance(fs::directory_iterator(m_garden), fs::directory_iterator()), 1) << out.toStdString();
    EXPECT_TRUE(wait([&] { return countOf(QStringLiteral("Garden")) == QStringLiteral("1"); }))
        << "after the commit Garden counts " << countOf(QStringLiteral("Garden")).toStdString();

    const fs::path moved = fs::directory_iterator(m_trip / "july")->path();
    fs::rename(moved, m_garden / moved.filename());
    EXPECT_TRUE(wait([&] {
        return countOf(QStringLiteral("Garden")) == QStringLiteral("2") && countOf(QStringLiteral("Trip")) == QStringLiteral("5");
    })) << "after the move Garden counts " << countOf(QStringLiteral("Garden")).toStdString() << ", Trip "
        << countOf(QStringLiteral("Trip")).toStdString();
    EXPECT_EQ(browserWindow()->scopeTitle(), QStringLiteral("Trip"));
}

} // namespace
} // namespace pq::test::window
