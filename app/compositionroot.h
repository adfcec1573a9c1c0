// The window over the application's object graph (app/composition): the
// graph's user-defaults store, notification centre and thumbnail loader, the
// typed settings, the theme following the desktop, and the dialogs behind
// the folder chooser and the alert presenter, all handed to QML through
// CommonServices; the window's content (its browser model, made when the
// window first shows it, and the lifecycle forwarding to it); the settings
// screen's controller and the statistics screen's model, handed to the
// window as its "settings" and "statistics"; and, once the window is open,
// the alerts for what went wrong with the stored files and the window's
// quit (QuitFlow, the window's "quitFlow").
//
// Threads: main thread; lives until the application quits.
#pragma once

#include <memory>

#include <QObject>
#include <QStringList>
#include <QVariantMap>

class QQmlEngine;
class QQuickWindow;

namespace pq::ui {
class CommonServices;
class DesktopAppearance;
class FolderChooser;
class SymbolTable;
} // namespace pq::ui

namespace pq::session {
class PelloquintSession;
}

namespace pq::session {
class GroupByPreferences;
}

namespace pq::ui::settings {
class SettingsController;
}

namespace pq::ui::stats {
class StatsScreenModel;
}

namespace pq::app {

class Composition;
class ContentController;
class StoreProblemAlert;
class StoreWaitNotice;
class QuitFlow;

class CompositionRoot : public QObject {
    Q_OBJECT

public:
    // Over `graph`, which must outlive the root; with the folder chooser the
    // window and the settings ask through (none: the dialog; the end-to-end
    // test's scripted one), which the root takes over.
    explicit CompositionRoot(Composition& graph, ui::FolderChooser* folderChooser = nullptr,
                             QObject* parent = nullptr);
    ~CompositionRoot() override;

    ui::CommonServices& services() const { return *m_services; }
    ContentController& content() const { return *m_content; }
    // The window's quit; null until the window is open.
    QuitFlow* quitFlow() const { return m_quitFlow; }

    // Installs the services on the engine and loads the main window.
    QQuickWindow* openWindow(QQmlEngine& engine);

    // The Group By choices of the settings: one instance for the browser,
    // the lists and the settings screen.
    session::GroupByPreferences& groupByPreferences() const;
    ui::settings::SettingsController& settings() const { return *m_settings; }
    ui::stats::StatsScreenModel& statistics() const { return *m_statistics; }

private:
    // The browser model's session, once the window's content has made one;
    // the settings screen asks for it each time it opens.
    std::shared_ptr<session::PelloquintSession> currentSession() const;

    // What the services hand the engines; made before them.
    std::unique_ptr<ui::SymbolTable> m_symbols;
    std::unique_ptr<ui::CommonServices> m_services;
    ui::DesktopAppearance* m_appearance = nullptr;
    Composition& m_graph;
    ContentController* m_content = nullptr;
    // The alerts for the stored files' problems, once the window exists.
    StoreProblemAlert* m_storeProblems = nullptr;
    StoreWaitNotice* m_storeWait = nullptr;
    // The window's quit, once the window exists.
    QuitFlow* m_quitFlow = nullptr;
    ui::settings::SettingsController* m_settings = nullptr;
    ui::stats::StatsScreenModel* m_statistics = nullptr;
};

// One line for the user when the main window's QML cannot be loaded: the
// Debian packages of the QML modules the errors name as missing.
QString windowLoadHint(const QStringList& errors);

// The main window from Pelloquintar.App's Main.qml on an engine the services
// are installed on, with its required properties ("content", a
// ContentController) and the theme's palette, its incubation controller
// installed on the engine; null (the errors logged) when it cannot be made.
// The engine owns it.
QQuickWindow* createMainWindow(QQmlEngine& engine, ui::CommonServices& services, const QVariantMap& properties = {});

} // namespace pq::app
