// Clear Rating in the window's review takes the decision back in the
// decisions the command line reads, and Undo after it behaves as before:
// 1. the window scans "Trip" and opens its first stack; the user keeps the
//    focused photo (key 2);
// 2. the next photo, now focused, is rejected elsewhere (the store the
//    window shares with other machines and the command line): the review
//    shows it rejected and keeps it in view;
// 3. X takes that rejection back, on the screen and in the store, and
//    pushes no undo entry: Ctrl+Z then takes back the keep of step 1;
// 4. after the window quits, `scan --folder` shows both photos undecided.
//
// Every wait is on a condition with a generous limit (a hang, not a time
// requirement).
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/core/executors.h"
#include "support/scanoutput.h"
#include "support/cliprocess.h"
#include "ui/review/stackcomparecontroller.h"
#include "window/windowfixture.h"

namespace pq::test::window {
namespace {

using nlohmann::json;

class ClearRatingAndCommandLine : public WindowTest {
protected:
    // As quitting does: the decisions are written before the window goes.
    void closeWindow()
    {
        if (const auto s = session()) {
            wait([&] { return !s->scan().isScanning() && !s->scan().isIntentScanning(); }, kScanLimitMs);
            s->resetScan();
            s->decisions().finishBeforeExit();
        }
        m_rig->close();
        m_window = nullptr;
        platform::waitForWorkerPools();
    }

    // Each stack member's decision as `scan --folder` prints it, by uri.
    std::map<std::string, json> scannedDecisions(const fs::path& folder)
    {
        const CliResult r = runProgram(homeEnvironment(), PQ_CLI, {"scan", "--folder", folder.string()}, m_photos / "cli-stderr");
        EXPECT_EQ(r.status, 0) << r.err;
        return pq::test::memberDecisions(pq::test::readScanOutput(r.out), "uri");
    }

    std::string focusedOf(const QObject* compare) const
    {
        return modelOf(compare)->property("rail").value<QObject*>()->property("focusedMember").toString().toStdString();
    }
};

TEST_F(ClearRatingAndCommandLine, ClearRatingLeavesThePhotoUndecidedForTheCommandLineAndUndoTakesBackTheRatingBefore)
{
    configureFolderRejects();
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    ASSERT_NO_FATAL_FAILURE(showScope(QStringLiteral("Trip")));
    ASSERT_NO_FATAL_FAILURE(waitForScan(2));

    // ---- 1. The first stack, its focused photo kept.
    QQuickItem* view = clickDownToAStack();
    ASSERT_TRUE(view);
    const QString stack = firstRowIdOfKind(view, QStringLiteral("stack"));
    QQuickItem* row = rowItem(view, stack);
    ASSERT_TRUE(row);
    click(*row);
    QObject* compareObject = nullptr;
    ASSERT_TRUE(wait([&] {
        compareObject = compareController();
        return compareObject && !focusedOf(compareObject).empty();
    })) << "no review with a photo in focus";
    auto* compare = qobject_cast<ui::review::StackCompareController*>(compareObject);
    ASSERT_TRUE(compare);
    ui::review::StackCompareModel& model = compare->model();
    ASSERT_GE(model.members().size(), 3u);
    const std::string kept = focusedOf(compare);
    key(Qt::Key_2);
    ASSERT_TRUE(wait([&] { return model.rating(kept) == decisions::Rating::Keep && focusedOf(compare) != kept; }));
    ASSERT_EQ(compare->queue().undoStack().entries().size(), 1u);

    // ---- 2. The photo in focus is rejected elsewhere.
    const std::string cleared = focusedOf(compare);
    decisionStore()->reject(model.member(cleared));
    ASSERT_TRUE(wait([&] { return model.rating(cleared) == decisions::Rating::Reject; }))
        << "the review does not show the reject made elsewhere";
    EXPECT_EQ(focusedOf(compare), cleared);

    // ---- 3. X: taken back on the screen and in the store, no undo entry.
    key(Qt::Key_X);
    EXPECT_EQ(model.rating(cleared), std::nullopt);
    EXPECT_EQ(model.statusMessageText(), QStringLiteral("Cleared"));
    EXPECT_EQ(decisionStore()->rating(cleared), std::nullopt);
    EXPECT_TRUE(decisionStore()->isTombstoned(cleared));
    ASSERT_EQ(compare->queue().undoStack().entries().size(), 1u);
    // Undo takes back the newest rating there is: the keep.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(model.rating(kept), std::nullopt);
    EXPECT_EQ(focusedOf(compare), kept);
    EXPECT_EQ(model.statusMessageText(), QStringLiteral("Undone"));
    EXPECT_EQ(decisionStore()->rating(kept), std::nullopt);
    EXPECT_EQ(model.rating(cleared), std::nullopt);
    EXPECT_FALSE(compare->queue().undoStack().canUndo());
    closeWindow();

    // ---- 4. The command line sees both undecided.
    const std::map<std::string, json> scanned = scannedDecisions(m_trip);
    ASSERT_TRUE(scanned.count(kept) && scanned.count(cleared)) << "the command line lists other photos";
    EXPECT_EQ(scanned.at(kept), nullptr);
    EXPECT_EQ(scanned.at(cleared), nullptr);
}

} // namespace
} // namespace pq::test::window
