/*
 * Replaces the list by at most one removal and one insertion at the same position, found by
 * comparing both lists from their two ends. From a, b, c, d to a, c, d the prefix is 1 and the
 * suffix 2, so just row 1 goes.
 */
#include "ui/review/urilistmodel.h"

#include <algorithm>

namespace pq::ui::review {

UriListModel::UriListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

UriListModel::~UriListModel() = default;

void UriListModel::setUris(const QStringList& uris)
{
    if (uris == m_uris)
        return;
    const qsizetype oldCount = m_uris.size();
    const qsizetype newCount = uris.size();
    qsizetype prefix = 0;
    while (prefix < oldCount && prefix < newCount && m_uris[prefix] == uris[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // Stopping short of the prefix keeps a row from counting twice: a, a to a gives prefix 1,
    // suffix 0 and one removal.
    while (suffix < oldCount - prefix && suffix < newCount - prefix
           && m_uris[oldCount - 1 - suffix] == uris[newCount - 1 - suffix])
        ++suffix;

    const qsizetype removed = oldCount - prefix - suffix;
    if (removed > 0) {
        // The last row is inclusive, and the list may change only between the begin and end calls.
        beginRemoveRows(QModelIndex(), int(prefix), int(prefix + removed - 1));
        m_uris.remove(prefix, removed);
        endRemoveRows();
    }
    const qsizetype inserted = newCount - prefix - suffix;
    if (inserted > 0) {
        beginInsertRows(QModelIndex(), int(prefix), int(prefix + inserted - 1));
        for (qsizetype i = 0; i < inserted; ++i)
            m_uris.insert(prefix + i, uris[prefix + i]);
        endInsertRows();
    }
    Q_EMIT urisChanged();
}

int UriListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant UriListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count() || (role != UriRole && role != Qt::DisplayRole))
        return {};
    return m_uris[index.row()];
}

QHash<int, QByteArray> UriListModel::roleNames() const
{
    return {{UriRole, "uri"}};
}

} // namespace pq::ui::review
