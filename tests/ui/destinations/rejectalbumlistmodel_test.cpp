// The album list of the setup sheet as a model: its rows and roles, and the
// one marked row.
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "ui/destinations/rejectalbumlistmodel.h"

namespace pq::ui::destinations {
namespace {

using Entry = RejectAlbumListModel::Entry;

// Reads the marks through the model's role, as a view would, and returns the rows in ascending
// order. One comparison thus checks both that the right row is marked and that no other is.
std::vector<int> markedRows(const RejectAlbumListModel& model)
{
    std::vector<int> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row).data(RejectAlbumListModel::SelectedRole).toBool())
            rows.push_back(row);
    }
    return rows;
}

TEST(RejectAlbumListModel, RowsCarryTheAlbumsAndMarkAtMostOne)
{
    RejectAlbumListModel model;
    // Checks the model's consistency whenever it signals a change; in Fatal mode a violation ends
    // the whole test program.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setEntries({{QStringLiteral("a1"), QStringLiteral("Birds"), QString()},
                      {QStringLiteral("a2"), QStringLiteral("Rome"), QStringLiteral("Trips / Italy / ")},
                      {QStringLiteral("a2"), QStringLiteral("Rome again"), QStringLiteral("Work / ")}});
    ASSERT_EQ(model.rowCount(), 3);
    const QModelIndex rome = model.index(1);
    EXPECT_EQ(rome.data(RejectAlbumListModel::AlbumIdRole).toString(), QStringLiteral("a2"));
    EXPECT_EQ(rome.data(RejectAlbumListModel::TitleRole).toString(), QStringLiteral("Rome"));
    EXPECT_EQ(rome.data(RejectAlbumListModel::PathPrefixRole).toString(), QStringLiteral("Trips / Italy / "));
    // The label is prefix and title joined as they are: the prefix brings its own closing
    // separator.
    EXPECT_EQ(rome.data(RejectAlbumListModel::LabelRole).toString(), QStringLiteral("Trips / Italy / Rome"));
    EXPECT_EQ(model.roleNames().value(RejectAlbumListModel::AlbumIdRole), QByteArray("albumId"));
    EXPECT_TRUE(markedRows(model).empty());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setSelectedId(QStringLiteral("a1"));
    EXPECT_EQ(markedRows(model), std::vector<int>{0});
    // Two rows with one id (never in a real library): only the first is marked.
    model.setSelectedId(QStringLiteral("a2"));
    EXPECT_EQ(markedRows(model), std::vector<int>{1});
    // Marking row 0 gives one signal and moving the mark to row 1 touches two rows, hence at least
    // 3. The newly marked row must be announced last, as takeLast() reads it.
    ASSERT_GE(changed.count(), 3);
    const auto last = changed.takeLast();
    EXPECT_EQ(last.at(0).toModelIndex().row(), 1);
    EXPECT_EQ(last.at(2).value<QList<int>>(), QList<int>{RejectAlbumListModel::SelectedRole});

    // An id that no row has clears the mark, just as no id does.
    model.setSelectedId(QStringLiteral("gone"));
    EXPECT_TRUE(markedRows(model).empty());
    model.setSelectedId(std::nullopt);
    EXPECT_TRUE(markedRows(model).empty());

    // A new list keeps the selection by id.
    model.setSelectedId(QStringLiteral("a1"));
    model.setEntries({{QStringLiteral("a0"), QStringLiteral("Zoo"), QString()}, {QStringLiteral("a1"), QStringLiteral("Birds"), QString()}});
    // "a1" moved from row 0 to row 1 and the mark went with it.
    EXPECT_EQ(markedRows(model), std::vector<int>{1});
    EXPECT_EQ(model.find(QStringLiteral("a0"))->title, QStringLiteral("Zoo"));
    // An unknown id gives a null pointer, not an empty entry.
    EXPECT_EQ(model.find(QStringLiteral("nope")), nullptr);
}

} // namespace
} // namespace pq::ui::destinations
