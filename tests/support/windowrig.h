// The application's window as main() makes it, for the tests that drive the
// whole window: the application's object graph (app::compose) over the
// settings file, the clock and the power of the process, and the composition
// root's window over it. Its folders are the process's (below the private
// home the window tests run in), or all below a home the test gives, laid out
// as the application's below XDG folders "<home>/data" and "<home>/config"
// (see homeVariables()), so that a command line run with those variables
// shares the window's stores. Nothing here depends on a test framework.
//
//     WindowRig rig(home);
//     rig.settings().setBool(QStringLiteral("dedupHelpExplainerCompleted"), true);
//     QQuickWindow* window = rig.open(new ui::ScriptedFolderChooser(nullptr));
//
// Threads: main thread, with an application object.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QQmlEngine;
class QQuickWindow;

namespace pq::app {
class Composition;
class CompositionRoot;
} // namespace pq::app

namespace pq::platform {
class DefaultsStore;
class SystemPowerMonitor;
} // namespace pq::platform

namespace pq::ui {
class FolderChooser;
}

namespace pq::test {

class WindowRig {
public:
    // The process's folders, or those below `home`: the stores, the settings
    // file, the folder list, the home trash and the photo library.
    explicit WindowRig(std::optional<std::filesystem::path> home = std::nullopt);
    // Closes the window, waits for its session to be let go, then ends the
    // graph's work.
    ~WindowRig();
    WindowRig(const WindowRig&) = delete;
    WindowRig& operator=(const WindowRig&) = delete;

    // The application's settings store (the settings file).
    platform::DefaultsStore& settings() const { return *m_settings; }
    // Made by the first open(); null before.
    app::Composition* graph() const { return m_graph.get(); }

    // The process variables that name the folders below `home` to another
    // program (XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and the photo
    // library's), by name.
    static std::vector<std::pair<std::string, std::string>> homeVariables(const std::filesystem::path& home);

    // Opens the window with the folder chooser the root takes over (none:
    // the dialog); null when the window could not be made. The first
    // opening makes the graph, over the photo library in `photoLibrary`
    // (none: the home's, or the usual place).
    QQuickWindow* open(ui::FolderChooser* chooser = nullptr,
                       std::optional<std::filesystem::path> photoLibrary = std::nullopt);
    // The window goes, as at quit; a later open() makes a new one over the
    // same graph (a second start).
    void close();

    app::CompositionRoot* root() const { return m_root.get(); }
    QQuickWindow* window() const { return m_window; }

private:
    std::optional<std::filesystem::path> m_home;
    std::unique_ptr<platform::DefaultsStore> m_settings;
    std::unique_ptr<platform::SystemPowerMonitor> m_power;
    std::unique_ptr<app::Composition> m_graph;
    std::unique_ptr<app::CompositionRoot> m_root;
    std::unique_ptr<QQmlEngine> m_engine;
    QQuickWindow* m_window = nullptr;
};

} // namespace pq::test
