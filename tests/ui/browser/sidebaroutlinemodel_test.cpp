// The sidebar's tree over a real model: the Photo Library group only with
// usable access, the folder outline and the add row, the roles, selection
// both ways, and expansion kept by node id across reloads. Every model runs
// under QAbstractItemModelTester.
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "ui/browser/sidebaroutlinemodel.h"
#include "ui/browser/support/browserfixture.h"
#include "session/scope/support/outlinenodes.h"

namespace pq::ui::browser::test {
namespace {

using photolibrary::AuthorizationStatus;
using sources::AlbumOutlineNode;
using Kind = AlbumOutlineNode::Kind;
using RowKind = SidebarOutlineModel::RowKind;

// Puts a sidebar and its consistency checker on top of the base fixture's model. A test calls
// makeSidebar first and showOutlines after it, since the outlines are set on the model that
// makeSidebar creates.
class SidebarOutlineModelTest : public BrowserFixture {
protected:
    // The access is set before the model exists and refreshed before the sidebar is built, so the
    // sidebar's first rows already reflect it. The tester comes last because it checks the
    // finished sidebar; in Fatal mode a broken model rule aborts the run instead of failing one
    // expectation.
    SidebarOutlineModel& makeSidebar(AuthorizationStatus access = AuthorizationStatus::authorized)
    {
        setPhotoAccess(access);
        makeModel();
        m_model->catalog()->photos()->refreshAuthorizationState();
        m_sidebar = std::make_unique<SidebarOutlineModel>(*m_model);
        m_tester = std::make_unique<QAbstractItemModelTester>(m_sidebar.get(),
                                                              QAbstractItemModelTester::FailureReportingMode::Fatal);
        return *m_sidebar;
    }

    // Undoes makeSidebar in reverse: the tester watches the sidebar, and the sidebar was built
    // over *m_model, so both must be gone before the base fixture cleans up.
    void TearDown() override
    {
        m_tester.reset();
        m_sidebar.reset();
        BrowserFixture::TearDown();
    }

    // Gives the same two outlines on each call, which lets a test call it twice to check that
    // equal content is no change. A folder's node id is its root id, then a slash and the relative
    // path if there is one: "r1" for the root, "r1/Day 1" for its subfolder.
    void showOutlines()
    {
        m_model->setAlbumOutline({
            libraryNode(QStringLiteral("recents"), QStringLiteral("Recents"), Kind::recents, 12),
            libraryNode(QStringLiteral("all"), QStringLiteral("All Photos"), Kind::allPhotos, 40),
            libraryNode(QStringLiteral("f1"), QStringLiteral("Trips"), Kind::folder, 0,
                        {libraryNode(QStringLiteral("a1"), QStringLiteral("Rome"), Kind::userAlbum, 1),
                         libraryNode(QStringLiteral("s1"), QStringLiteral("Favourites"), Kind::smartAlbum, 0)}),
        });
        m_model->setFolderOutline({
            folderNode(QStringLiteral("r1"), {}, QStringLiteral("Trip"), 30,
                       {folderNode(QStringLiteral("r1"), QStringLiteral("Day 1"), QStringLiteral("Day 1"), 10)}),
            folderNode(QStringLiteral("r2"), {}, QStringLiteral("Garden"), 5),
        });
    }

    // The titles of the top rows, or of a row's children.
    QStringList titles(const QModelIndex& parent = {}) const
    {
        QStringList out;
        for (int row = 0; row < m_sidebar->rowCount(parent); ++row)
            out << m_sidebar->index(row, 0, parent).data(SidebarOutlineModel::TitleRole).toString();
        return out;
    }

    // Looks the row up afresh by node id on each call, so it stays usable after a reset, when an
    // index kept from before would be stale.
    QVariant role(const QString& id, int role) const { return m_sidebar->indexOf(id).data(role); }

    // Declared before the tester so that, even without TearDown, the tester is destroyed first.
    std::unique_ptr<SidebarOutlineModel> m_sidebar;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

TEST_F(SidebarOutlineModelTest, WithAccessThePhotoLibraryGroupComesFirst)
{
    auto& sidebar = makeSidebar();
    showOutlines();
    EXPECT_TRUE(sidebar.showsPhotoLibrary());
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Photo Library"), QStringLiteral("Trip"), QStringLiteral("Garden"),
                                     QStringLiteral("Add Folder…")}));
    // The group takes row 0 and the two folder roots rows 1 and 2, which puts the add row at 3.
    const QModelIndex group = sidebar.index(0, 0);
    EXPECT_EQ(group.data(SidebarOutlineModel::RowKindRole).toInt(), int(RowKind::PhotoLibraryGroup));
    EXPECT_FALSE(group.data(SidebarOutlineModel::SelectableRole).toBool());
    EXPECT_EQ(group.data(SidebarOutlineModel::SymbolRole).toString(), QStringLiteral("photo.on.rectangle.angled"));
    EXPECT_EQ(titles(group),
              (QStringList{QStringLiteral("Recents"), QStringLiteral("All Photos"), QStringLiteral("Trips")}));
    // The lookup by id also reaches rows below the top level: "f1" is a child of the group, and
    // its own children hang under it.
    EXPECT_EQ(titles(sidebar.indexOf(QStringLiteral("f1"))), (QStringList{QStringLiteral("Rome"), QStringLiteral("Favourites")}));
    const QModelIndex add = sidebar.index(3, 0);
    EXPECT_EQ(add.data(SidebarOutlineModel::RowKindRole).toInt(), int(RowKind::AddFolder));
    EXPECT_EQ(add.data(SidebarOutlineModel::SymbolRole).toString(), QStringLiteral("plus"));
    EXPECT_FALSE(add.data(SidebarOutlineModel::SelectableRole).toBool());
}

TEST_F(SidebarOutlineModelTest, WithoutAccessTheWayToTheLibraryInItsPlaceThenFolderRootsAndTheAddRow)
{
    // One sidebar serves all three states: the first pass builds it, the later ones change the
    // access under a live model.
    for (const auto state : {AuthorizationStatus::notDetermined, AuthorizationStatus::denied, AuthorizationStatus::restricted}) {
        SCOPED_TRACE(int(state));
        setPhotoAccess(state);
        if (!m_sidebar)
            makeSidebar(state);
        m_model->catalog()->photos()->refreshAuthorizationState();
        // The albums are set here as well, so the missing group is due to the access and not to an
        // empty album outline.
        showOutlines();
        EXPECT_FALSE(m_sidebar->showsPhotoLibrary());
        EXPECT_EQ(titles(), (QStringList{QStringLiteral("Photo Library…"), QStringLiteral("Trip"), QStringLiteral("Garden"),
                                         QStringLiteral("Add Folder…")}));
        const QModelIndex access = m_sidebar->index(0, 0);
        EXPECT_EQ(access.data(SidebarOutlineModel::RowKindRole).toInt(), int(RowKind::PhotoLibraryAccess));
        EXPECT_EQ(access.data(SidebarOutlineModel::NodeIdRole).toString(), SidebarOutlineModel::photoLibraryAccessID);
        EXPECT_FALSE(access.data(SidebarOutlineModel::SelectableRole).toBool());
        EXPECT_FALSE(access.data(SidebarOutlineModel::IsFolderRootRole).toBool());
        // The access row stands for no outline node, yet it has an id of its own and can be found
        // by it like the others.
        EXPECT_EQ(m_sidebar->indexOf(SidebarOutlineModel::photoLibraryAccessID), access);
    }
}

TEST_F(SidebarOutlineModelTest, AFolderRowSaysHowManyOfItsFilesCouldNotBeRead)
{
    makeSidebar();
    showOutlines();
    // With nothing left out both texts are empty, not a text with a zero in it.
    EXPECT_EQ(role(QStringLiteral("r1"), SidebarOutlineModel::UnreadableTextRole).toString(), QString());
    EXPECT_EQ(role(QStringLiteral("r1"), SidebarOutlineModel::UnreadableShortTextRole).toString(), QString());

    // The walk left files out: the same rows, new counts.
    QSignalSpy changed(m_sidebar.get(), &QAbstractItemModel::dataChanged);
    // One file takes the singular wording, three the plural; the short text has the same form for
    // both.
    for (const int leftOut : {1, 3}) {
        SCOPED_TRACE(leftOut);
        auto folders = m_model->folderOutline();
        // The root and its subfolder get the same count while "r2" is left alone, so its text must
        // stay empty in both passes.
        folders[0].leftOutCount = leftOut;
        folders[0].children[0].leftOutCount = leftOut;
        m_model->setFolderOutline(folders);
        const QString text = leftOut == 1 ? QStringLiteral(u"1 file couldn’t be read")
                                          : QStringLiteral(u"%1 files couldn’t be read").arg(leftOut);
        EXPECT_EQ(role(QStringLiteral("r1"), SidebarOutlineModel::UnreadableTextRole).toString(), text);
        EXPECT_EQ(role(QStringLiteral("r1"), SidebarOutlineModel::UnreadableShortTextRole).toString(),
                  QStringLiteral("%1 unreadable").arg(leftOut));
        EXPECT_EQ(role(QStringLiteral("r1/Day 1"), SidebarOutlineModel::UnreadableTextRole).toString(), text);
        EXPECT_EQ(role(QStringLiteral("r2"), SidebarOutlineModel::UnreadableTextRole).toString(), QString());
    }
    // Two rows change in each of two passes. The bound asks for no more than one signal a pass, so
    // it doesn't fix how the changes are grouped.
    EXPECT_GE(changed.count(), 2) << "counts change in place";
}

TEST_F(SidebarOutlineModelTest, RowsCarryTheirNodesRoles)
{
    makeSidebar();
    showOutlines();
    // The folder symbol doesn't make a row a folder root: "f1" is an album folder and "r1/Day 1" a
    // subfolder, and both must report false.
    struct Case {
        const char* id;
        const char* symbol;
        const char* countText;
        bool folderRoot;
    };
    for (const Case& c : {Case{"recents", "clock", "12", false}, Case{"all", "photo.on.rectangle", "40", false},
                          Case{"f1", "folder", "", false}, Case{"a1", "rectangle.stack", "1", false},
                          Case{"s1", "rectangle.stack", "", false}, Case{"r1", "folder", "30", true},
                          Case{"r1/Day 1", "folder", "10", false}, Case{"r2", "folder", "5", true}}) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromUtf8(c.id);
        // Stops here for a missing row, because an invalid index yields empty values, and those
        // would match the empty count text expected for "f1" and "s1".
        ASSERT_TRUE(m_sidebar->indexOf(id).isValid());
        EXPECT_EQ(role(id, SidebarOutlineModel::NodeIdRole).toString(), id);
        EXPECT_EQ(role(id, SidebarOutlineModel::SymbolRole).toString(), QString::fromUtf8(c.symbol));
        EXPECT_EQ(role(id, SidebarOutlineModel::CountTextRole).toString(), QString::fromUtf8(c.countText));
        EXPECT_EQ(role(id, SidebarOutlineModel::IsFolderRootRole).toBool(), c.folderRoot);
        EXPECT_TRUE(role(id, SidebarOutlineModel::SelectableRole).toBool());
    }
    // Zero and negative counts give no text, so a row shows a number from 1 up. Large numbers get
    // no group separators.
    EXPECT_EQ(SidebarOutlineModel::countText(0), QString());
    EXPECT_EQ(SidebarOutlineModel::countText(-3), QString());
    EXPECT_EQ(SidebarOutlineModel::countText(1), QStringLiteral("1"));
    EXPECT_EQ(SidebarOutlineModel::countText(123456), QStringLiteral("123456"));
}

TEST_F(SidebarOutlineModelTest, SelectionGoesBothWays)
{
    auto& sidebar = makeSidebar();
    showOutlines();
    // The first spy counts changes of the model's selection, the second the sidebar's row updates;
    // together they show that one selection causes one of each.
    QSignalSpy assigned(m_model.get(), &LibraryBrowserModel::selectedNodeIDChanged);
    QSignalSpy rows(&sidebar, &QAbstractItemModel::dataChanged);

    sidebar.select(sidebar.indexOf(QStringLiteral("r2")));
    EXPECT_EQ(m_model->selectedNodeIDText(), QStringLiteral("r2"));
    EXPECT_TRUE(role(QStringLiteral("r2"), SidebarOutlineModel::SelectedRole).toBool());
    EXPECT_EQ(assigned.count(), 1);
    // One update, for "r2" gaining its mark. The move further down gives two, as there an old row
    // loses its mark as well.
    EXPECT_EQ(rows.count(), 1);

    // The same node again assigns nothing; the group and the add row are
    // not selectable.
    sidebar.select(sidebar.indexOf(QStringLiteral("r2")));
    sidebar.select(sidebar.index(0, 0));
    // The add row is the last top row, however many folder roots come before it.
    sidebar.select(sidebar.index(sidebar.rowCount() - 1, 0));
    EXPECT_EQ(assigned.count(), 1);
    EXPECT_EQ(m_model->selectedNodeIDText(), QStringLiteral("r2"));

    // The model moves the selection: the old row and the new one change.
    rows.clear();
    // From here the change starts at the model and not at the sidebar. "r2" is a top row and "a1"
    // sits two levels down in the library group, so one range of rows can't cover both.
    m_model->setSelectedNodeID(QStringLiteral("a1"));
    EXPECT_FALSE(role(QStringLiteral("r2"), SidebarOutlineModel::SelectedRole).toBool());
    EXPECT_TRUE(role(QStringLiteral("a1"), SidebarOutlineModel::SelectedRole).toBool());
    EXPECT_EQ(rows.count(), 2);
}

TEST_F(SidebarOutlineModelTest, UnchangedOutlinesDoNotResetTheRows)
{
    auto& sidebar = makeSidebar();
    showOutlines();
    QSignalSpy resets(&sidebar, &QAbstractItemModel::modelReset);
    // Builds equal outlines anew, so the comparison has to go by content for the rows to stay.
    showOutlines();
    m_model->refreshHasAnySource();
    EXPECT_EQ(resets.count(), 0);
    // Dropping "r1" changes which rows exist, so this takes a reset, and the new count of "r2", 6
    // instead of 5, arrives with it.
    m_model->setFolderOutline({folderNode(QStringLiteral("r2"), {}, QStringLiteral("Garden"), 6)});
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(role(QStringLiteral("r2"), SidebarOutlineModel::CountTextRole).toString(), QStringLiteral("6"));
}

TEST_F(SidebarOutlineModelTest, NewCountsOfTheSameRowsChangeOnlyThoseRows)
{
    auto& sidebar = makeSidebar();
    showOutlines();
    // Selected before the counts change, to show at the end that an update in place keeps the
    // selection.
    m_model->setSelectedNodeID(QStringLiteral("r1/Day 1"));
    QSignalSpy resets(&sidebar, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&sidebar, &QAbstractItemModel::dataChanged);
    // Three photos of Day 1 left the folder.
    std::vector<sources::AlbumOutlineNode> folders = m_model->folderOutline();
    // The root's count includes its subfolder's, so three photos fewer lower both: 30 to 27 and 10
    // to 7.
    folders[0].estimatedCount = 27;
    folders[0].children[0].estimatedCount = 7;
    m_model->setFolderOutline(folders);
    EXPECT_EQ(resets.count(), 0);
    // One signal each for "r1" and "r1/Day 1"; "r2" keeps its 5 and gets none.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(role(QStringLiteral("r1"), SidebarOutlineModel::CountRole).toInt(), 27);
    EXPECT_EQ(role(QStringLiteral("r1/Day 1"), SidebarOutlineModel::CountTextRole).toString(), QStringLiteral("7"));
    EXPECT_EQ(role(QStringLiteral("r2"), SidebarOutlineModel::CountRole).toInt(), 5);
    EXPECT_TRUE(role(QStringLiteral("r1/Day 1"), SidebarOutlineModel::SelectedRole).toBool());
    // The library's counts alike.
    std::vector<sources::AlbumOutlineNode> albums = m_model->albumOutline();
    // Recents goes from 12 to 13. The spy isn't cleared in between, so its total rises from 2 to
    // 3.
    albums[0].estimatedCount += 1;
    m_model->setAlbumOutline(albums);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(SidebarOutlineModelTest, ExpansionIsKeptByIdAcrossReloads)
{
    auto& sidebar = makeSidebar();
    showOutlines();
    // The group starts open, everything else closed.
    EXPECT_TRUE(sidebar.isExpanded(SidebarOutlineModel::photoLibraryGroupID));
    EXPECT_FALSE(sidebar.isExpanded(QStringLiteral("r1")));
    // An open row is represented by its first child: the open group gives "recents".
    EXPECT_EQ(sidebar.revealIndexes(), (QModelIndexList{sidebar.indexOf(QStringLiteral("recents"))}));

    sidebar.setExpanded(QStringLiteral("r1"), true);
    sidebar.setExpanded(QStringLiteral("f1"), true);
    // "r1" moves from first to second folder root and "r2" goes away. Expansion kept by position
    // would now open "r0" instead.
    m_model->setFolderOutline({folderNode(QStringLiteral("r0"), {}, QStringLiteral("New")), m_model->folderOutline()[0]});
    EXPECT_EQ(sidebar.revealIndexes(),
              (QModelIndexList{sidebar.indexOf(QStringLiteral("recents")), sidebar.indexOf(QStringLiteral("a1")),
                               sidebar.indexOf(QStringLiteral("r1/Day 1"))}));

    // A row inside a closed group is not revealed.
    sidebar.setExpanded(SidebarOutlineModel::photoLibraryGroupID, false);
    // "f1" was never closed, but its child "a1" drops out too, since the group above it is closed.
    EXPECT_EQ(sidebar.revealIndexes(), (QModelIndexList{sidebar.indexOf(QStringLiteral("r1/Day 1"))}));
}

TEST_F(SidebarOutlineModelTest, TheGroupsExpansionSurvivesItsAbsence)
{
    auto& sidebar = makeSidebar();
    showOutlines();
    // Closed is not the group's starting state, so if its expansion were lost with the row, the
    // group would come back open and the test would fail.
    sidebar.setExpanded(SidebarOutlineModel::photoLibraryGroupID, false);
    setPhotoAccess(AuthorizationStatus::denied);
    // Setting the access alone isn't relied on: the refresh follows each change, and the group's
    // presence is checked after it.
    m_model->catalog()->photos()->refreshAuthorizationState();
    EXPECT_FALSE(sidebar.showsPhotoLibrary());
    setPhotoAccess(AuthorizationStatus::authorized);
    m_model->catalog()->photos()->refreshAuthorizationState();
    ASSERT_TRUE(sidebar.showsPhotoLibrary());
    EXPECT_FALSE(sidebar.isExpanded(SidebarOutlineModel::photoLibraryGroupID));
    // With the group closed and no folder ever opened, there is nothing to reveal.
    EXPECT_TRUE(sidebar.revealIndexes().isEmpty());
}

} // namespace
} // namespace pq::ui::browser::test
