/*
 * Checks that a list model handed a whole new list announces at most one removed and one inserted
 * range, leaving out the rows both lists share at their start and end, and does not reset, so that
 * a view can keep the rows that stay.
 */
#include "ui/review/urilistmodel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace pq::ui::review {
namespace {

struct DiffCase {
    const char* name;
    QStringList from;
    QStringList to;
    // (first, last) of each removal, then of each insertion.
    QList<QPair<int, int>> removed;
    QList<QPair<int, int>> inserted;
};

// Both row signals carry the parent, the first row and the last row, hence arguments 1 and 2.
QList<QPair<int, int>> rangesOf(const QSignalSpy& spy)
{
    QList<QPair<int, int>> out;
    for (const auto& args : spy)
        out.append({args.at(1).toInt(), args.at(2).toInt()});
    return out;
}

TEST(UriListModel, AnnouncesOnlyTheRowsBetweenTheSharedStartAndEnd)
{
    // With a, a becoming a, the shared start claims the first row, so row 1 is the one removed. A
    // replaced row is a removal and an insertion at the same place.
    const DiffCase cases[] = {
        {"one rated in the middle", {"a", "b", "c", "d"}, {"a", "c", "d"}, {{1, 1}}, {}},
        {"its undo", {"a", "c", "d"}, {"a", "b", "c", "d"}, {}, {{1, 1}}},
        {"the first rated", {"a", "b"}, {"b"}, {{0, 0}}, {}},
        {"the last rated", {"a", "b"}, {"a"}, {{1, 1}}, {}},
        {"all rated", {"a", "b"}, {}, {{0, 1}}, {}},
        {"filled", {}, {"a", "b"}, {}, {{0, 1}}},
        {"one replaced", {"a", "b", "c"}, {"a", "x", "c"}, {{1, 1}}, {{1, 1}}},
        {"repeated uri", {"a", "a"}, {"a"}, {{1, 1}}, {}},
        {"same", {"a"}, {"a"}, {}, {}},
    };
    for (const DiffCase& c : cases) {
        UriListModel model;
        model.setUris(c.from);
        // The spies are attached after the first list is set, so filling the model is not counted.
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &UriListModel::urisChanged);
        model.setUris(c.to);
        EXPECT_EQ(rangesOf(removed), c.removed) << c.name;
        EXPECT_EQ(rangesOf(inserted), c.inserted) << c.name;
        EXPECT_EQ(resets.count(), 0) << c.name;
        EXPECT_EQ(changed.count(), c.from == c.to ? 0 : 1) << c.name;
        EXPECT_EQ(model.uris(), c.to) << c.name;
        // Must stop the test on a mismatch, because the loop indexes the expected list by the
        // model's rows.
        ASSERT_EQ(model.rowCount(), c.to.size()) << c.name;
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(model.data(model.index(row), UriListModel::UriRole).toString(), c.to[row]) << c.name;
    }
}

TEST(UriListModel, HasOneRoleNamedUri)
{
    UriListModel model;
    model.setUris({"a"});
    EXPECT_EQ(model.roleNames().value(UriListModel::UriRole), QByteArray("uri"));
    EXPECT_FALSE(model.data(model.index(0), Qt::DecorationRole).isValid());
    // Row 3 does not exist, so the index is invalid and the model must answer with an empty value.
    EXPECT_FALSE(model.data(model.index(3), UriListModel::UriRole).isValid());
}

} // namespace
} // namespace pq::ui::review
