#include "sources/folders/folderrootwatcher.h"

#include <QFile>

#include "sources/folders/folderwalkrules.h"

namespace pq::sources {

FolderRootWatcher::FolderRootWatcher()
    : m_watcher("pq.folder-watch")
{
}

FolderRootWatcher::~FolderRootWatcher()
{
    stop();
}

void FolderRootWatcher::start(const QString& folderPath, Handler onEvent)
{
    stop();
    m_onEvent = std::move(onEvent);
    // The thread calls a copy: stop() may drop m_onEvent while a call runs.
    auto handler = m_onEvent;
    m_watcher.start(QFile::encodeName(folderPath).toStdString(), latency, [handler] {
        if (handler)
            handler();
    },
                    // Folders the walk never enters cannot change a scan.
                    [](const std::filesystem::path& folder) {
                        return isWalkedFolderName(QFile::decodeName(folder.filename().native().c_str()));
                    });
}

void FolderRootWatcher::stop()
{
    if (!m_watcher.isRunning())
        return;
    m_watcher.stop();
    m_onEvent = nullptr;
}

bool FolderRootWatcher::isWatching() const
{
    return m_watcher.isRunning();
}

bool FolderRootWatcher::isSetUp() const
{
    return m_watcher.isSetUp();
}

std::size_t FolderRootWatcher::watchedFolderCount() const
{
    return m_watcher.watchCount();
}

} // namespace pq::sources
