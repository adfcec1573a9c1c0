/*
 * Serves a browser's root groups as flat rows from a copy of its own, replaced inside a model
 * reset whenever the browser announces new groups. Reading rows from the copy keeps rowCount() and
 * data() in agreement between resets.
 */
#include "ui/browser/rootgrouplistmodel.h"

namespace pq::ui::browser {

RootGroupListModel::RootGroupListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void RootGroupListModel::setBrowser(LibraryBrowserModel* browser)
{
    if (browser == m_browser)
        return;
    // The old browser must be cut off, or its changes would keep resetting rows that now belong to
    // another one. The QPointer is null if it was already destroyed.
    if (m_browser)
        disconnect(m_browser, nullptr, this, nullptr);
    m_browser = browser;
    if (m_browser)
        connect(m_browser, &LibraryBrowserModel::rootBrowserGroupsChanged, this, &RootGroupListModel::reload);
    // Rows are replaced before the signal, so its listeners already find the new browser's groups.
    reload();
    Q_EMIT browserChanged();
}

void RootGroupListModel::reload()
{
    beginResetModel();
    m_groups = m_browser ? m_browser->rootBrowserGroups() : std::vector<kit::BrowserAssetGroup>{};
    endResetModel();
}

int RootGroupListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_groups.size());
}

QVariant RootGroupListModel::data(const QModelIndex& index, int role) const
{
    // This also turns away indexes of other models and rows past the end, so the vector access
    // below needs no check of its own.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const kit::BrowserAssetGroup& group = m_groups[std::size_t(index.row())];
    switch (role) {
    case GroupIdRole:
        return QString::fromStdString(group.id);
    case Qt::DisplayRole:
    case TitleRole:
        return QString::fromStdString(group.title);
    case CountRole:
        return qint64(group.memberCount());
    case CountTextRole:
        return group.memberCount() == 1 ? QStringLiteral("1 photo")
                                        : QStringLiteral("%1 photos").arg(group.memberCount());
    default:
        return {};
    }
}

QHash<int, QByteArray> RootGroupListModel::roleNames() const
{
    return {{GroupIdRole, "groupId"}, {TitleRole, "title"}, {CountRole, "count"}, {CountTextRole, "countText"}};
}

} // namespace pq::ui::browser
