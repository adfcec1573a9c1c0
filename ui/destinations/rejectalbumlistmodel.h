// The user's albums as the setup sheet lists them: one row per album in the
// catalog's order, with its id, title, folder path prefix, the label shown
// (prefix and title) and whether it is the selected one. At most one row is
// selected.
//
// Threads: main thread only.
#pragma once

#include <vector>

#include <QAbstractListModel>
#include <QString>

#include "sources/contracts/rejectalbum.h"

namespace pq::ui::destinations {

class RejectAlbumListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        AlbumIdRole = Qt::UserRole + 1,
        TitleRole,
        PathPrefixRole,
        LabelRole,
        SelectedRole,
    };
    Q_ENUM(Role)

    using Entry = pq::destinations::RejectAlbum;

    explicit RejectAlbumListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<Entry>& entries() const { return m_entries; }
    // The first entry with the id.
    const Entry* find(const QString& id) const;

    // A new list; the selection is kept by id.
    void setEntries(std::vector<Entry> entries);
    // Marks the rows whose id is `id` (none: no row).
    void setSelectedId(const std::optional<QString>& id);

private:
    std::vector<Entry> m_entries;
    std::optional<QString> m_selectedId;
};

} // namespace pq::ui::destinations
