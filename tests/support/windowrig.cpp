/*
 * Builds the object graph once and puts a composition root, a QML engine and a window over it at
 * each open(). close() takes down those three and waits for the session, while the graph, the
 * settings and the power monitor stay for the next open(). The order of teardown carries the
 * design: the session ends before the graph it stands on.
 */
#include "support/windowrig.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQmlEngine>
#include <QQuickWindow>

#include "app/composition/composition.h"
#include "app/compositionroot.h"
#include "app/contentcontroller.h"
#include "platform/core/apppaths.h"
#include "platform/core/clock.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/executors.h"
#include "platform/power/systempowermonitor.h"
#include "session/pelloquintsession.h"

namespace pq::test {

namespace {

QString encoded(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace

// Reads m_home, not the parameter, which has been moved from by then; m_home must therefore stay
// declared before m_settings.
WindowRig::WindowRig(std::optional<std::filesystem::path> home)
    : m_home(std::move(home))
    , m_settings(platform::DefaultsStore::atPath(
          m_home ? platform::StoreFolders::below(encoded(*m_home)).settingsFile : platform::settingsFilePath()))
    , m_power(std::make_unique<platform::SystemPowerMonitor>())
{
}

std::vector<std::pair<std::string, std::string>> WindowRig::homeVariables(const std::filesystem::path& home)
{
    return {{"XDG_DATA_HOME", (home / "data").string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"XDG_CACHE_HOME", (home / "cache").string()},
            {"PELLOQUINTAR_PHOTO_LIBRARY", (home / "Photo Library").string()}};
}

WindowRig::~WindowRig()
{
    // The window and session go first, then the graph's work, then the worker pools, all while the
    // members that work may use are still alive.
    close();
    if (m_graph)
        m_graph->finishBeforeExit();
    platform::waitForWorkerPools();
}

QQuickWindow* WindowRig::open(ui::FolderChooser* chooser, std::optional<std::filesystem::path> photoLibrary)
{
    close();
    // A later open() keeps the first graph, so its photoLibrary argument has no effect.
    if (!m_graph) {
        app::Environment environment{.settingsStore = *m_settings,
                                     .clock = platform::Clock::system(),
                                     .power = *m_power,
                                     .syncedFolder = storage::SyncedFolder(),
                                     .photoLibraryFolder = std::move(photoLibrary)};
        if (m_home) {
            // Where the application keeps them below XDG folders in the home.
            const platform::StoreFolders folders = platform::StoreFolders::below(encoded(*m_home));
            environment.storeFolders = folders;
            environment.folderListFolder = folders.applicationSupport;
            environment.homeTrash = encoded(*m_home / "data" / "Trash");
            if (!environment.photoLibraryFolder)
                environment.photoLibraryFolder = *m_home / "Photo Library";
        }
        m_graph = app::compose(std::move(environment));
    }
    m_root = std::make_unique<app::CompositionRoot>(*m_graph, chooser);
    m_engine = std::make_unique<QQmlEngine>();
    m_window = m_root->openWindow(*m_engine);
    return m_window;
}

void WindowRig::close()
{
    if (!m_root)
        return;
    // Taken before the root goes, since the session is reached through it; a weak pointer watches
    // the session without keeping it alive.
    const std::weak_ptr<session::PelloquintSession> session = m_root->content().session();
    m_engine.reset();
    m_root.reset();
    m_window = nullptr;
    // A task still on its way holds the session, which stands on the
    // graph: it ends before the graph may.
    const QDeadlineTimer deadline(30000);
    // Running the event loop lets tasks that resume on this thread finish and drop the session.
    // After 30 seconds the wait gives up and close() returns anyway.
    while (!session.expired() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace pq::test
