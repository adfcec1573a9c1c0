#include "app/browsermodelfactory.h"

#include "session/pelloquintsession.h"
#include "session/photolibrarystats.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/photos/applephotossource.h"
#include "sources/photos/cloudidentifierlookup.h"
#include "stats/store/cleanupstatsstore.h"
#include "stats/store/deletedpersonstatsstore.h"
#include "ui/browser/browserwindowcontroller.h"
#include "ui/browser/librarybrowsermodel.h"

namespace pq::app {

ContentController::ModelFactory browserModelFactory(BrowserModelParts parts)
{
    return [parts]() -> ContentController::Model {
        auto catalog = std::make_shared<sources::PhotoSourceCatalog>(nullptr, nullptr, &parts.defaults);
        session::SessionEnvironment sessionEnvironment{.defaults = parts.defaults,
                                                       .power = parts.power,
                                                       .clock = parts.clock,
                                                       .containerMonitor = parts.containerMonitor};
        if (const sources::ApplePhotosSource* photos = catalog->photos())
            sessionEnvironment.cloudIdentifierLookup = sources::photoLibraryCloudIdentifierLookup(photos->reader().library());
        if (parts.recordStatistics) {
            sessionEnvironment.statistics.cleanup = &stats::CleanupStatsStore::shared();
            if (const sources::ApplePhotosSource* photos = catalog->photos()) {
                sessionEnvironment.statistics.recordRemovedPeople = session::removedPeopleRecorder(
                    stats::DeletedPersonStatsStore::shared(session::faceAlbumLister(*photos)));
                sessionEnvironment.statistics.photoResources = session::photoResourceLister(*photos);
            }
        }
        auto model = ui::browser::LibraryBrowserModel::make(
            catalog, ui::browser::LibraryBrowserEnvironment{.session = sessionEnvironment, .groupBy = parts.groupBy});
        std::weak_ptr<ui::browser::LibraryBrowserModel> weak = model;
        ContentController::Model made;
        made.session = model->pelloquintSession();
        made.handleAppBecameActive = [weak] {
            if (auto strong = weak.lock())
                handleBrowserModelBecameActive(*strong);
        };
        if (parts.chooser && parts.alerts && parts.centre && parts.desktop)
            made.window = std::make_shared<ui::browser::BrowserWindowController>(
                model, ui::browser::BrowserWindowServices{.defaults = parts.defaults,
                                                          .centre = *parts.centre,
                                                          .clock = parts.clock,
                                                          .chooser = *parts.chooser,
                                                          .alerts = *parts.alerts,
                                                          .desktop = *parts.desktop});
        made.object = std::move(model);
        return made;
    };
}

void handleBrowserModelBecameActive(ui::browser::LibraryBrowserModel& model)
{
    const std::shared_ptr<session::PelloquintSession>& session = model.pelloquintSession();
    if (!session)
        return;
    session->setPowerBudget(session->currentPowerBudget());
    session->recomputeScanFlags();
    // No photos loaded yet: those of the session's last attach.
    std::optional<sources::DedupAssetList> assets;
    if (!model.assets().empty())
        assets = model.assets();
    session->startTask(
        [assets = std::move(assets)](std::shared_ptr<session::PelloquintSession> held, std::stop_token) -> QCoro::Task<> {
            co_await held->reloadFromRemote(assets);
        },
        "reload after becoming active");
}

} // namespace pq::app
