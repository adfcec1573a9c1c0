// The Qt Quick set-up shared by the application, the tests and the shot
// tool, so that all three draw the same:
//
//     pq::ui::configureQuickControls();          // before the application object
//     QApplication app(argc, argv);
//     pq::ui::chooseSceneGraph();                // the application: before its first window
//     QQmlApplicationEngine engine;
//     services.install(engine);                  // calls prepareQmlEngine()
//
// Threads: main thread, before any QML is loaded.
#pragma once

class QByteArray;
class QQmlEngine;

namespace pq::ui {

// The one Controls style of the program (Fusion: a desktop look that takes
// the theme's palette in light and dark). With `softwareSceneGraph` Qt
// Quick draws with the CPU, as tests and screenshots do offscreen.
void configureQuickControls(bool softwareSceneGraph = false);

// Whether an OpenGL renderer name is one of Mesa's CPU rasterizers.
bool isCpuRasterizer(const QByteArray& glRenderer);

// Where OpenGL draws on the CPU (no graphics card, or no driver for it), Qt
// Quick draws with its own software renderer: it paints only what changed
// and compiles no shaders, where a CPU-rasterized OpenGL paints the whole
// window for every frame and stalls on the first frame that uses a new
// material while it compiles its shaders. It paints on the main thread, as
// the tests and the screenshots do (its render thread reads items the main
// thread changes: a Shape leaving the scene crashes it). Nothing when the
// environment names a Qt Quick backend or OpenGL cannot be asked; writes
// no environment variable.
// Threads: main thread, after the application object, before any window.
void chooseSceneGraph();

// Adds qrc:/qt/qml, where the project's static QML modules live, to the
// engine's import path (Qt 6.4 does not look there by itself). The first
// call also has Qt Quick choose its scene graph backend on this thread.
void prepareQmlEngine(QQmlEngine& engine);

// Makes what the engine's QML asks for asynchronously (a level's view, the
// rows a list keeps ready past its edges) in slices of `sliceMs` of the
// main thread, one slice a turn of its event loop, turn after turn until
// nothing is left: the events that came in meanwhile are handled between
// two slices. A window's own controller gives a third of a frame each
// frame, which stretches a view's making over many frames. Lives as long
// as the engine; nothing when the engine already has a controller.
void installSlicedIncubation(QQmlEngine& engine, int sliceMs);

} // namespace pq::ui
