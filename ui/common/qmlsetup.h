// The Qt Quick set-up shared by the application, the tests and the shot
// tool, so that all three draw the same:
//
//     pq::ui::configureQuickControls();          // before the application object
//     QApplication app(argc, argv);
//     QQmlApplicationEngine engine;
//     services.install(engine);                  // calls prepareQmlEngine()
//
// Threads: main thread, before any QML is loaded.
#pragma once

class QQmlEngine;

namespace pq::ui {

// The one Controls style of the program (Fusion: a desktop look that takes
// the theme's palette in light and dark). With `softwareSceneGraph` Qt
// Quick draws with the CPU, as tests and screenshots do offscreen.
void configureQuickControls(bool softwareSceneGraph = false);

// Adds qrc:/qt/qml, where the project's static QML modules live, to the
// engine's import path (Qt 6.4 does not look there by itself).
void prepareQmlEngine(QQmlEngine& engine);

} // namespace pq::ui
