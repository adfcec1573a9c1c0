// The four stored options of the group list, bound by every level and by
// the toolbar and view-options controls: the thumbnail zoom, the list
// filter, whether completed rows show, and the sort order. One object over
// the user-defaults store; a write anywhere (here, QML's Defaults, another
// ListOptions over the same store) reaches every reader through the
// store's change signal, and each change signal is sent only when the value
// read back differs.
//
// Threads: main thread only (the store may be written elsewhere; its change
// signal arrives here).
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "kit/browserlistfilter.h"

namespace pq::platform {
class DefaultsStore;
}

namespace pq::ui::list {

class ListOptions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The list options are made by the application.")
    // 0 to 1; the default 3/59 gives covers of 40 points.
    Q_PROPERTY(double listZoom READ listZoom WRITE setListZoom NOTIFY listZoomChanged FINAL)
    // "duplicatesOnly", "unranked" or "everything".
    Q_PROPERTY(QString listFilter READ listFilterRaw WRITE setListFilterRaw NOTIFY listFilterChanged FINAL)
    Q_PROPERTY(bool showCompleted READ showCompleted WRITE setShowCompleted NOTIFY showCompletedChanged FINAL)
    Q_PROPERTY(bool sortOldestFirst READ sortOldestFirst WRITE setSortOldestFirst NOTIFY sortOldestFirstChanged FINAL)

public:
    static constexpr const char* listZoomKey = "listThumbnailZoom";
    static constexpr const char* listFilterKey = "dedupListFilter";
    static constexpr const char* showCompletedKey = "dedupShowCompleted";
    static constexpr const char* sortOldestFirstKey = "browserSortOldestFirst";
    static constexpr double defaultListZoom = 3.0 / 59.0;
    static constexpr kit::BrowserListFilter defaultListFilter = kit::BrowserListFilter::unranked;

    explicit ListOptions(platform::DefaultsStore& store, QObject* parent = nullptr);
    ~ListOptions() override;

    platform::DefaultsStore& store() const { return m_store; }

    // The stored zoom clamped to 0...1; the default when absent or not a
    // number.
    double listZoom() const { return m_listZoom; }
    void setListZoom(double zoom);
    // The stored filter; the default when absent or not a raw value.
    kit::BrowserListFilter listFilter() const { return m_listFilter; }
    void setListFilter(kit::BrowserListFilter filter);
    QString listFilterRaw() const;
    // A text that is not a raw value is ignored.
    void setListFilterRaw(const QString& raw);
    bool showCompleted() const { return m_showCompleted; }
    void setShowCompleted(bool show);
    bool sortOldestFirst() const { return m_sortOldestFirst; }
    void setSortOldestFirst(bool oldestFirst);

Q_SIGNALS:
    void listZoomChanged();
    void listFilterChanged();
    void showCompletedChanged();
    void sortOldestFirstChanged();

private:
    void reload(const QString& key);

    platform::DefaultsStore& m_store;
    double m_listZoom = defaultListZoom;
    kit::BrowserListFilter m_listFilter = defaultListFilter;
    bool m_showCompleted = false;
    bool m_sortOldestFirst = false;
};

} // namespace pq::ui::list
