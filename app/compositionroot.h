// The application's object graph, made once by main() before the window:
// the user-defaults store and the notification centre of the process, the
// theme following the desktop, the thumbnail loader, and the dialogs behind
// the folder chooser and the alert presenter, all handed to QML through
// CommonServices; and the window's content (its browser model, made when
// the window first shows it, and the lifecycle forwarding to it).
//
// Threads: main thread; lives until the application quits.
#pragma once

#include <memory>

#include <QObject>
#include <QVariantMap>

class QQmlEngine;
class QQuickWindow;

namespace pq::platform {
class PowerMonitor;
}

namespace pq::ui {
class CommonServices;
class DesktopAppearance;
} // namespace pq::ui

namespace pq::ui::browser {
class GroupByPreferences;
}

namespace pq::app {

class ContentController;

class CompositionRoot : public QObject {
    Q_OBJECT

public:
    explicit CompositionRoot(QObject* parent = nullptr);
    ~CompositionRoot() override;

    ui::CommonServices& services() const { return *m_services; }
    ContentController& content() const { return *m_content; }

    // Installs the services on the engine and loads the main window.
    QQuickWindow* openWindow(QQmlEngine& engine);

private:
    std::unique_ptr<ui::CommonServices> m_services;
    ui::DesktopAppearance* m_appearance = nullptr;
    // What the window's browser model stands on.
    std::unique_ptr<platform::PowerMonitor> m_power;
    std::unique_ptr<ui::browser::GroupByPreferences> m_groupBy;
    ContentController* m_content = nullptr;
};

// The main window from Pelloquintar.App's Main.qml on an engine the services
// are installed on, with its required properties ("content", a
// ContentController) and the theme's palette; null (the errors logged) when it cannot be made. The
// engine owns it.
QQuickWindow* createMainWindow(QQmlEngine& engine, ui::CommonServices& services, const QVariantMap& properties = {});

} // namespace pq::app
