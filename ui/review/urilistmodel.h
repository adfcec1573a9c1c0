// A list of photo uris for views, changed by whole lists but announced row by
// row: setUris() keeps the rows both lists share at their start and end and
// removes and inserts only those in between, so that a view keeps the
// delegates (and the loaded pictures) of every photo that stays. A rating
// that takes one photo off the grid removes one row; its undo inserts one.
//
// Threads: main thread only.
#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace pq::ui::review {

class UriListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QStringList uris READ uris WRITE setUris NOTIFY urisChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY urisChanged FINAL)

public:
    enum Role { UriRole = Qt::UserRole + 1 };

    explicit UriListModel(QObject* parent = nullptr);
    ~UriListModel() override;

    const QStringList& uris() const { return m_uris; }
    void setUris(const QStringList& uris);
    int count() const { return static_cast<int>(m_uris.size()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void urisChanged();

private:
    QStringList m_uris;
};

} // namespace pq::ui::review
