// The settings screen's controller: what AppSettingsView shows and every
// action of it. Six groups: where each photo source's rejected photos go
// and whether a Favorite also marks the photo library (library); the
// browser's Group By defaults (browsing); the analysis power (scanning);
// the reset of the help tips (help); the clearing of stored analysis
// results (storage); the people whose photos were removed most (people).
// Each section is an object of its own; this one opens the screen and holds
// the destination setup sheet.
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

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "sources/contracts/rejectdestinationrequest.h"
#include "ui/destinations/rejectdestinationsetupcontroller.h"
#include "ui/settings/settingsbrowsingsection.h"
#include "ui/settings/settingshelpsection.h"
#include "ui/settings/settingslibrarysection.h"
#include "ui/settings/settingspeoplesection.h"
#include "ui/settings/settingsscanningsection.h"
#include "ui/settings/settingsstoragesection.h"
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
class Settings;
} // namespace pq::ui

namespace pq::ui::settings {

class SettingsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the settings screen's controller.")

    Q_PROPERTY(pq::ui::settings::SettingsLibrarySection* library READ library CONSTANT FINAL)
    Q_PROPERTY(pq::ui::settings::SettingsBrowsingSection* browsing READ browsing CONSTANT FINAL)
    Q_PROPERTY(pq::ui::settings::SettingsScanningSection* scanning READ scanning CONSTANT FINAL)
    Q_PROPERTY(pq::ui::settings::SettingsHelpSection* help READ help CONSTANT FINAL)
    Q_PROPERTY(pq::ui::settings::SettingsStorageSection* storage READ storage CONSTANT FINAL)
    Q_PROPERTY(pq::ui::settings::SettingsPeopleSection* people READ people CONSTANT FINAL)

    // The destination setup sheet: shown while a request is held; its
    // controller is null when the request names no source of the catalog
    // (the sheet is then empty).
    Q_PROPERTY(bool destinationSetupShown READ destinationSetupShown NOTIFY destSetupChanged FINAL)
    Q_PROPERTY(QString destinationSetupSourceId READ destinationSetupSourceId NOTIFY destSetupChanged FINAL)
    Q_PROPERTY(pq::ui::destinations::RejectDestinationSetupController* destinationSetup READ destinationSetup NOTIFY
                   destSetupChanged FINAL)

public:
    struct Services {
        // The user-defaults store; required.
        platform::DefaultsStore* defaults = nullptr;
        // Asked by the destination setup sheets.
        ui::FolderChooser* folderChooser = nullptr;
        // The typed settings over the same store; required.
        ui::Settings* settings = nullptr;
        // Where "Reset Help Tips" announces itself; required.
        platform::NotificationCenter* centre = nullptr;
        // The session in use, asked for at each prepare(); none is allowed.
        std::function<std::shared_ptr<session::PelloquintSession>()> session;
        // The removed-person counts, asked for at the first prepare(), once
        // the application has made them.
        std::function<pq::stats::DeletedPersonStatsStore*()> deletedPeople;
        // The photo library's people names, listed off the main thread.
        stats::PersonNameLister personNames;
        // Shows the photo library's access step over the window; none: the
        // screen offers no way to it.
        std::function<void()> openPhotoAccess;
    };

    // Every service given must outlive the controller.
    explicit SettingsController(Services services, QObject* parent = nullptr);
    ~SettingsController() override;

    SettingsLibrarySection* library() const { return m_library; }
    SettingsBrowsingSection* browsing() const { return m_browsing; }
    SettingsScanningSection* scanning() const { return m_scanning; }
    SettingsHelpSection* help() const { return m_help; }
    SettingsStorageSection* storage() const { return m_storage; }
    SettingsPeopleSection* people() const { return m_people; }

    bool destinationSetupShown() const { return m_destSetup.has_value(); }
    QString destinationSetupSourceId() const { return m_destSetup ? m_destSetup->id : QString(); }
    ui::destinations::RejectDestinationSetupController* destinationSetup() const { return m_destinationSetup; }

    // The sheet opens: a fresh screen over the session and counts in use.
    Q_INVOKABLE void prepare();

    // A destination row: shows the setup sheet for the source.
    Q_INVOKABLE void openDestinationSetup(const QString& sourceId);
    // The setup sheet stored a choice: the rows redraw, the sheet closes.
    Q_INVOKABLE void destinationSetupSaved();
    // The setup sheet was declined, or closed any other way.
    Q_INVOKABLE void destinationSetupCancelled();

Q_SIGNALS:
    void destSetupChanged();

private:
    void attachSession(std::shared_ptr<session::PelloquintSession> session);
    void setDestSetup(std::optional<pq::destinations::RejectDestinationRequest> request);
    std::shared_ptr<sources::PhotoSourceCatalog> catalog() const;

    Services m_services;
    std::weak_ptr<session::PelloquintSession> m_session;
    QMetaObject::Connection m_sessionConnection;
    // The sections read the session above at each call.
    SettingsLibrarySection* m_library;
    SettingsBrowsingSection* m_browsing;
    SettingsScanningSection* m_scanning;
    SettingsHelpSection* m_help;
    SettingsStorageSection* m_storage;
    SettingsPeopleSection* m_people;
    std::optional<pq::destinations::RejectDestinationRequest> m_destSetup;
    QPointer<ui::destinations::RejectDestinationSetupController> m_destinationSetup;
};

} // namespace pq::ui::settings
