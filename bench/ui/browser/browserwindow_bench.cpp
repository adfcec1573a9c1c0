// From the browser window being shown to the first root groups of its scope,
// over a photo library of 100,000 photos with warm caches: the window's
// start-up refresh (access, outlines, the default scope's load in batches,
// its first tree, the root groups) as the application runs it, on the real
// clock. The first, unmeasured run fills the catalog and the operating
// system's caches; each measured run makes a new model and window over the
// same library and stores, as a relaunch does.
//
//   build/bench/ui/browser/browserwindow_bench
#include <filesystem>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "app/composition/composition.h"
#include "destinations/folders/folderrejectdestination.h"
#include "destinations/photos/photosrejectdestination.h"
#include "platform/core/clock.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/executors.h"
#include "platform/core/notificationcenter.h"
#include "platform/desktop/recordingdesktopservices.h"
#include "platform/photolibrary/photolibrary.h"
#include "platform/power/fakepowermonitor.h"
#include "session/cachesourceid.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/folders/folderbookmarkstore.h"
#include "sources/folders/folderimagemetadata.h"
#include "sources/folders/localfoldersource.h"
#include "sources/photos/applephotossource.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "support/benchmarkmain.h"
#include "support/imagesources.h"
#include "ui/browser/browserwindowcontroller.h"
#include "session/groupbypreferences.h"
#include "ui/common/firstrunhelp.h"
#include "ui/common/scriptedalertpresenter.h"
#include "ui/common/scriptedfolderchooser.h"

namespace {

using namespace pq;
namespace fs = std::filesystem;

constexpr std::size_t kPhotos = 100'000;

std::shared_ptr<photolibrary::PhotoLibrary> generatedLibrary(const fs::path& folder)
{
    auto library = photolibrary::PhotoLibrary::open(folder, photolibrary::PhotoLibrary::Client::owner);
    std::vector<photolibrary::AssetDraft> drafts(kPhotos);
    // Newest last: a photo every ten minutes up to an hour ago, so that the
    // recent photos are the library's end.
    const double now = double(QDateTime::currentSecsSinceEpoch());
    for (std::size_t i = 0; i < kPhotos; ++i) {
        auto& d = drafts[i];
        d.creationDate = now - 3600.0 - double(kPhotos - i) * 600.0;
        d.pixelWidth = 4032;
        d.pixelHeight = 3024;
        if (i % 3 == 0)
            d.location = photolibrary::LibraryLocation{48.0 + double(i % 100) / 100.0, 2.0, 10.0};
    }
    library->addAssets(drafts);
    library->setAuthorizationStatus(photolibrary::AuthorizationStatus::authorized);
    return library;
}

struct Rig {
    Rig()
    {
        power.setPowerSupplies(platform::FakePowerMonitor::desktopOnMains());
        library = generatedLibrary(fs::path(folder.filePath(QStringLiteral("Library")).toStdString()));
        graph = app::compose({.settingsStore = *defaults,
                              .clock = platform::Clock::system(),
                              .power = power,
                              .syncedFolder = storage::SyncedFolder(),
                              .photoLibraryFolder = fs::path(folder.filePath(QStringLiteral("Library")).toStdString()),
                              .folderListFolder = folder.filePath(QStringLiteral("app")),
                              .dataFolder = folder.path(),
                              .desktop = &desktop,
                              .recordStatistics = false});
        defaults->setBool(QString(ui::explainerCompletedKey), true);
        defaults->setBool(QString(ui::destPromptCompletedKey), true);
    }

    // The window as the application shows it; the time until its first
    // root groups.
    double showWindowOnce()
    {
        auto catalog = graph->makeCatalog();
        auto session = graph->makeSession(catalog);
        auto model = ui::browser::LibraryBrowserModel::make(
            catalog, ui::browser::LibraryBrowserEnvironment{
                         .session = std::move(session),
                         .clock = platform::Clock::system(),
                         .groupBy = groupBy,
                         .imageSource = pq::test::noImages()});
        auto window = std::make_unique<ui::browser::BrowserWindowController>(
            model, ui::browser::BrowserWindowServices{*defaults, graph->notifications(), platform::Clock::system(),
                                                      chooser, alerts, graph->desktop()});

        QElapsedTimer timer;
        timer.start();
        window->contentShown();
        while (model->regrouping().rootGroupCount() == 0 && timer.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        groups = model->regrouping().rootGroupCount();

        // Closed as on quit: the scan stopped, everything it holds let go.
        window.reset();
        model->pelloquintSession()->resetScan();
        std::weak_ptr<ui::browser::LibraryBrowserModel> weak = model;
        model.reset();
        QElapsedTimer closing;
        closing.start();
        while (!weak.expired() && closing.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        platform::waitForWorkerPools();
        return seconds;
    }

    QTemporaryDir folder;
    std::unique_ptr<platform::DefaultsStore> defaults = platform::DefaultsStore::inMemory();
    platform::FakePowerMonitor power;
    session::GroupByPreferences groupBy{*defaults, platform::Clock::system()};
    ui::ScriptedFolderChooser chooser{nullptr};
    ui::ScriptedAlertPresenter alerts{nullptr};
    platform::RecordingDesktopServices desktop;
    std::shared_ptr<photolibrary::PhotoLibrary> library;
    // The application's graph over the generated library and a folder list
    // of its own.
    std::unique_ptr<app::Composition> graph;
    int groups = 0;
};

void BM_WindowShownToFirstRootGroups(benchmark::State& state)
{
    static Rig rig;
    static const bool warmed = (rig.showWindowOnce(), true);
    benchmark::DoNotOptimize(warmed);
    for (auto _ : state)
        state.SetIterationTime(rig.showWindowOnce());
    state.counters["photos"] = double(kPhotos);
    state.counters["rootGroups"] = rig.groups;
}
BENCHMARK(BM_WindowShownToFirstRootGroups)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return pq::test::runBenchmarks(argc, argv);
}
