// The rows a level shows, diffed by id under QAbstractItemModelTester:
// removals, insertions, moves and content changes reach the view as such;
// a new epoch or an id given twice resets.
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "ui/list/browserrowlistmodel.h"
#include "ui/list/listselection.h"

namespace pq::ui::list {
namespace {

using kit::BrowserRow;
using Update = BrowserRowListModel::Update;

BrowserRow row(const std::string& id, std::int64_t members = 2)
{
    BrowserRow r;
    r.id = id;
    r.title = "Row " + id;
    r.memberCount = members;
    r.memberAssetURIs = {id + "/a", id + "/b"};
    return r;
}

std::vector<BrowserRow> rows(const std::vector<std::string>& ids)
{
    std::vector<BrowserRow> out;
    for (const auto& id : ids)
        out.push_back(row(id));
    return out;
}

// Reads the ids through data() and RowIdRole, the way a view does, rather than from the model's
// own row list.
std::vector<std::string> shownIDs(const BrowserRowListModel& model)
{
    std::vector<std::string> ids;
    for (int i = 0; i < model.rowCount(); ++i)
        ids.push_back(model.data(model.index(i), BrowserRowListModel::RowIdRole).toString().toStdString());
    return ids;
}

// Puts a fresh model under a consistency tester and signal spies for each test. The model is
// declared first because the other members take its address as they are constructed, and members
// are destroyed in reverse, so it outlives them. The spies listen from the start, so a test's
// first setRows is counted too unless the test clears them.
class RowListModel : public testing::Test {
protected:
    BrowserRowListModel model;
    // Fatal mode ends the program at the first inconsistency the tester finds, so a failure here
    // shows up as an abort and not as a failed expectation.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QSignalSpy resets{&model, &QAbstractItemModel::modelReset};
    QSignalSpy removed{&model, &QAbstractItemModel::rowsRemoved};
    QSignalSpy inserted{&model, &QAbstractItemModel::rowsInserted};
    QSignalSpy moved{&model, &QAbstractItemModel::rowsMoved};
    QSignalSpy changed{&model, &QAbstractItemModel::dataChanged};
};

TEST_F(RowListModel, TheFirstListAndANewEpochReset)
{
    model.setRows(rows({"a", "b"}), 0);
    EXPECT_EQ(model.lastUpdate(), Update::reset);
    // The rows are the same; the epoch going from 0 to 1 is enough to force a reset.
    model.setRows(rows({"a", "b"}), 1);
    EXPECT_EQ(model.lastUpdate(), Update::reset);
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(model.epoch(), 1);
}

TEST_F(RowListModel, ListsOfTheSameEpochAreDiffedByID)
{
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::vector<std::string> after;
        // These three count signals, not rows: dropping b and c from a, b, c, d is one adjacent
        // run and so one rowsRemoved, while dropping b and d from a to e takes two.
        int removes;
        int inserts;
        int moves;
    };
    // In "everything at once", a and c go in two removals, d moves ahead of b in one move, and e
    // and f arrive at opposite ends in two insertions.
    const Case cases[] = {
        {"unchanged", {"a", "b", "c"}, {"a", "b", "c"}, 0, 0, 0},
        {"one removed in the middle", {"a", "b", "c"}, {"a", "c"}, 1, 0, 0},
        {"a run removed at once", {"a", "b", "c", "d"}, {"a", "d"}, 1, 0, 0},
        {"two apart removed", {"a", "b", "c", "d", "e"}, {"a", "c", "e"}, 2, 0, 0},
        {"inserted at the front and end", {"b", "c"}, {"a", "b", "c", "d"}, 0, 2, 0},
        {"a run inserted at once", {"a", "d"}, {"a", "b", "c", "d"}, 0, 1, 0},
        {"one moved up", {"a", "b", "c"}, {"c", "a", "b"}, 0, 0, 1},
        {"everything at once", {"a", "b", "c", "d"}, {"e", "d", "b", "f"}, 2, 2, 1},
        {"to empty", {"a", "b"}, {}, 1, 0, 0},
        {"from empty", {}, {"a", "b"}, 0, 1, 0},
    };
    for (const Case& c : cases) {
        // A previous case leaves the model at epoch 8, so setting the start list at 8 directly
        // would diff it. Passing through 7 makes both calls resets, and each case starts from its
        // own list.
        model.setRows(rows(c.before), 7);
        model.setRows(rows(c.before), 8);
        resets.clear();
        removed.clear();
        inserted.clear();
        moved.clear();
        model.setRows(rows(c.after), 8);
        EXPECT_EQ(shownIDs(model), c.after) << c.name;
        EXPECT_EQ(model.lastUpdate(), Update::diff) << c.name;
        EXPECT_EQ(resets.count(), 0) << c.name;
        EXPECT_EQ(removed.count(), c.removes) << c.name;
        EXPECT_EQ(inserted.count(), c.inserts) << c.name;
        EXPECT_EQ(moved.count(), c.moves) << c.name;
        // Looks each id up and back again, which fails if the id lookup still holds positions from
        // before the update.
        for (const auto& id : c.after)
            EXPECT_EQ(model.idAt(model.indexOfID(QString::fromStdString(id))).toStdString(), id) << c.name;
    }
}

TEST_F(RowListModel, AChangedRowAnnouncesItsOwnDataOnly)
{
    model.setRows(rows({"a", "b", "c"}), 0);
    auto next = rows({"a", "b", "c"});
    next[1].title = "Renamed";
    next[1].isPendingScan = true;
    model.setRows(next, 0);
    // Two fields differ in row b, yet one dataChanged covers them. The first list came in by a
    // reset and added none. ASSERT stops here on a miss, since at(0) needs an entry.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(model.data(model.index(1), BrowserRowListModel::TitleRole).toString(), QStringLiteral("Renamed"));
    EXPECT_TRUE(model.data(model.index(1), BrowserRowListModel::IsPendingScanRole).toBool());
}

TEST_F(RowListModel, AnIDTwiceInEitherListResets)
{
    model.setRows(rows({"a", "b"}), 0);
    model.setRows(rows({"a", "a", "b"}), 0);
    EXPECT_EQ(model.lastUpdate(), Update::reset);
    EXPECT_EQ(shownIDs(model), (std::vector<std::string>{"a", "a", "b"}));
    // The shown list has a repeat now: the next list resets too.
    model.setRows(rows({"a", "b"}), 0);
    EXPECT_EQ(model.lastUpdate(), Update::reset);
    EXPECT_EQ(resets.count(), 3);
}

TEST_F(RowListModel, TwoThousandRowsWithTenChangedEmitNoReset)
{
    std::vector<std::string> ids;
    for (int i = 0; i < 2000; ++i)
        ids.push_back("row" + std::to_string(i));
    model.setRows(rows(ids), 3);
    resets.clear();
    auto next = rows(ids);
    // Touches rows 0, 150 and so on up to 1350; no two are neighbours, so ten separate dataChanged
    // signals are expected.
    for (int i = 0; i < 10; ++i)
        next[std::size_t(i * 150)].recoverableCount = 5;
    model.setRows(next, 3);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(changed.count(), 10);
    EXPECT_EQ(model.lastUpdate(), Update::diff);
    EXPECT_EQ(model.data(model.index(150), BrowserRowListModel::RecoverableCountRole).toLongLong(), 5);
}

TEST_F(RowListModel, ManyMovesFallBackToAReset)
{
    std::vector<std::string> ids;
    for (int i = 0; i < 600; ++i)
        ids.push_back("row" + std::to_string(i));
    model.setRows(rows(ids), 0);
    // Reversing puts each pair of rows in the wrong order, so a diff by single moves would need
    // 599 of them.
    std::vector<std::string> reversed(ids.rbegin(), ids.rend());
    model.setRows(rows(reversed), 0);
    EXPECT_EQ(model.lastUpdate(), Update::reset);
    EXPECT_EQ(shownIDs(model), reversed);
}

TEST_F(RowListModel, NamedChangesReachTheViewAsSuch)
{
    // A level that knows which rows it touched names them: the rest are
    // not compared, and the view sees removals, insertions and changes.
    model.setRows(rows({"a", "b", "c", "d", "e", "f"}), 0);
    resets.clear();
    std::vector<BrowserRow> now = rows({"a", "c", "x", "d", "e", "y", "b"});
    now[3].title = "Changed";
    BrowserRowListModel::Changes changes;
    // Removed counts positions in the old list, inserted and updated in the new one. Taking out 1
    // and 5 leaves a, c, d, e; filling 2, 5 and 6 with x, y and b gives the new list. So b is
    // removed and inserted again, not moved.
    changes.removed = {1, 5}; // b and f
    changes.inserted = {2, 5, 6};
    changes.updated = {3};
    const SharedRows shared = shareRows(now);
    model.applyChanges(shared, changes);
    EXPECT_EQ(model.lastUpdate(), Update::changes);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(shownIDs(model), (std::vector<std::string>{"a", "c", "x", "d", "e", "y", "b"}));
    EXPECT_EQ(rowValues(model.rows()), now);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.indexOfID(std::string("b")), 6);
    EXPECT_EQ(model.indexOfID(std::string("f")), -1);

    // A change that does not fit what is shown resets to the rows given.
    changes = {};
    // The list shown has seven rows, so position 9 cannot exist.
    changes.removed = {9};
    model.applyChanges(shareRows(rows({"a"})), changes);
    EXPECT_EQ(model.lastUpdate(), Update::reset);
    EXPECT_EQ(shownIDs(model), std::vector<std::string>{"a"});
}

TEST_F(RowListModel, RolesCarryTheRowsFields)
{
    BrowserRow r = row("s");
    r.kind = BrowserRow::Kind::stack;
    r.stackKind = kit::DuplicateStackKind::burstIdentifier;
    // Seconds since the Unix epoch, as the toSecsSinceEpoch check below shows.
    r.startDate = kit::Date{1.7e9};
    r.coverAssetURIs = {"s/a"};
    model.setRows({r}, 0);
    const QModelIndex at = model.index(0);
    EXPECT_EQ(model.data(at, BrowserRowListModel::KindRole).toString(), QStringLiteral("stack"));
    EXPECT_EQ(model.data(at, BrowserRowListModel::StackKindRole).toString(), QStringLiteral("burstIdentifier"));
    EXPECT_EQ(model.data(at, BrowserRowListModel::CoverURIsRole).toStringList(), QStringList{QStringLiteral("s/a")});
    EXPECT_EQ(model.data(at, BrowserRowListModel::StartDateRole).toDateTime().toSecsSinceEpoch(), 1700000000);
    // The selection test below finds rows by this very name through setIdRole.
    EXPECT_EQ(model.roleNames().value(BrowserRowListModel::RowIdRole), QByteArray("rowId"));
}

// The selected row and the row a selection restores are found whatever an
// update does to them: a row that moves leaves and comes back within one
// change, and a row inserted by a diff is found as it arrives.
TEST(BrowserRowListModelSelection, ARowThatMovesOrArrivesKeepsOrTakesTheSelection)
{
    BrowserRowListModel model;
    model.setRows(rows({"a", "b", "c"}), 1);
    ListSelection selection;
    selection.setIdRole(QStringLiteral("rowId"));
    selection.setModel(&model);
    // Nothing is selected yet, so the first step lands on a and the second on b.
    selection.move(1);
    selection.move(1);
    ASSERT_EQ(selection.selectedId(), QStringLiteral("b"));

    BrowserRowListModel::Changes moved;
    // b leaves old position 1 and enters new position 2, so the selected index must follow while
    // the id stays.
    moved.removed = {1};
    moved.inserted = {2};
    model.applyChanges(shareRows(rows({"a", "c", "b"})), moved);
    EXPECT_EQ(selection.selectedId(), QStringLiteral("b"));
    EXPECT_EQ(selection.selectedIndex(), 2);

    // Back from a level: the row opened comes in with the next rows.
    ListSelection restoring;
    restoring.setIdRole(QStringLiteral("rowId"));
    restoring.setModel(&model);
    // d is not in the model yet, so the request has to wait for the next setRows.
    restoring.setRestoreId(QStringLiteral("d"));
    // Epoch 1 again, so d arrives as an insertion rather than by a reset. Both selections watch
    // this model: one takes d, the other keeps b, now at position 3.
    model.setRows(rows({"a", "d", "c", "b"}), 1);
    EXPECT_EQ(restoring.selectedId(), QStringLiteral("d"));
    EXPECT_EQ(selection.selectedId(), QStringLiteral("b"));
}

} // namespace
} // namespace pq::ui::list
