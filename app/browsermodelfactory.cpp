/*
 * Builds the bundle the window's content runs on: a browser model, its session, the controllers
 * over it, and the callbacks that wake it and shut it down. The returned function asks the graph
 * for a fresh scope on each call, while the stores and services behind it stay shared between
 * calls. The callbacks reach the model through a weak pointer, and the model itself is handed over
 * last.
 */
#include "app/browsermodelfactory.h"

#include "app/composition/composition.h"
#include "destinations/photos/photoscommitexecutors.h"
#include "session/pelloquintsession.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/photos/photosasseteditingservice.h"
#include "sources/thumbnails/photothumbnailloader.h"
#include "storage/places/placenamecache.h"
#include "stats/store/cleanupstatsstore.h"
#include "ui/browser/browserwindowcontroller.h"
#include "ui/browser/librarybrowsermodel.h"
#include "ui/common/settings.h"
#include "ui/rails/commiterroralert.h"

namespace pq::app {

ContentController::ModelFactory browserModelFactory(BrowserModelParts parts)
{
    // Captured by copy, but the copy still holds references and raw pointers, so the function must
    // not be called after the graph or the settings are gone.
    return [parts]() -> ContentController::Model {
        Composition& graph = parts.graph;
        // The analysis takes its images where the window takes its pictures:
        // library photos from the library, folder photos from their files.
        auto model = graph.makeScope<ui::browser::LibraryBrowserModel>(parts.settings.groupBy());
        // The callbacks below are stored beside the model; a strong pointer in them would keep it
        // alive for as long as they exist.
        std::weak_ptr<ui::browser::LibraryBrowserModel> weak = model;
        ContentController::Model made;
        made.session = model->pelloquintSession();
        // The window shows what the command line decides while it runs.
        if (made.session)
            made.session->decisions().watchLocalFile();
        // Null when recording is off, which also avoids making the store here; the root list below
        // gets the same pointer.
        made.statistics = graph.environment().recordStatistics ? &graph.statistics() : nullptr;
        made.handleAppBecameActive = [weak] {
            if (auto strong = weak.lock())
                strong->sourceChanges().handleAppBecameActive();
        };
        // Both are dereferenced for the window's services, so one alone is not enough.
        if (parts.chooser && parts.alerts)
            made.window = std::make_shared<ui::browser::BrowserWindowController>(
                model, ui::browser::BrowserWindowServices{.defaults = graph.settingsStore(),
                                                          .centre = graph.notifications(),
                                                          .clock = graph.clock(),
                                                          .chooser = *parts.chooser,
                                                          .alerts = *parts.alerts,
                                                          .desktop = graph.desktop()});
        made.rootList = std::make_shared<RootList>(
            model, RootList::Services{.defaults = graph.settingsStore(),
                                      .settings = parts.settings,
                                      .clock = graph.clock(),
                                      .folderChooser = parts.chooser,
                                      .help = parts.help,
                                      .placeNames = &graph.placeNameFront(),
                                      .desktop = &graph.desktop(),
                                      .editing = &graph.editing(),
                                      .statistics = made.statistics,
                                      .thumbnails = &graph.thumbnails(),
                                      .favoriteWriter =
                                          [library = graph.photoLibrary()](
                                              std::shared_ptr<sources::PhotosDedupAsset> asset) -> QCoro::Task<void> {
                                          return destinations::setLibraryFavorite(true, std::move(asset), library);
                                      }});
        if (parts.alerts && made.session)
            made.commitErrors = std::make_shared<ui::rails::CommitErrorAlert>(made.session, *parts.alerts);
        // Closes the model first and resets its session's scan afterwards; does nothing if the
        // model has already gone.
        made.teardown = [weak] {
            if (auto strong = weak.lock()) {
                // A load still on its way may hold the model past the
                // services it uses: its next step drops it.
                strong->close();
                if (const auto& session = strong->pelloquintSession())
                    session->resetScan();
            }
        };
        // Moved only now, because the window controller and the root list above are still made
        // from it.
        made.object = std::move(model);
        return made;
    };
}

} // namespace pq::app
