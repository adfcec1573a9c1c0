// The root groups of the selected scope as rows (title, photo count), for
// the stand-in root level of the group list (UnifiedBrowserView.qml) until
// the list pane takes its place. Follows the model's rootBrowserGroups;
// every publication resets the rows.
//
// Threads: main thread only.
#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "ui/browser/librarybrowsermodel.h"

namespace pq::ui::browser {

class RootGroupListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(pq::ui::browser::LibraryBrowserModel* browser READ browser WRITE setBrowser NOTIFY browserChanged FINAL)

public:
    enum Role { GroupIdRole = Qt::UserRole + 1, TitleRole, CountRole, CountTextRole };
    Q_ENUM(Role)

    explicit RootGroupListModel(QObject* parent = nullptr);

    LibraryBrowserModel* browser() const { return m_browser; }
    void setBrowser(LibraryBrowserModel* browser);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void browserChanged();

private:
    void reload();

    QPointer<LibraryBrowserModel> m_browser;
    std::vector<kit::BrowserAssetGroup> m_groups;
};

} // namespace pq::ui::browser
