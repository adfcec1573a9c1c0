// The rows of the window's sidebar, as a tree for a TreeView:
//
//   Photo Library            (only with usable photo-library access; not
//     Recents …               selectable; its expansion is kept while it is
//     albums and folders      absent)
//   Photo Library…           (in its place while the library cannot be
//                             used: opens the access prompt)
//   folder roots with their subfolders
//   Add Folder…
//
// Each row carries its node's id, title, symbol and count (shown only from
// 1 up). Selection is the model's selectedNodeID, both ways. Which rows are
// expanded is kept by node id, so a reload of the outlines keeps it; the
// view asks revealIndexes() after every reset and expands those. The model
// is rebuilt only when an outline's rows or the access really changed; new
// counts of the same rows change those rows' counts only.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include <QAbstractItemModel>
#include <QHash>
#include <QModelIndexList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "sources/contracts/albumoutlinenode.h"

namespace pq::ui::browser {

class LibraryBrowserModel;

class SidebarOutlineModel : public QAbstractItemModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the browser window's controller")

    Q_PROPERTY(bool showsPhotoLibrary READ showsPhotoLibrary NOTIFY showsPhotoLibraryChanged FINAL)

public:
    enum Role {
        NodeIdRole = Qt::UserRole + 1,
        TitleRole,
        SymbolRole,
        CountRole,
        // "%lld" of the count; empty below 1.
        CountTextRole,
        RowKindRole,
        SelectableRole,
        SelectedRole,
        // A folder root of the folder outline: it has "Remove Folder".
        IsFolderRootRole,
        // "1 file couldn’t be read", "3 files couldn’t be read"; empty
        // when every file below the folder could be read.
        UnreadableTextRole,
        // "3 unreadable", for the row itself; empty likewise.
        UnreadableShortTextRole,
    };
    Q_ENUM(Role)
    enum class RowKind { PhotoLibraryGroup, Node, AddFolder, PhotoLibraryAccess };
    Q_ENUM(RowKind)

    // The id the Photo Library group's expansion is kept under.
    static const QString photoLibraryGroupID;
    static const QString photoLibraryTitle;
    static const QString addFolderTitle;
    static const QString photoLibraryAccessID;
    static const QString photoLibraryAccessTitle;

    // Follows the model's outlines, selection and photo-library access.
    explicit SidebarOutlineModel(LibraryBrowserModel& model, QObject* parent = nullptr);
    ~SidebarOutlineModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool showsPhotoLibrary() const { return m_showsPhotoLibrary; }

    // The symbol of a node's kind.
    static QString symbolFor(sources::AlbumOutlineNode::Kind kind);
    // "%lld" of a count of 1 or more, else empty.
    static QString countText(int count);
    // What a folder says of its files left out, long and short.
    static QString unreadableText(int leftOut);
    static QString unreadableShortText(int leftOut);

    // Selects the row's node (the group and the add row are not
    // selectable); selecting the selected node assigns nothing.
    Q_INVOKABLE void select(const QModelIndex& index);
    Q_INVOKABLE void selectNode(const QString& nodeId) { select(indexOf(nodeId)); }
    // The row of a node id, or an invalid index.
    Q_INVOKABLE QModelIndex indexOf(const QString& nodeId) const;
    // The node of a row (none for the group and the add row).
    const sources::AlbumOutlineNode* node(const QModelIndex& index) const;

    Q_INVOKABLE bool isExpanded(const QString& nodeId) const { return m_expanded.contains(nodeId); }
    // The view's record of a row opened or closed by the user.
    Q_INVOKABLE void setExpanded(const QString& nodeId, bool expanded);
    // For each expanded row whose ancestors are all expanded, its first
    // child: expanding the view to these shows the kept expansion.
    Q_INVOKABLE QModelIndexList revealIndexes() const;

Q_SIGNALS:
    void showsPhotoLibraryChanged();

private:
    struct Item {
        RowKind kind = RowKind::Node;
        sources::AlbumOutlineNode node;
        // The folder outline's branch, where roots can be removed.
        bool inFolderOutline = false;
        Item* parent = nullptr;
        int row = 0;
        std::vector<std::unique_ptr<Item>> children;
        QString id() const;
    };

    void rebuildIfChanged();
    void rebuild();
    // The counts of the parent's node rows, in the order of `nodes`.
    void updateCounts(Item& parent, const std::vector<sources::AlbumOutlineNode>& nodes);
    void addNodes(Item& parent, const std::vector<sources::AlbumOutlineNode>& nodes, bool inFolderOutline);
    void selectionChanged();
    Item* itemAt(const QModelIndex& index) const;
    QModelIndex indexOf(const Item* item) const;
    void collectReveal(const Item& item, QModelIndexList& out) const;

    LibraryBrowserModel& m_model;
    // The invisible root; its children are the top rows.
    Item m_root;
    QHash<QString, Item*> m_byId;
    // What the rows were made from.
    std::vector<sources::AlbumOutlineNode> m_albumOutline;
    std::vector<sources::AlbumOutlineNode> m_folderOutline;
    bool m_showsPhotoLibrary = false;
    bool m_built = false;
    QString m_selectedID;
    std::set<QString> m_expanded;
};

} // namespace pq::ui::browser
