// What the shared QML types of Pelloquintar.Common stand on, for one QML
// engine: the theme, the defaults and notification adapters, the typed
// settings, the help
// state, the folder chooser, the alert presenter, the symbol table and,
// where photos are shown, the thumbnail loader with the resolver that finds
// an asset by its uri.
//
// The composition root builds one over the real stores and installs it on
// its engine; tests and the shot tool use inMemory(). Each singleton's
// create() returns the object registered here for its engine, so QML never
// makes a second theme or store of its own.
//
// Threads: main thread only.
#pragma once

#include <memory>

#include <QObject>

#include "ui/common/thumbnailimageprovider.h"
#include "ui/common/windowkeymonitor.h"

class QQmlEngine;

namespace pq::platform {
class Clock;
class DefaultsStore;
class NotificationCenter;
} // namespace pq::platform

namespace pq::ui {

class AlertPresenter;
class Defaults;
class FolderChooser;
class HelpState;
class Notifications;
class Settings;
class SymbolTable;
class Theme;

class CommonServices : public QObject {
    Q_OBJECT

public:
    struct Parts {
        Theme* theme = nullptr;
        Defaults* defaults = nullptr;
        Notifications* notifications = nullptr;
        FolderChooser* folderChooser = nullptr;
        AlertPresenter* alertPresenter = nullptr;
        HelpState* helpState = nullptr;
        // What image://symbol/ draws with.
        const SymbolTable* symbols = nullptr;
        // Where the key hosts of the engine's windows register.
        WindowKeyMonitor* keyMonitor = nullptr;
        // Over the same store as `defaults`.
        Settings* settings = nullptr;
    };

    // Every part must be set; they must outlive the services.
    explicit CommonServices(Parts parts, QObject* parent = nullptr);
    ~CommonServices() override;

    // For tests and screenshots, owning everything: a light theme with
    // motion, an empty in-memory defaults store, a notification centre of its
    // own with a help state over it, and a scripted folder chooser and alert
    // presenter, the bundled symbol table, a key monitor and the settings
    // over the store (on `clock`, which must outlive the services).
    static std::unique_ptr<CommonServices> inMemory(platform::Clock& clock, QObject* parent = nullptr);

    Theme& theme() const { return *m_parts.theme; }
    Defaults& defaults() const { return *m_parts.defaults; }
    Notifications& notifications() const { return *m_parts.notifications; }
    FolderChooser& folderChooser() const { return *m_parts.folderChooser; }
    AlertPresenter& alertPresenter() const { return *m_parts.alertPresenter; }
    HelpState& helpState() const { return *m_parts.helpState; }
    const SymbolTable& symbols() const { return *m_parts.symbols; }
    WindowKeyMonitor& keyMonitor() const { return *m_parts.keyMonitor; }
    Settings& settings() const { return *m_parts.settings; }

    // Where image://thumbnail/ finds its pictures; without it the provider
    // is not installed. The loader must outlive every engine installed after.
    void setThumbnailSource(sources::PhotoThumbnailLoader& loader, ThumbnailImageProvider::AssetResolver resolver);
    // That loader; none before it is set.
    sources::PhotoThumbnailLoader* thumbnailLoader() const { return m_loader; }

    // Prepares the engine (prepareQmlEngine), adds the symbol and, when set,
    // the thumbnail image providers, and makes these the services of the
    // engine's singletons. Call before the engine loads anything.
    void install(QQmlEngine& engine);

    // The services installed on the engine, or none.
    static CommonServices* of(const QQmlEngine* engine);
    // Registers a key host of a QML scene with its engine's key monitor;
    // an engine without services (says so, naming `what`) registers nothing.
    [[nodiscard]] static WindowKeyMonitor::Registration addKeyHost(QQuickItem* host, const char* what,
                                                                   WindowKeyMonitor::Handler handler);

private:
    Parts m_parts;
    sources::PhotoThumbnailLoader* m_loader = nullptr;
    ThumbnailImageProvider::AssetResolver m_resolver;
    // Only for inMemory().
    std::unique_ptr<platform::DefaultsStore> m_ownedStore;
    std::unique_ptr<SymbolTable> m_ownedSymbols;
};

} // namespace pq::ui
