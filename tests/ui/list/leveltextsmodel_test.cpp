// The level texts as QML binds them: inputs in, texts out, and the session's
// changes followed.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "session/support/scanfixture.h"
#include "ui/list/leveltextsmodel.h"

using namespace pq;
using namespace pq::ui::list;

namespace {

// Drives LevelTextsModel through its setters and reads the resulting texts back, first on its own
// and then attached to a session. The inputs build on each other within a test, so the order of
// the setter calls matters. The second test changes only the session after attaching it and
// expects the model to follow.
TEST(LevelTextsModel, InputsGiveTheTexts)
{
    LevelTextsModel model;
    QSignalSpy texts(&model, &LevelTextsModel::textsChanged);
    EXPECT_EQ(model.headerKind(), QStringLiteral("none"));
    EXPECT_EQ(model.emptyMessage(), QStringLiteral("Nothing in this selection."));

    model.setPoolCount(812);
    model.setIsPartitioningAxis(true);
    // The flag is already set, and the title completes the pair the grouping text needs. Progress,
    // header and empty message then all show the same sentence.
    model.setPartitioningAxisTitle(QStringLiteral("Year"));
    EXPECT_EQ(model.progressMessage(), QStringLiteral("Grouping 812 photos by Year…"));
    EXPECT_EQ(model.headerKind(), QStringLiteral("status"));
    EXPECT_EQ(model.headerStatus(), QStringLiteral("Grouping 812 photos by Year…"));
    EXPECT_EQ(model.emptyMessage(), QStringLiteral("Grouping 812 photos by Year…"));

    // Regrouping has to end first, since its text would otherwise win over the place header. The
    // title may stay set, as it has no effect without the flag.
    model.setIsPartitioningAxis(false);
    model.setAxis(QStringLiteral("city"));
    EXPECT_EQ(model.headerKind(), QStringLiteral("placeNaming"));
    // The kind depends on the axis alone, so it is already placeNaming while there is no text to
    // show.
    EXPECT_TRUE(model.placeNamingText().isEmpty());
    model.setPendingPlaces(2);
    EXPECT_TRUE(model.namingPlaces());
    EXPECT_EQ(model.placeNamingText(),
              QStringLiteral("812 photos · naming places, 2 locations left · groups update as names arrive"));

    model.setListFilter(QStringLiteral("duplicatesOnly"));
    EXPECT_EQ(model.emptyMessage(), QStringLiteral("No duplicates here. Show unranked photos or everything from the toolbar."));
    // The setters above have emitted too, so the count is taken here and compared after setting
    // the same value again, which must stay silent.
    const int changes = texts.count();
    model.setListFilter(QStringLiteral("duplicatesOnly"));
    EXPECT_EQ(texts.count(), changes);
}

class LevelTextsOnSession : public session::test::ScanFixture {};

TEST_F(LevelTextsOnSession, TheSessionsScanReachesTheHeader)
{
    auto session = makeSession();
    LevelTextsModel model;
    model.setPoolCount(44);
    model.setSession(session.get());
    // Attaching a session with nothing queued does not bring up a header.
    EXPECT_EQ(model.headerKind(), QStringLiteral("none"));
    // Stopped with a group left to scan.
    session->enqueueScanGroup("day:0", {session::test::photo("a", 1.7e9), session::test::photo("b", 1.7e9 + 1)},
                              QStringLiteral("Day"));
    // Pausing while the queued group is unscanned is what produces the paused line. No group has
    // finished, hence "newest 0 ready".
    session->scan().pauseBackgroundScan();
    EXPECT_EQ(model.headerKind(), QStringLiteral("status"));
    EXPECT_EQ(model.headerStatus(), QStringLiteral("44 photos · newest 0 ready · 0 with stacks (paused)"));
    EXPECT_EQ(model.statusLine(), model.headerStatus());
    // Detaching drops the scan's values, so the header goes although the pool count is still 44.
    model.setSession(nullptr);
    EXPECT_EQ(model.headerKind(), QStringLiteral("none"));
}

} // namespace
