// The four options of the group list, bound by every level and by the
// toolbar and view-options controls: the thumbnail zoom, the list filter,
// whether completed rows show, and the sort order. A view of the settings
// (ui/common/settings.h, where their keys and defaults are): a write
// anywhere reaches every reader, and each change signal is sent only when
// the value read back differs.
//
// Threads: main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "kit/browserlistfilter.h"
#include "ui/common/settings.h"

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
    // What a level without options shows: the settings' defaults.
    static constexpr double defaultListZoom = ui::Settings::listZoomKey.fallback;
    static constexpr kit::BrowserListFilter defaultListFilter = ui::Settings::listFilterKey.fallback;

    // The settings must outlive the options.
    explicit ListOptions(ui::Settings& settings, QObject* parent = nullptr);
    ~ListOptions() override;

    ui::Settings& settings() const { return m_settings; }

    // The stored zoom clamped to 0...1; the default when absent or not a
    // number.
    double listZoom() const;
    void setListZoom(double zoom);
    // The stored filter; the default when absent or not a raw value.
    kit::BrowserListFilter listFilter() const;
    void setListFilter(kit::BrowserListFilter filter);
    QString listFilterRaw() const;
    // A text that is not a raw value is ignored.
    void setListFilterRaw(const QString& raw);
    bool showCompleted() const;
    void setShowCompleted(bool show);
    bool sortOldestFirst() const;
    void setSortOldestFirst(bool oldestFirst);

Q_SIGNALS:
    void listZoomChanged();
    void listFilterChanged();
    void showCompletedChanged();
    void sortOldestFirstChanged();

private:
    ui::Settings& m_settings;
};

} // namespace pq::ui::list
