// The user's settings as typed values: each key, with its default, is
// spelled here once (the Group By keys in its part, session::GroupByPreferences);
// every screen reads and writes them here, never by key, and each change,
// made here or written to the store by anyone else, is announced by the
// property's signal. QML reads them as the singleton Settings.
//
// The values live in the user-defaults store; a write the store refuses to
// take as a change (the same value again) announces nothing.
//
// Threads: main thread only (the store may be written elsewhere; its change
// signal arrives here).
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "kit/browserlistfilter.h"
#include "session/groupbypreferences.h"

class QJSEngine;
class QQmlEngine;

namespace pq::platform {
class Clock;
class DefaultsStore;
} // namespace pq::platform

namespace pq::ui {

// One setting: its key in the store and what it reads as when absent or
// unreadable.
template <class T>
struct SettingKey {
    const char* key;
    T fallback;

    QString name() const { return QString::fromLatin1(key); }
};

class Settings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // The group list's options, shared by every level: the thumbnail zoom
    // (0 to 1; the default 3/59 gives covers of 40 points), the filter
    // ("duplicatesOnly", "unranked" or "everything"), whether completed rows
    // show, and the sort order.
    Q_PROPERTY(double listZoom READ listZoom WRITE setListZoom NOTIFY listZoomChanged FINAL)
    Q_PROPERTY(QString listFilter READ listFilterRaw WRITE setListFilterRaw NOTIFY listFilterChanged FINAL)
    Q_PROPERTY(bool showCompleted READ showCompleted WRITE setShowCompleted NOTIFY showCompletedChanged FINAL)
    Q_PROPERTY(bool sortOldestFirst READ sortOldestFirst WRITE setSortOldestFirst NOTIFY sortOldestFirstChanged FINAL)
    // A Favorite rating also sets the photo library's favourite.
    Q_PROPERTY(bool favoriteWritesToLibrary READ favoriteWritesToLibrary WRITE setFavoriteWritesToLibrary
                   NOTIFY favoriteWritesToLibraryChanged FINAL)
    // The Group By choices (raw axis values; the count of remembered ones).
    Q_PROPERTY(QString defaultGroupBy READ defaultGroupByRaw WRITE setDefaultGroupByRaw NOTIFY defaultGroupByChanged FINAL)
    Q_PROPERTY(bool rememberGroupBy READ rememberGroupBy WRITE setRememberGroupBy NOTIFY rememberGroupByChanged FINAL)
    Q_PROPERTY(int savedGroupByChoiceCount READ savedGroupByChoiceCount NOTIFY savedGroupByChoicesChanged FINAL)

public:
    static constexpr SettingKey<double> listZoomKey{"listThumbnailZoom", 3.0 / 59.0};
    static constexpr SettingKey<kit::BrowserListFilter> listFilterKey{"dedupListFilter",
                                                                      kit::BrowserListFilter::unranked};
    static constexpr SettingKey<bool> showCompletedKey{"dedupShowCompleted", false};
    static constexpr SettingKey<bool> sortOldestFirstKey{"browserSortOldestFirst", false};
    static constexpr SettingKey<bool> favoriteWritesToLibraryKey{"libraryFavoriteWriteToLibrary", true};

    // The store and the clock (the Group By choices' dates) must outlive
    // the settings.
    Settings(platform::DefaultsStore& store, const platform::Clock& clock, QObject* parent = nullptr);
    ~Settings() override;

    // The settings of the engine's services.
    static Settings* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    platform::DefaultsStore& store() const { return m_store; }
    session::GroupByPreferences& groupBy() { return m_groupBy; }
    const session::GroupByPreferences& groupBy() const { return m_groupBy; }

    // The stored zoom clamped to 0...1; the default when absent or not a
    // finite number. A value that is not finite is not stored.
    double listZoom() const;
    void setListZoom(double zoom);
    // The stored filter; the default when absent or no raw value.
    kit::BrowserListFilter listFilter() const;
    void setListFilter(kit::BrowserListFilter filter);
    QString listFilterRaw() const;
    // A text that is no raw value is ignored.
    void setListFilterRaw(const QString& raw);
    bool showCompleted() const;
    void setShowCompleted(bool show);
    bool sortOldestFirst() const;
    void setSortOldestFirst(bool oldestFirst);
    bool favoriteWritesToLibrary() const;
    void setFavoriteWritesToLibrary(bool write);

    QString defaultGroupByRaw() const;
    // A text that is no raw value is ignored.
    void setDefaultGroupByRaw(const QString& raw);
    bool rememberGroupBy() const { return m_groupBy.rememberAcrossLaunches(); }
    void setRememberGroupBy(bool remember) { m_groupBy.setRememberAcrossLaunches(remember); }
    int savedGroupByChoiceCount() const;
    // Forgets every remembered Group By choice; the levels on screen go back
    // to where they start without one.
    Q_INVOKABLE void clearGroupByChoices() { m_groupBy.clearStickyAxes(); }

    // Writes the list filter from the Boolean an earlier version stored, when
    // only that one exists (run once at start, before the first window).
    void migrateLegacyListFilter();
    // Written by an earlier version; only the migration reads it.
    static constexpr const char* legacyDuplicatesOnlyKey = "dedupDuplicatesOnly";

Q_SIGNALS:
    void listZoomChanged();
    void listFilterChanged();
    void showCompletedChanged();
    void sortOldestFirstChanged();
    void favoriteWritesToLibraryChanged();
    void defaultGroupByChanged();
    void rememberGroupByChanged();
    void savedGroupByChoicesChanged();

private:
    platform::DefaultsStore& m_store;
    session::GroupByPreferences m_groupBy;
};

} // namespace pq::ui
