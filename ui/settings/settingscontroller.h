// The settings screen's controller: what AppSettingsView shows and every
// action of it. Six groups: where each photo source's rejected photos go
// and whether a Favorite also marks the photo library; the browser's Group
// By defaults; the analysis power; the reset of the help tips; the clearing
// of stored analysis results; the people whose photos were removed most.
//
// One controller serves every opening of the sheet: prepare(), which the
// sheet calls as it opens, takes the session and the people counts in use
// at that moment and drops whatever the last opening left (a setup sheet,
// a stale people lookup). Every control acts at once; only a destination
// row opens a further sheet, the reject-destination setup for its source.
//
// The three preferences are read from and written to the user-defaults
// store, so every other reader of their keys sees the change; a change made
// elsewhere redraws the screen. The power preference is the session's.
//
// Threads: main thread only. The analysis cache is cleared on the catalog's
// own executor and the people names are listed on a worker; both answer on
// the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "kit/browsergrouping.h"
#include "sources/contracts/rejectdestinationrequest.h"
#include "ui/destinations/rejectdestinationsetupcontroller.h"
#include "ui/stats/removedpeople.h"

namespace pq::platform {
class DefaultsStore;
class NotificationCenter;
} // namespace pq::platform

namespace pq::session {
class PelloquintSession;
}

namespace pq::sources {
class PhotoSourceCatalog;
}

namespace pq::stats {
class DeletedPersonStatsStore;
}

namespace pq::ui {
class FolderChooser;
}

namespace pq::ui::browser {
class GroupByPreferences;
}

namespace pq::ui::settings {

class SettingsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the settings screen's controller.")

    // Library: one row per source that has a Trash, as maps of sourceId,
    // title, symbol, subtitle and accessibleName.
    Q_PROPERTY(QVariantList destinationRows READ destinationRows NOTIFY destinationRowsChanged FINAL)
    Q_PROPERTY(bool writeFavoriteToLibrary READ writeFavoriteToLibrary WRITE setWriteFavoriteToLibrary NOTIFY
                   writeFavoriteToLibraryChanged FINAL)
    Q_PROPERTY(QString favoriteSubtitle READ favoriteSubtitle NOTIFY writeFavoriteToLibraryChanged FINAL)

    // Browsing: the options of "Default Group By" as maps of raw, title and
    // symbol; the chosen one by raw value and by index.
    Q_PROPERTY(QVariantList groupByOptions READ groupByOptions CONSTANT FINAL)
    Q_PROPERTY(QString defaultGroupBy READ defaultGroupBy WRITE setDefaultGroupBy NOTIFY defaultGroupByChanged FINAL)
    Q_PROPERTY(int defaultGroupByIndex READ defaultGroupByIndex NOTIFY defaultGroupByChanged FINAL)
    Q_PROPERTY(QString defaultGroupByTitle READ defaultGroupByTitle NOTIFY defaultGroupByChanged FINAL)
    Q_PROPERTY(bool rememberGroupBy READ rememberGroupBy WRITE setRememberGroupBy NOTIFY rememberGroupByChanged FINAL)
    Q_PROPERTY(QString rememberSubtitle READ rememberSubtitle NOTIFY rememberGroupByChanged FINAL)
    Q_PROPERTY(int savedChoiceCount READ savedChoiceCount NOTIFY savedChoicesChanged FINAL)
    Q_PROPERTY(QString savedChoicesText READ savedChoicesText NOTIFY savedChoicesChanged FINAL)

    // Scanning: the options as maps of raw and title.
    Q_PROPERTY(QVariantList powerOptions READ powerOptions CONSTANT FINAL)
    Q_PROPERTY(QString powerMode READ powerMode WRITE setPowerMode NOTIFY powerModeChanged FINAL)
    Q_PROPERTY(int powerModeIndex READ powerModeIndex NOTIFY powerModeChanged FINAL)
    Q_PROPERTY(QString powerTitle READ powerTitle NOTIFY powerModeChanged FINAL)
    Q_PROPERTY(QString powerSymbol READ powerSymbol NOTIFY powerModeChanged FINAL)
    Q_PROPERTY(QString powerDetail READ powerDetail NOTIFY powerModeChanged FINAL)

    // Most removed people: whether the section shows (anyone counted at
    // all) and its rows, as maps of personLocalID, name, count and
    // accessibleName.
    Q_PROPERTY(bool hasRemovedPeople READ hasRemovedPeople NOTIFY removedPeopleChanged FINAL)
    Q_PROPERTY(QVariantList removedPeople READ removedPeople NOTIFY removedPeopleChanged FINAL)

    // The destination setup sheet: shown while a request is held; its
    // controller is null when the request names no source of the catalog
    // (the sheet is then empty).
    Q_PROPERTY(bool destinationSetupShown READ destinationSetupShown NOTIFY destSetupChanged FINAL)
    Q_PROPERTY(QString destinationSetupSourceId READ destinationSetupSourceId NOTIFY destSetupChanged FINAL)
    Q_PROPERTY(pq::ui::destinations::RejectDestinationSetupController* destinationSetup READ destinationSetup NOTIFY
                   destSetupChanged FINAL)

public:
    static constexpr const char* favoriteWriteKey = "libraryFavoriteWriteToLibrary";
    static constexpr const char* destinationKeyPrefix = "rejectDestination.";

    struct Services {
        // The user-defaults store; required.
        platform::DefaultsStore* defaults = nullptr;
        // Asked by the destination setup sheets.
        ui::FolderChooser* folderChooser = nullptr;
        // The browser's Group By choices; without them the Browsing rows
        // show the stored values and change nothing.
        ui::browser::GroupByPreferences* groupBy = nullptr;
        // Where "Reset Help Tips" announces itself; required.
        platform::NotificationCenter* centre = nullptr;
        // The session in use, asked for at each prepare(); none is allowed.
        std::function<std::shared_ptr<session::PelloquintSession>()> session;
        // The removed-person counts, asked for at the first prepare(), once
        // the application has made them.
        std::function<pq::stats::DeletedPersonStatsStore*()> deletedPeople;
        // The photo library's people names, listed off the main thread.
        stats::PersonNameLister personNames;
    };

    // Every service given must outlive the controller.
    explicit SettingsController(Services services, QObject* parent = nullptr);
    ~SettingsController() override;

    QVariantList destinationRows() const;
    bool writeFavoriteToLibrary() const;
    void setWriteFavoriteToLibrary(bool write);
    QString favoriteSubtitle() const;

    QVariantList groupByOptions() const;
    QString defaultGroupBy() const;
    void setDefaultGroupBy(const QString& raw);
    int defaultGroupByIndex() const;
    QString defaultGroupByTitle() const;
    bool rememberGroupBy() const;
    void setRememberGroupBy(bool remember);
    QString rememberSubtitle() const;
    int savedChoiceCount() const;
    QString savedChoicesText() const;

    QVariantList powerOptions() const;
    QString powerMode() const;
    void setPowerMode(const QString& raw);
    int powerModeIndex() const;
    QString powerTitle() const;
    QString powerSymbol() const;
    QString powerDetail() const;

    bool hasRemovedPeople() const;
    QVariantList removedPeople() const;
    const std::vector<stats::RemovedPersonRow>& removedPeopleRows() const { return m_peopleRows; }

    bool destinationSetupShown() const { return m_destSetup.has_value(); }
    QString destinationSetupSourceId() const { return m_destSetup ? m_destSetup->id : QString(); }
    ui::destinations::RejectDestinationSetupController* destinationSetup() const { return m_destinationSetup; }

    // The sheet opens: a fresh screen over the session and counts in use.
    Q_INVOKABLE void prepare();

    Q_INVOKABLE void chooseDefaultGroupByIndex(int index);
    Q_INVOKABLE void choosePowerModeIndex(int index);

    // A destination row: shows the setup sheet for the source.
    Q_INVOKABLE void openDestinationSetup(const QString& sourceId);
    // The setup sheet stored a choice: the rows redraw, the sheet closes.
    Q_INVOKABLE void destinationSetupSaved();
    // The setup sheet was declined, or closed any other way.
    Q_INVOKABLE void destinationSetupCancelled();

    // "Clear All Group By Settings": forgets every per-album and per-group
    // choice, in memory and stored; the default and "remember" stay.
    Q_INVOKABLE void clearGroupByChoices();
    // "Reset Help Tips": the intro and the coach cards show again.
    Q_INVOKABLE void resetHelpTips();
    // "Clear Analysis Cache": empties the stored analysis signals of the
    // session's catalog; nothing without one, and a failure is dropped.
    Q_INVOKABLE void clearAnalysisCache() { clearAnalysisCacheTask(); }
    QCoro::Task<> clearAnalysisCacheTask();

    // The people rows as they will be once the names are listed; for
    // callers that wait for them.
    QCoro::Task<> refreshRemovedPeople();

Q_SIGNALS:
    void destinationRowsChanged();
    void writeFavoriteToLibraryChanged();
    void defaultGroupByChanged();
    void rememberGroupByChanged();
    void savedChoicesChanged();
    void powerModeChanged();
    void removedPeopleChanged();
    void destSetupChanged();

private:
    void attachSession(std::shared_ptr<session::PelloquintSession> session);
    void attachPeople(pq::stats::DeletedPersonStatsStore* store);
    void setDestSetup(std::optional<pq::destinations::RejectDestinationRequest> request);
    std::shared_ptr<sources::PhotoSourceCatalog> catalog() const;
    kit::BrowserRegroupAxis currentDefaultAxis() const;
    platform::DefaultsStore& defaults() const;

    Services m_services;
    std::weak_ptr<session::PelloquintSession> m_session;
    QMetaObject::Connection m_sessionConnection;
    QPointer<pq::stats::DeletedPersonStatsStore> m_people;
    std::vector<stats::RemovedPersonRow> m_peopleRows;
    // Counts people lookups, so that a slower earlier one is dropped.
    int m_peopleGeneration = 0;
    std::optional<pq::destinations::RejectDestinationRequest> m_destSetup;
    QPointer<ui::destinations::RejectDestinationSetupController> m_destinationSetup;
};

} // namespace pq::ui::settings
