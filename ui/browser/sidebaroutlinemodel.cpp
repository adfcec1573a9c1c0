/*
 * Turns the browser model's album and folder outlines into a tree of owned items, whose addresses
 * serve as the internal pointers of the model indexes. Changes in outlines, sources or photo
 * access lead to rebuildIfChanged(), which does nothing, patches counts in place or resets the
 * tree, depending on how the outlines differ from the copies kept from last time. The browser
 * model owns the selection: select() only asks it for a node, and its signal returns through
 * selectionChanged() to refresh the rows. Expansion is kept by id and so outlasts a reset.
 */
#include "ui/browser/sidebaroutlinemodel.h"

#include "sources/catalog/photosourcecatalog.h"
#include "ui/browser/librarybrowsermodel.h"

namespace pq::ui::browser {

using sources::AlbumOutlineNode;

const QString SidebarOutlineModel::photoLibraryGroupID = QStringLiteral("sidebar.photoLibrary");
const QString SidebarOutlineModel::photoLibraryTitle = QStringLiteral("Photo Library");
const QString SidebarOutlineModel::addFolderTitle = QStringLiteral("Add Folder…");
const QString SidebarOutlineModel::photoLibraryAccessID = QStringLiteral("sidebar.photoLibraryAccess");
const QString SidebarOutlineModel::photoLibraryAccessTitle = QStringLiteral("Photo Library…");

namespace {

const QString addFolderID = QStringLiteral("sidebar.addFolder");

} // namespace

QString SidebarOutlineModel::Item::id() const
{
    switch (kind) {
    case RowKind::PhotoLibraryGroup:
        return photoLibraryGroupID;
    case RowKind::AddFolder:
        return addFolderID;
    case RowKind::PhotoLibraryAccess:
        return photoLibraryAccessID;
    case RowKind::Node:
        break;
    }
    // Only outline rows take their id from the node; the fixed rows have constant ids and leave
    // their node unfilled.
    return node.id;
}

SidebarOutlineModel::SidebarOutlineModel(LibraryBrowserModel& model, QObject* parent)
    : QAbstractItemModel(parent)
    , m_model(model)
{
    // The Photo Library group starts open; the rest starts closed.
    m_expanded.insert(photoLibraryGroupID);
    connect(&m_model, &LibraryBrowserModel::albumOutlineChanged, this, &SidebarOutlineModel::rebuildIfChanged);
    connect(&m_model, &LibraryBrowserModel::folderOutlineChanged, this, &SidebarOutlineModel::rebuildIfChanged);
    connect(&m_model, &LibraryBrowserModel::hasAnySourceChanged, this, &SidebarOutlineModel::rebuildIfChanged);
    connect(&m_model, &LibraryBrowserModel::selectedNodeIDChanged, this, &SidebarOutlineModel::selectionChanged);
    // Access can change without any outline changing, yet it decides between the library group and
    // the access row.
    if (sources::PhotoSource* photos = m_model.photoLibrary())
            connect(photos, &sources::PhotoSource::authorizationStateChanged, this,
                    &SidebarOutlineModel::rebuildIfChanged);
    // Taken before the rows are built, so that SelectedRole is right from the first read and
    // selectionChanged() has a value to compare with.
    m_selectedID = m_model.selectedNodeIDText();
    rebuild();
}

SidebarOutlineModel::~SidebarOutlineModel() = default;

namespace {

// The same rows: only counts may differ.
bool sameRows(const std::vector<AlbumOutlineNode>& a, const std::vector<AlbumOutlineNode>& b)
{
    // The four-iterator form also fails on lists of different length. A count going from 12 to 13
    // leaves the rows the same; a new title, a moved node or a change at any depth does not.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const AlbumOutlineNode& x, const AlbumOutlineNode& y) {
        return x.id == y.id && x.title == y.title && x.kind == y.kind && x.folderRootId == y.folderRootId
            && x.folderRelativePath == y.folderRelativePath && sameRows(x.children, y.children);
    });
}

} // namespace

void SidebarOutlineModel::rebuildIfChanged()
{
    if (m_built && m_showsPhotoLibrary == m_model.isPhotoAccessUsable() && m_albumOutline == m_model.albumOutline()
        && m_folderOutline == m_model.folderOutline())
        return;
    // Photos that come and go change counts only: the rows stay, with
    // their expansion and selection, and only their counts change.
    if (m_built && m_showsPhotoLibrary == m_model.isPhotoAccessUsable() && sameRows(m_albumOutline, m_model.albumOutline())
        && sameRows(m_folderOutline, m_model.folderOutline())) {
        // The copies are renewed first because updateCounts() reads from them and the next
        // comparison is made against them.
        m_albumOutline = m_model.albumOutline();
        m_folderOutline = m_model.folderOutline();
        // Album nodes hang below the library group and folder nodes directly below the root, so
        // each outline is matched against its own parent. With no group shown, the album counts
        // are only stored.
        for (const auto& top : m_root.children)
            if (top->kind == RowKind::PhotoLibraryGroup)
                updateCounts(*top, m_albumOutline);
        updateCounts(m_root, m_folderOutline);
        return;
    }
    rebuild();
}

void SidebarOutlineModel::updateCounts(Item& parent, const std::vector<AlbumOutlineNode>& nodes)
{
    // Counts outline rows alone, since the root also holds fixed rows. With the group, folders A
    // and B and the add row, A is paired with nodes[0] and B with nodes[1]. Pairing by position
    // relies on sameRows() having passed.
    std::size_t next = 0;
    for (const auto& child : parent.children) {
        if (child->kind != RowKind::Node || next >= nodes.size())
            continue;
        const AlbumOutlineNode& node = nodes[next++];
        if (child->node.estimatedCount != node.estimatedCount || child->node.leftOutCount != node.leftOutCount) {
            child->node.estimatedCount = node.estimatedCount;
            child->node.leftOutCount = node.leftOutCount;
            const QModelIndex row = indexOf(child.get());
            // The text roles are listed as well because they are derived from the two counts.
            Q_EMIT dataChanged(row, row, {CountRole, CountTextRole, UnreadableTextRole, UnreadableShortTextRole});
        }
        // Children are visited even when this row kept its counts, as theirs may have changed.
        updateCounts(*child, node.children);
    }
}

void SidebarOutlineModel::rebuild()
{
    // Remembered so that the change signal can wait until the reset is over and listeners find the
    // finished tree.
    const bool showedPhotoLibrary = m_showsPhotoLibrary;
    beginResetModel();
    m_built = true;
    m_showsPhotoLibrary = m_model.isPhotoAccessUsable();
    m_albumOutline = m_model.albumOutline();
    m_folderOutline = m_model.folderOutline();
    m_root.children.clear();
    // The map holds plain pointers to the items just freed, so it has to be emptied along with
    // them.
    m_byId.clear();

    // The stored row must equal the position in the parent's list, because indexOf() builds
    // indexes from it without searching.
    const auto append = [this](Item& parent, std::unique_ptr<Item> item) -> Item& {
        item->parent = &parent;
        item->row = int(parent.children.size());
        parent.children.push_back(std::move(item));
        return *parent.children.back();
    };
    if (m_showsPhotoLibrary) {
        auto group = std::make_unique<Item>();
        group->kind = RowKind::PhotoLibraryGroup;
        Item& added = append(m_root, std::move(group));
        addNodes(added, m_albumOutline, false);
    } else if (m_model.photoLibrary()) {
        // The way to the library stays in reach while folders are shown.
        auto access = std::make_unique<Item>();
        access->kind = RowKind::PhotoLibraryAccess;
        append(m_root, std::move(access));
    }
    // The order of top rows is the library group or access row, if there is one, then the folder
    // roots, then the add row. With the group and two roots, the add row is row 3.
    addNodes(m_root, m_folderOutline, true);
    auto add = std::make_unique<Item>();
    add->kind = RowKind::AddFolder;
    append(m_root, std::move(add));
    endResetModel();
    if (showedPhotoLibrary != m_showsPhotoLibrary)
        Q_EMIT showsPhotoLibraryChanged();
}

void SidebarOutlineModel::addNodes(Item& parent, const std::vector<AlbumOutlineNode>& nodes, bool inFolderOutline)
{
    for (const AlbumOutlineNode& node : nodes) {
        auto item = std::make_unique<Item>();
        item->kind = RowKind::Node;
        item->node = node;
        // The child items stand for the nested nodes, so they are not kept twice; a node handed
        // out by node() therefore has no children.
        item->node.children.clear();
        item->inFolderOutline = inFolderOutline;
        item->parent = &parent;
        item->row = int(parent.children.size());
        // Taken before the move, which leaves item null. The item itself stays at its address when
        // the parent's list grows, so map entries and indexes remain good until the next rebuild.
        Item& added = *item;
        parent.children.push_back(std::move(item));
        // The first row of an id is the one selection and expansion find.
        if (!m_byId.contains(node.id))
            m_byId.insert(node.id, &added);
        addNodes(added, node.children, inFolderOutline);
    }
}

SidebarOutlineModel::Item* SidebarOutlineModel::itemAt(const QModelIndex& index) const
{
    // The model test must come before the cast, since another model's internal pointer need not be
    // an Item.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<Item*>(index.internalPointer());
}

QModelIndex SidebarOutlineModel::indexOf(const Item* item) const
{
    // The root is never shown and is stood for by the invalid index, which makes parent() of a top
    // row invalid, as Qt expects.
    if (!item || item == &m_root)
        return {};
    return createIndex(item->row, 0, const_cast<Item*>(item));
}

QModelIndex SidebarOutlineModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    const Item* parentItem = parent.isValid() ? itemAt(parent) : &m_root;
    if (!parentItem || row >= int(parentItem->children.size()))
        return {};
    return createIndex(row, 0, parentItem->children[std::size_t(row)].get());
}

QModelIndex SidebarOutlineModel::parent(const QModelIndex& child) const
{
    const Item* item = itemAt(child);
    if (!item || !item->parent)
        return {};
    return indexOf(item->parent);
}

int SidebarOutlineModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only column 0 has children.
    if (parent.column() > 0)
        return 0;
    const Item* item = parent.isValid() ? itemAt(parent) : &m_root;
    return item ? int(item->children.size()) : 0;
}

int SidebarOutlineModel::columnCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent)
    return 1;
}

QString SidebarOutlineModel::symbolFor(AlbumOutlineNode::Kind kind)
{
    switch (kind) {
    case AlbumOutlineNode::Kind::recents:
        return QStringLiteral("clock");
    case AlbumOutlineNode::Kind::allPhotos:
        return QStringLiteral("photo.on.rectangle");
    case AlbumOutlineNode::Kind::folder:
    case AlbumOutlineNode::Kind::localFolder:
        return QStringLiteral("folder");
    case AlbumOutlineNode::Kind::userAlbum:
    case AlbumOutlineNode::Kind::smartAlbum:
        break;
    }
    return QStringLiteral("rectangle.stack");
}

QString SidebarOutlineModel::countText(int count)
{
    // Zero and negative counts give no text, so the row shows no number; 12345 gives "12345",
    // without separators.
    return count >= 1 ? QString::asprintf("%lld", static_cast<long long>(count)) : QString();
}

QString SidebarOutlineModel::unreadableText(int leftOut)
{
    if (leftOut < 1)
        return {};
    return leftOut == 1 ? QStringLiteral("1 file couldn\u2019t be read")
                        : QStringLiteral("%1 files couldn\u2019t be read").arg(leftOut);
}

QString SidebarOutlineModel::unreadableShortText(int leftOut)
{
    return leftOut < 1 ? QString() : QStringLiteral("%1 unreadable").arg(leftOut);
}

QVariant SidebarOutlineModel::data(const QModelIndex& index, int role) const
{
    const Item* item = itemAt(index);
    if (!item)
        return {};
    const bool isNode = item->kind == RowKind::Node;
    switch (role) {
    case NodeIdRole:
        return item->id();
    case Qt::DisplayRole:
    case TitleRole:
        switch (item->kind) {
        case RowKind::PhotoLibraryGroup:
            return photoLibraryTitle;
        case RowKind::AddFolder:
            return addFolderTitle;
        case RowKind::PhotoLibraryAccess:
            return photoLibraryAccessTitle;
        case RowKind::Node:
            break;
        }
        return item->node.title;
    case SymbolRole:
        switch (item->kind) {
        case RowKind::PhotoLibraryGroup:
        case RowKind::PhotoLibraryAccess:
            return QStringLiteral("photo.on.rectangle.angled");
        case RowKind::AddFolder:
            return QStringLiteral("plus");
        case RowKind::Node:
            break;
        }
        return symbolFor(item->node.kind);
    case CountRole:
        return isNode ? item->node.estimatedCount : 0;
    case CountTextRole:
        return isNode ? countText(item->node.estimatedCount) : QString();
    case UnreadableTextRole:
        return isNode ? unreadableText(item->node.leftOutCount) : QString();
    case UnreadableShortTextRole:
        return isNode ? unreadableShortText(item->node.leftOutCount) : QString();
    case RowKindRole:
        return int(item->kind);
    case SelectableRole:
        return isNode;
    case SelectedRole:
        // An empty id stands for no selection and must not match any row.
        return isNode && !m_selectedID.isEmpty() && item->node.id == m_selectedID;
    case IsFolderRootRole:
        // A root is a local folder whose relative path is absent or empty; a folder below it, with
        // a path such as "2023/Trip", is not one.
        return isNode && item->inFolderOutline && item->node.kind == AlbumOutlineNode::Kind::localFolder
               && item->node.folderRelativePath.value_or(QString()).isEmpty();
    default:
        return {};
    }
}

QHash<int, QByteArray> SidebarOutlineModel::roleNames() const
{
    return {
        {Qt::DisplayRole, "display"},
        {NodeIdRole, "nodeId"},
        {TitleRole, "title"},
        {SymbolRole, "symbol"},
        {CountRole, "count"},
        {CountTextRole, "countText"},
        {RowKindRole, "rowKind"},
        {SelectableRole, "selectable"},
        {SelectedRole, "selected"},
        {IsFolderRootRole, "isFolderRoot"},
        {UnreadableTextRole, "unreadableText"},
        {UnreadableShortTextRole, "unreadableShortText"},
    };
}

const AlbumOutlineNode* SidebarOutlineModel::node(const QModelIndex& index) const
{
    const Item* item = itemAt(index);
    // Null for the fixed rows, which is how select() comes to ignore them.
    return item && item->kind == RowKind::Node ? &item->node : nullptr;
}

QModelIndex SidebarOutlineModel::indexOf(const QString& nodeId) const
{
    // The fixed rows are not entered in the id map, so they are searched for among the top rows.
    // One that is not shown at present, such as the access row while the library is usable, gives
    // an invalid index.
    if (nodeId == photoLibraryGroupID || nodeId == addFolderID || nodeId == photoLibraryAccessID) {
        for (const auto& child : m_root.children)
            if (child->id() == nodeId)
                return indexOf(child.get());
        return {};
    }
    return indexOf(m_byId.value(nodeId, nullptr));
}

void SidebarOutlineModel::select(const QModelIndex& index)
{
    const AlbumOutlineNode* selected = node(index);
    if (!selected)
        return;
    // The model announces every assignment; the same node again is no
    // change.
    if (m_model.selectedNodeID() == selected->id)
        return;
    // The selected id is not changed here; that happens in selectionChanged() once the model
    // reports the choice.
    m_model.chooseNodeID(selected->id);
}

void SidebarOutlineModel::selectionChanged()
{
    const QString now = m_model.selectedNodeIDText();
    if (now == m_selectedID)
        return;
    // The new id is stored before the signals, so a view reading back gets false for the old row
    // and true for the new one. An id without a row is passed over.
    const QString before = std::exchange(m_selectedID, now);
    for (const QString& id : {before, now}) {
        const QModelIndex row = indexOf(m_byId.value(id, nullptr));
        if (row.isValid())
            Q_EMIT dataChanged(row, row, {SelectedRole});
    }
}

void SidebarOutlineModel::setExpanded(const QString& nodeId, bool expanded)
{
    if (nodeId.isEmpty())
        return;
    // Only records the state and signals nothing. An id is kept even while it has no row, so a
    // folder that comes back is still marked as expanded.
    if (expanded)
        m_expanded.insert(nodeId);
    else
        m_expanded.erase(nodeId);
}

QModelIndexList SidebarOutlineModel::revealIndexes() const
{
    QModelIndexList out;
    collectReveal(m_root, out);
    return out;
}

void SidebarOutlineModel::collectReveal(const Item& item, QModelIndexList& out) const
{
    for (const auto& child : item.children) {
        // The walk stops at a closed or childless row, so an expanded row below a closed one is
        // left out but stays remembered.
        if (child->children.empty() || !m_expanded.contains(child->id()))
            continue;
        // The first child stands for its open parent, outer levels first. If the library group is
        // open and holds A, which is open with child A1, the result is A, then A1.
        out.append(indexOf(child->children.front().get()));
        collectReveal(*child, out);
    }
}

} // namespace pq::ui::browser
