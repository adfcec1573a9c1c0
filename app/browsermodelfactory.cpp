#include "app/browsermodelfactory.h"

#include "session/cachesourceid.h"
#include "session/pelloquintsession.h"
#include "session/photolibrarystats.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/folders/folderimagemetadata.h"
#include "sources/photos/applephotossource.h"
#include "sources/photos/cloudidentifierlookup.h"
#include "sources/thumbnails/photothumbnailloader.h"
#include "stats/store/cleanupstatsstore.h"
#include "stats/store/deletedpersonstatsstore.h"
#include "ui/browser/browserwindowcontroller.h"
#include "ui/browser/librarybrowsermodel.h"
#include "ui/common/settings.h"
#include "ui/rails/commiterroralert.h"

namespace pq::app {

ContentController::ModelFactory browserModelFactory(BrowserModelParts parts)
{
    return [parts]() -> ContentController::Model {
        auto catalog = std::make_shared<sources::PhotoSourceCatalog>(nullptr, nullptr, &parts.defaults);
        session::SessionEnvironment sessionEnvironment{.defaults = parts.defaults,
                                                       .power = parts.power,
                                                       .clock = parts.clock,
                                                       .containerMonitor = parts.containerMonitor,
                                                       .folderMetadata = sources::FolderMetadataMemo::shared()};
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
        // The analysis takes its images where the window takes its pictures:
        // library photos from the library, folder photos from their files.
        auto session = session::PelloquintSession::make(session::sessionCacheSourceId(), catalog, sessionEnvironment);
        auto model = ui::browser::LibraryBrowserModel::make(
            catalog, ui::browser::LibraryBrowserEnvironment{
                         .session = std::move(session),
                         .clock = parts.clock,
                         .groupBy = parts.settings.groupBy(),
                         .imageSource = session::ImageSource::thumbnailLoader(sources::PhotoThumbnailLoader::shared())});
        std::weak_ptr<ui::browser::LibraryBrowserModel> weak = model;
        ContentController::Model made;
        made.session = model->pelloquintSession();
        made.statistics = sessionEnvironment.statistics.cleanup;
        made.handleAppBecameActive = [weak] {
            if (auto strong = weak.lock())
                strong->sourceChanges().handleAppBecameActive();
        };
        if (parts.chooser && parts.alerts && parts.centre && parts.desktop)
            made.window = std::make_shared<ui::browser::BrowserWindowController>(
                model, ui::browser::BrowserWindowServices{.defaults = parts.defaults,
                                                          .centre = *parts.centre,
                                                          .clock = parts.clock,
                                                          .chooser = *parts.chooser,
                                                          .alerts = *parts.alerts,
                                                          .desktop = *parts.desktop});
        made.rootList = std::make_shared<RootList>(
            model, RootList::Services{.defaults = parts.defaults, .settings = parts.settings, .folderChooser = parts.chooser, .help = parts.help});
        if (parts.alerts && made.session)
            made.commitErrors = std::make_shared<ui::rails::CommitErrorAlert>(made.session, *parts.alerts);
        made.teardown = [weak] {
            if (auto strong = weak.lock()) {
                // A load still on its way may hold the model past the
                // services it uses: its next step drops it.
                strong->close();
                if (const auto& session = strong->pelloquintSession())
                    session->resetScan();
            }
        };
        made.object = std::move(model);
        return made;
    };
}

} // namespace pq::app
