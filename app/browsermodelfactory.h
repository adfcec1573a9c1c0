// The window's library browser model over the application's stores: the
// factory the composition root gives the content.
//
// Threads: main thread only.
#pragma once

#include "app/contentcontroller.h"

namespace pq::platform {
class Clock;
class DefaultsStore;
class PowerMonitor;
} // namespace pq::platform

namespace pq::storage {
class UbiquitousCacheMonitor;
}

namespace pq::platform {
class DesktopServices;
class NotificationCenter;
} // namespace pq::platform

namespace pq::ui {
class AlertPresenter;
class FolderChooser;
class HelpState;
} // namespace pq::ui

namespace pq::ui {
class Settings;
}

namespace pq::ui::browser {
class LibraryBrowserModel;
} // namespace pq::ui::browser

namespace pq::app {

// What the models share; each part must outlive every model made.
struct BrowserModelParts {
    platform::DefaultsStore& defaults;
    platform::PowerMonitor& power;
    platform::Clock& clock;
    storage::UbiquitousCacheMonitor& containerMonitor;
    // Over `defaults`; its Group By choices are the browser's.
    ui::Settings& settings;
    // Commits are recorded in the application's statistics (the shared
    // statistics store, removed people and freed space of library photos).
    bool recordStatistics = true;
    // What the browser window asks the user through and posts to; without
    // all four, no window controller is made.
    ui::FolderChooser* chooser = nullptr;
    ui::AlertPresenter* alerts = nullptr;
    platform::NotificationCenter* centre = nullptr;
    platform::DesktopServices* desktop = nullptr;
    // The What's-This mode of the lists and reviews; none: off.
    ui::HelpState* help = nullptr;
};

// Each call makes a model with its photo-source catalog and its session for
// the photo library, and the browser window's controller over it.
ContentController::ModelFactory browserModelFactory(BrowserModelParts parts);

} // namespace pq::app
