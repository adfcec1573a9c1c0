/*
 * Writes a small set of painted photos to disk, imports them into a library and runs the
 * application's own object graph over it, so that the window shows levels that were really
 * scanned. The constructor does this in a fixed order: help flags, library, graph, content
 * controller, thumbnail provider. The scan goes on after the constructor returns, so isSettled is
 * handed to the shot as its ready check and polled from the event loop. Teardown runs the other
 * way: the content goes before the graph, and the temporary folder goes last.
 */
#include "tools/shot/screens/app/librarywindow.h"

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <vector>

#include <QDir>

#include "app/browsermodelfactory.h"
#include "app/composition/composition.h"
#include "app/contentcontroller.h"
#include "app/rootlist.h"
#include "platform/core/clock.h"
#include "platform/desktop/recordingdesktopservices.h"
#include "platform/photolibrary/photolibrary.h"
#include "platform/power/fakepowermonitor.h"
#include "session/pelloquintsession.h"
#include "sources/photos/photolibraryimageservice.h"
#include "sources/thumbnails/photothumbnailloader.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "tests/ui/common/fixtures/fixturephotos.h"
#include "tests/ui/common/fixtures/shotregistry.h"
#include "ui/browser/browserwindowcontroller.h"
#include "ui/common/settings.h"
#include "ui/common/commonservices.h"
#include "ui/common/defaults.h"
#include "ui/common/firstrunhelp.h"
#include "ui/common/notifications.h"
#include "ui/common/thumbnailimageprovider.h"
#include "ui/list/browserlevelmodel.h"
#include "ui/list/browserlevelpipeline.h"
#include "ui/list/browserlevelstructure.h"

namespace pq::app {

namespace {

// Days of a short trip, each with its photos' numbers and the seconds
// between them: a burst of near-identical frames shows as a stack.
struct Day {
    // Seconds since the Unix epoch, as utime takes them: 1714557600 is 1 May 2024, 10:00 UTC.
    long start;
    // Numbers for FixturePhotos::paint. Repeating one paints the same picture again, which is how
    // a burst is made.
    std::vector<int> pictures;
    // Seconds from one photo to the next within the day. With 600, the photos of 2 May are taken
    // at 11:00, 11:10 and 11:20 UTC.
    int spacing;
};

const std::vector<Day>& trip()
{
    static const std::vector<Day> days = {
        {1714557600, {1, 1, 1, 2}, 1},     // 1 May 2024, a burst and one more
        {1714647600, {3, 4, 5}, 600},      // 2 May
        {1714734000, {6, 6, 7, 8}, 2},     // 3 May, a pair
        {1714820400, {9, 10}, 900},        // 4 May
    };
    return days;
}

} // namespace

// The library is written before compose is called, so the graph meets a finished library with
// access granted. The fixture belongs to context.owner, and the services it borrows from the
// context must outlive it.
LibraryWindowFixture::LibraryWindowFixture(ui::ShotContext& context)
    : QObject(&context.owner)
{
    // The first-run help is done: no sheet covers the window.
    context.services.defaults().setBool(QString(ui::explainerCompletedKey), true);
    // Both flags are needed: the explainer and the destination prompt are separate first-run
    // steps.
    context.services.defaults().setBool(QString(ui::destPromptCompletedKey), true);
    writeLibrary();

    platform::DefaultsStore& defaults = context.services.defaults().store();
    // The graph gets the power monitor and the desktop services by reference and pointer, so the
    // fixture owns them. In the class they are declared before m_graph, and are therefore
    // destroyed after it. A fixed desktop on mains keeps the power state of the machine out of the
    // picture.
    m_power = std::make_unique<platform::FakePowerMonitor>();
    m_power->setPowerSupplies(platform::FakePowerMonitor::desktopOnMains());
    m_desktop = std::make_unique<platform::RecordingDesktopServices>();
    // The application's graph over the shot's settings, with the written
    // library and folders of its own; commits are not recorded.
    const QString folder = m_folder.path();
    // The photo library path must name the same "Photo Library" folder that writeLibrary fills;
    // changing one alone would point the graph at a different folder.
    m_graph = compose({.settingsStore = defaults,
                       .clock = platform::Clock::system(),
                       .power = *m_power,
                       .syncedFolder = storage::SyncedFolder(),
                       .photoLibraryFolder = QFile::encodeName(folder).toStdString() + std::string("/Photo Library"),
                       .folderListFolder = folder,
                       .dataFolder = folder,
                       .desktop = m_desktop.get(),
                       .recordStatistics = false});
    m_content = new ContentController(browserModelFactory({.graph = *m_graph,
                                                           .settings = context.services.settings(),
                                                           .chooser = &context.services.folderChooser(),
                                                           .alerts = &context.services.alertPresenter(),
                                                           .help = &context.services.helpState()}),
                                      this);
    // The window's pictures come from the content's photos, pictured by the
    // graph's loader as the application's are. The engine took the shot's
    // own provider already: this one replaces it.
    const QString provider = QLatin1String(ui::ThumbnailImageProvider::providerId);
    context.engine.removeImageProvider(provider);
    // The engine takes ownership of the provider. The lambda holds a bare pointer to the content
    // controller, so pictures can be looked up only while this fixture lives.
    context.engine.addImageProvider(
        provider, new ui::ThumbnailImageProvider(
                      m_graph->thumbnails(), [content = m_content](const QString& uri) -> std::shared_ptr<sources::DedupAsset> {
                          // A picture can be asked for before the model or its root list exists;
                          // the lookup then yields no asset instead of following a null pointer.
                          return content->hasModel() && content->rootList() ? content->rootList()->assetForURI(uri)
                                                                            : nullptr;
                      }));
    // Set last, when the members that isSettled reads are in place.
    context.ready = [this] { return isSettled(); };
}

// The content controller is a child of this object, but QObject deletes children in its base
// destructor, after m_graph and the other members are gone. It is therefore deleted by hand first.
LibraryWindowFixture::~LibraryWindowFixture()
{
    // The model's session stands on the graph, whose loads end first.
    delete m_content;
    m_content = nullptr;
    m_graph->finishBeforeExit();
}

void LibraryWindowFixture::writeLibrary()
{
    namespace fs = std::filesystem;
    const fs::path folder = QFile::encodeName(m_folder.path()).toStdString();
    const fs::path library = folder / "Photo Library";
    // Changes the environment of the whole process, and the variable stays set after the fixture
    // is gone.
    qputenv("PELLOQUINTAR_PHOTO_LIBRARY", QFile::encodeName(QString::fromStdString(library.string())));
    std::vector<fs::path> files;
    int index = 0;
    for (const Day& day : trip()) {
        long taken = day.start;
        for (const int picture : day.pictures) {
            // The counter runs on across the days, so names do not collide: the 13 photos become
            // IMG_1001.jpg to IMG_1013.jpg.
            const fs::path file = folder / ("IMG_" + std::to_string(1000 + ++index) + ".jpg");
            // Frames of one burst differ by a little grain of their own.
            QImage image = ui::FixturePhotos::paint(picture, true, 1200);
            // Photo 1 gets its white pixel at (1, 1), photo 2 at (2, 2). The modulo keeps the
            // position inside the picture.
            image.setPixelColor(index % image.width(), index % image.height(), Qt::white);
            image.save(QString::fromStdString(file.string()), "JPG", 90);
            // Saving stamps the file with the current time, so the access and modification times
            // are set after it.
            const utimbuf times{static_cast<time_t>(taken), static_cast<time_t>(taken)};
            ::utime(file.c_str(), &times);
            files.push_back(file);
            taken += day.spacing;
        }
    }
    auto opened = photolibrary::PhotoLibrary::open(library, photolibrary::PhotoLibrary::Client::owner);
    opened->importFiles(files);
    opened->setAuthorizationStatus(photolibrary::AuthorizationStatus::authorized);
}

// Polled by the shot's settle loop, so it must stay cheap and free of side effects.
bool LibraryWindowFixture::isSettled() const
{
    // These three can be missing early on, and the checks below follow the pointers.
    if (!m_content->hasModel() || !m_content->browserWindow() || !m_content->rootList())
        return false;
    const auto session = m_content->session();
    const ui::list::BrowserLevelModel* level = m_content->rootList()->level();
    // A scan that is not running may also be one that has not begun, so the counts are compared
    // too. With 4 groups in the structure, a total of 0 is not settled, nor is 3 finished of 4; 4
    // of 4 is.
    return m_content->browserWindow()->detailState() == ui::browser::BrowserWindowController::DetailState::List
        && level && !level->structure()->isBuildingStructure() && !level->pipeline()->waitingForFirstRows()
        && !level->pipeline()->isStatusPatchPending() && session
        && !session->scan().isScanning()
        && session->scan().scanTotalCount() == static_cast<qint64>(level->structure()->structureGroupCount())
        && session->scan().scanFinishedCount() == session->scan().scanTotalCount();
}

} // namespace pq::app
