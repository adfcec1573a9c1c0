// The window's library browser model over the application's object graph:
// the factory the composition root gives the content.
//
// Threads: main thread only.
#pragma once

#include "app/contentcontroller.h"

namespace pq::ui {
class AlertPresenter;
class FolderChooser;
class HelpState;
class Settings;
} // namespace pq::ui

namespace pq::app {

class Composition;

// What the models share; each part must outlive every model made.
struct BrowserModelParts {
    // The graph each model's catalog and session come from.
    Composition& graph;
    // Over the graph's settings store; its Group By choices are the
    // browser's.
    ui::Settings& settings;
    // What the browser window asks the user through; without both, no window
    // controller is made.
    ui::FolderChooser* chooser = nullptr;
    ui::AlertPresenter* alerts = nullptr;
    // The What's-This mode of the lists and reviews; none: off.
    ui::HelpState* help = nullptr;
};

// Each call makes a model with its photo-source catalog and its session for
// the photo library, and the browser window's controller over it.
ContentController::ModelFactory browserModelFactory(BrowserModelParts parts);

} // namespace pq::app
