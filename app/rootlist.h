// The root level of the window's group list: a BrowserLevelModel over the
// window's library browser model, made afresh whenever the user picks
// another scope (its title is the scope's, and a new scope starts with
// nothing pushed), with the list options every level shares and the
// refresh actions of the list (the model's loadAssets and reload). The
// review a level opens gets the session's services with the application's
// folder chooser, so the compare screen has its rails and their sheets.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "ui/list/browserlevelmodel.h"
#include "ui/list/levelrefresh.h"
#include "ui/list/listoptions.h"

namespace pq::platform {
class Clock;
class DefaultsStore;
class DesktopServices;
} // namespace pq::platform

namespace pq::sources {
class AssetEditingService;
class PhotoThumbnailLoader;
class PhotosDedupAsset;
} // namespace pq::sources

namespace pq::session {
class PlaceNameFront;
}

namespace pq::stats {
class CleanupStatsStore;
}

namespace pq::ui {
class FolderChooser;
class HelpState;
class Settings;
} // namespace pq::ui

namespace pq::ui::browser {
class LibraryBrowserModel;
}

namespace pq::ui::list {
class LibraryBrowserLevelSource;
}

namespace pq::app {

class RootList : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The window's content makes the root list.")

    // The root level of the selected scope; replaced when the scope changes.
    Q_PROPERTY(pq::ui::list::BrowserLevelModel* level READ level NOTIFY levelChanged FINAL)
    Q_PROPERTY(pq::ui::list::ListOptions* options READ options CONSTANT FINAL)
    Q_PROPERTY(pq::ui::list::LevelRefresh* refresh READ refresh CONSTANT FINAL)

public:
    struct Services {
        platform::DefaultsStore& defaults;
        // The list's options are these settings'.
        ui::Settings& settings;
        // Times the levels' and the reviews' delayed steps.
        platform::Clock& clock;
        // What the review's destination sheet asks folders with; none: the
        // sheet has no content.
        ui::FolderChooser* folderChooser = nullptr;
        // The What's-This mode; none: off.
        ui::HelpState* help = nullptr;
        // What the levels and the reviews they open use; none: without it
        // (no place names, no file manager, no editing, commits not
        // recorded, the thumbnail memory not emptied).
        session::PlaceNameFront* placeNames = nullptr;
        platform::DesktopServices* desktop = nullptr;
        sources::AssetEditingService* editing = nullptr;
        stats::CleanupStatsStore* statistics = nullptr;
        sources::PhotoThumbnailLoader* thumbnails = nullptr;
        // How a Favorite marks the photo library; none: it cannot.
        std::function<QCoro::Task<void>(std::shared_ptr<sources::PhotosDedupAsset>)> favoriteWriter;
    };

    RootList(std::shared_ptr<ui::browser::LibraryBrowserModel> model, Services services, QObject* parent = nullptr);
    ~RootList() override;

    ui::list::BrowserLevelModel* level() const { return m_level; }
    ui::list::ListOptions* options() const { return m_options; }
    ui::list::LevelRefresh* refresh() const { return m_refresh; }
    const ui::list::BrowserLevelEnvironment& environment() const { return m_environment; }

    // A photo of the selected scope (every level's photos are the scope's);
    // null when it has none.
    std::shared_ptr<sources::DedupAsset> assetForURI(const QString& uri) const;

Q_SIGNALS:
    void levelChanged();

private:
    void makeLevel();

    std::shared_ptr<ui::browser::LibraryBrowserModel> m_model;
    ui::list::LibraryBrowserLevelSource* m_source = nullptr;
    ui::list::ListOptions* m_options = nullptr;
    ui::list::LevelRefresh* m_refresh = nullptr;
    ui::list::BrowserLevelEnvironment m_environment;
    ui::list::BrowserLevelModel* m_level = nullptr;
};

} // namespace pq::app
