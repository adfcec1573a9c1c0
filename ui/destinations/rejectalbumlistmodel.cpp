/*
 * Presents a vector of albums to Qt views as a flat, read-only list with one selected id. The
 * selection is stored as an id, not as a row, and markedRow() turns it into a row on demand, so
 * data(), find() and setSelectedId() agree on which row an id means. Replacing the list resets the
 * model, while a change of selection signals just the rows whose mark changes.
 */
#include "ui/destinations/rejectalbumlistmodel.h"

namespace pq::ui::destinations {

namespace {

// The row marked for the id: the first with it (ids are unique in a
// library, but a list must never show two marks).
int markedRow(const std::vector<RejectAlbumListModel::Entry>& entries, const std::optional<QString>& id)
{
    if (!id)
        return -1;
    for (size_t row = 0; row < entries.size(); ++row) {
        if (entries[row].id == *id)
            return int(row);
    }
    return -1;
}

} // namespace

RejectAlbumListModel::RejectAlbumListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int RejectAlbumListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant RejectAlbumListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry& entry = m_entries[size_t(index.row())];
    switch (role) {
    case AlbumIdRole:
        return entry.id;
    case TitleRole:
        return entry.title;
    case PathPrefixRole:
        return entry.pathPrefix;
    case Qt::DisplayRole:
    case LabelRole:
        return entry.label();
    case SelectedRole:
        // Compared by row, not by id, so a duplicate stays unmarked: with ids a, b, b and b
        // selected, markedRow() gives 1 and row 2 reads false.
        return index.row() == markedRow(m_entries, m_selectedId);
    default:
        return {};
    }
}

QHash<int, QByteArray> RejectAlbumListModel::roleNames() const
{
    return {
        {AlbumIdRole, "albumId"},
        {TitleRole, "title"},
        {PathPrefixRole, "pathPrefix"},
        {LabelRole, "label"},
        {SelectedRole, "selected"},
    };
}

const RejectAlbumListModel::Entry* RejectAlbumListModel::find(const QString& id) const
{
    const int row = markedRow(m_entries, id);
    // The pointer goes into m_entries and holds only until the next setEntries().
    return row < 0 ? nullptr : &m_entries[size_t(row)];
}

void RejectAlbumListModel::setEntries(std::vector<Entry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

void RejectAlbumListModel::setSelectedId(const std::optional<QString>& id)
{
    if (id == m_selectedId)
        return;
    // Found before the id is overwritten, or the row that loses its mark would get no dataChanged
    // and could keep showing it.
    const int before = markedRow(m_entries, m_selectedId);
    m_selectedId = id;
    const int after = markedRow(m_entries, m_selectedId);
    for (int row : {before, after}) {
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
    }
}

} // namespace pq::ui::destinations
