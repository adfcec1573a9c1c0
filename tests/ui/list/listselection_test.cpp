#include "ui/list/listselection.h"

#include <QStringListModel>

#include <gtest/gtest.h>

using pq::ui::list::ListSelection;

namespace {

// What a signal carried, one entry per emission (the test binary has no
// QtTest).
struct Reveal {
    int index;
    bool centre;
};

struct Recorder {
    explicit Recorder(ListSelection& selection)
    {
        QObject::connect(&selection, &ListSelection::revealRequested,
                         [this](int index, bool centre) { reveals.push_back({index, centre}); });
        QObject::connect(&selection, &ListSelection::selectedIdChanged, [this] { ++changes; });
    }
    std::vector<Reveal> reveals;
    int changes = 0;
};

// Rows are the strings of a QStringListModel, their id its "display" role.
class ListSelectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        selection.setIdRole(QStringLiteral("display"));
        selection.setModel(&rows);
    }

    void setRows(int count)
    {
        QStringList ids;
        for (int i = 0; i < count; ++i)
            ids << QStringLiteral("r%1").arg(i);
        rows.setStringList(ids);
    }

    QStringListModel rows;
    ListSelection selection;
};

TEST_F(ListSelectionTest, MovingWithNothingSelectedStartsAtTheEnds)
{
    setRows(5);
    Recorder recorded(selection);
    auto& reveals = recorded.reveals;
    selection.move(1);
    EXPECT_EQ(selection.selectedId(), "r0");
    ASSERT_EQ(reveals.size(), 1);
    EXPECT_EQ(reveals[0].index, 0);
    EXPECT_FALSE(reveals[0].centre) << "a move scrolls only as far as needed";

    ListSelection fresh;
    fresh.setIdRole(QStringLiteral("display"));
    fresh.setModel(&rows);
    fresh.move(-1);
    EXPECT_EQ(fresh.selectedId(), "r4");
    ListSelection paged;
    paged.setIdRole(QStringLiteral("display"));
    paged.setModel(&rows);
    paged.move(-ListSelection::pageRows);
    EXPECT_EQ(paged.selectedId(), "r4");
}

TEST_F(ListSelectionTest, MovesClampToTheFirstAndLastRow)
{
    setRows(30);
    struct Step {
        int by;
        const char* expected;
    };
    // Page Down two rows above the end lands on the last row; Page Up within
    // the first 12 rows lands on the first; Up on the first row stays.
    const Step steps[] = {{1, "r0"},   {-1, "r0"},  {12, "r12"}, {12, "r24"}, {-1, "r23"}, {1, "r24"},
                          {3, "r27"},  {12, "r29"}, {1, "r29"},  {-12, "r17"}, {-12, "r5"}, {-12, "r0"}};
    for (const Step& step : steps) {
        selection.move(step.by);
        EXPECT_EQ(selection.selectedId(), step.expected) << "after move(" << step.by << ")";
    }
}

TEST_F(ListSelectionTest, NothingHappensWithoutRows)
{
    Recorder recorded(selection);
    const int& changes = recorded.changes;
    selection.move(1);
    selection.move(-12);
    EXPECT_TRUE(selection.selectedId().isEmpty());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(selection.selectedIndex(), -1);
}

TEST_F(ListSelectionTest, AVanishedRowIsClearedWhenTheRowsChange)
{
    setRows(4);
    selection.move(1);
    selection.move(1);
    ASSERT_EQ(selection.selectedId(), "r1");
    EXPECT_EQ(selection.selectedIndex(), 1);

    // The row stays selected while it moves.
    rows.setStringList({"r9", "r1", "r8"});
    EXPECT_EQ(selection.selectedId(), "r1");
    EXPECT_EQ(selection.selectedIndex(), 1);

    Recorder recorded(selection);
    const int& changes = recorded.changes;
    rows.removeRows(1, 1);
    EXPECT_TRUE(selection.selectedId().isEmpty());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(selection.selectedIndex(), -1) << "Return opens nothing";
}

TEST_F(ListSelectionTest, AMoveBeforeTheRowsChangeTreatsAMissingIdAsNoSelection)
{
    setRows(4);
    selection.move(1);
    selection.move(1);
    ASSERT_EQ(selection.selectedId(), "r1");
    // The model changes the id in place without telling anyone yet: the
    // selection still holds r1, which no row has.
    {
        const QSignalBlocker quiet(rows);
        rows.setData(rows.index(1), QStringLiteral("x1"));
    }
    EXPECT_EQ(selection.selectedIndex(), -1);
    selection.move(-1);
    EXPECT_EQ(selection.selectedId(), "r3") << "Up with no valid selection picks the last row";
}

TEST_F(ListSelectionTest, RestoreSelectsOnceAndCentres)
{
    setRows(3);
    selection.setRestoreId(QStringLiteral("r7"));
    Recorder recorded(selection);
    auto& reveals = recorded.reveals;
    selection.restore();
    EXPECT_TRUE(selection.selectedId().isEmpty()) << "not there yet";
    EXPECT_FALSE(selection.restored());

    // It turns up in a later update.
    setRows(10);
    EXPECT_EQ(selection.selectedId(), "r7");
    EXPECT_TRUE(selection.restored());
    ASSERT_EQ(reveals.size(), 1);
    EXPECT_EQ(reveals[0].index, 7);
    EXPECT_TRUE(reveals[0].centre) << "the restore centres the row";

    // After one success a new id has no effect, also once the selection
    // has gone.
    selection.setRestoreId(QStringLiteral("r2"));
    rows.setStringList({"r0", "r2"});
    EXPECT_TRUE(selection.selectedId().isEmpty());
    selection.restore();
    EXPECT_TRUE(selection.selectedId().isEmpty());
}

TEST_F(ListSelectionTest, RestoreNeverOverridesASelection)
{
    setRows(5);
    selection.move(1);
    selection.setRestoreId(QStringLiteral("r3"));
    selection.restore();
    EXPECT_EQ(selection.selectedId(), "r0");
    EXPECT_FALSE(selection.restored()) << "still to come, should the selection go";
    rows.setStringList({"r3", "r4"});
    EXPECT_EQ(selection.selectedId(), "r3");
    EXPECT_TRUE(selection.restored());
}

// A level's list selects its first row, so that Return opens it at once:
// the choice follows the first row while the rows come in, gives way to the
// row to restore, and stays where the user moved.
TEST_F(ListSelectionTest, WithNothingElseTheFirstRowIsSelected)
{
    selection.setSelectsFirstRow(true);
    EXPECT_TRUE(selection.selectedId().isEmpty()) << "no rows yet";
    setRows(3);
    EXPECT_EQ(selection.selectedId(), "r0");
    EXPECT_EQ(selection.selectedIndex(), 0) << "Return opens the first row";

    // A row arriving above it becomes the first row and the selection.
    rows.setStringList({"r5", "r0", "r1"});
    EXPECT_EQ(selection.selectedId(), "r5");

    // Once the user moved, the selection stays on its row.
    selection.move(1);
    EXPECT_EQ(selection.selectedId(), "r0");
    rows.setStringList({"r9", "r5", "r0"});
    EXPECT_EQ(selection.selectedId(), "r0");

    // Its row gone, the first row is selected again.
    rows.setStringList({"r9", "r5"});
    EXPECT_EQ(selection.selectedId(), "r9");
}

TEST_F(ListSelectionTest, TheRowToRestoreTakesThePlaceOfTheFirstRow)
{
    selection.setSelectsFirstRow(true);
    selection.setRestoreId(QStringLiteral("r7"));
    setRows(3);
    EXPECT_EQ(selection.selectedId(), "r0") << "the row to restore is not there yet";
    EXPECT_FALSE(selection.restored());
    Recorder recorded(selection);
    setRows(10);
    EXPECT_EQ(selection.selectedId(), "r7");
    EXPECT_TRUE(selection.restored());
    ASSERT_FALSE(recorded.reveals.empty());
    EXPECT_EQ(recorded.reveals.back().index, 7);
    EXPECT_TRUE(recorded.reveals.back().centre);

    // A restore row that is there at once is selected at once.
    ListSelection back;
    back.setIdRole(QStringLiteral("display"));
    back.setRestoreId(QStringLiteral("r4"));
    back.setSelectsFirstRow(true);
    back.setModel(&rows);
    EXPECT_EQ(back.selectedId(), "r4");

    // A row the user chose is never replaced by the restore.
    ListSelection moved;
    moved.setIdRole(QStringLiteral("display"));
    moved.setSelectsFirstRow(true);
    moved.setModel(&rows);
    moved.move(1);
    moved.setRestoreId(QStringLiteral("r6"));
    moved.restore();
    EXPECT_EQ(moved.selectedId(), "r1");
}

TEST_F(ListSelectionTest, SelectionSurvivesAModelReset)
{
    setRows(5);
    selection.move(1);
    selection.move(1);
    Recorder recorded(selection);
    const int& changes = recorded.changes;
    setRows(5);
    EXPECT_EQ(selection.selectedId(), "r1");
    EXPECT_EQ(changes, 0);
}

TEST(ListSelectionBack, WhatsThisWinsOverLeaving)
{
    EXPECT_EQ(ListSelection::backChoice(true, true), ListSelection::DismissWhatsThis);
    EXPECT_EQ(ListSelection::backChoice(true, false), ListSelection::DismissWhatsThis);
    EXPECT_EQ(ListSelection::backChoice(false, true), ListSelection::Leave);
    EXPECT_EQ(ListSelection::backChoice(false, false), ListSelection::Stay);
}

} // namespace
