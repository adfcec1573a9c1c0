// A real session over the photo library and the folders as scripted
// sources (scriptedsources.h), for tests and test rigs that commit. Folder
// photos are real files in a temporary folder, so a commit records their
// sizes. Nothing here depends on a test framework.
//
// Threads: main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "decisions/reviewdecisionpersistence.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/manualclock.h"
#include "platform/power/fakepowermonitor.h"
#include "session/pelloquintsession.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/photosdedupasset.h"
#include "sources/folders/folderimagemetadata.h"
#include "stats/store/cleanupstatsstore.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "support/folderphoto.h"
#include "support/libraryphoto.h"
#include "support/qtwait.h"
#include "support/scriptedsources.h"
#include "support/sessionsurroundings.h"

namespace pq::test {

class NoSharing final : public stats::CleanupSharingService {
public:
    QCoro::Task<std::vector<std::string>> uploadPendingEvents(stats::CleanupStatsEnvelope) override { co_return {}; }
    QCoro::Task<std::optional<stats::CleanupCommunitySummary>> fetchCommunitySummary() override { co_return std::nullopt; }
};

// A real session over the photo library and the folders as scripted
// sources, with its parts, for a test fixture or a test rig to hold.
class ScriptedSessionWorld : public SessionSurroundings {
public:
    // No task may outlive the session's parts: false when one still holds
    // the session after a generous wait.
    [[nodiscard]] bool releaseSession()
    {
        const std::weak_ptr<session::PelloquintSession> weak = m_session;
        // The decisions' persistence may outlive the session while a write
        // of its own ends, and it tells this world's board how that went.
        std::weak_ptr<decisions::ReviewDecisionPersistence> persistence;
        if (m_session && m_session->decisions().persistence())
            persistence = m_session->decisions().persistence()->weak_from_this();
        m_session.reset();
        return processEventsUntil([&] { return weak.expired() && persistence.expired(); }, 30000);
    }

    // The photo library and the folders, or the given catalog; none: no catalog.
    std::shared_ptr<session::PelloquintSession> makeSession(bool withCatalog = true,
                                                            std::shared_ptr<sources::PhotoSourceCatalog> catalog = nullptr)
    {
        static int counter = 0;
        if (withCatalog && !catalog)
            catalog = std::make_shared<sources::PhotoSourceCatalog>(
                std::vector<std::shared_ptr<sources::PhotoSource>>{m_photos, m_folders});
        session::SessionEnvironment environment = SessionSurroundings::environment();
        environment.statistics.cleanup = &m_stats;
        m_session = session::PelloquintSession::make(QStringLiteral("rails.test.%1").arg(++counter), catalog, environment);
        return m_session;
    }

    decisions::ReviewDecisionStore& store() { return *m_session->decisions().store(); }

    sources::DedupAssetRef libraryPhoto(int number)
    {
        return LibraryPhoto{"6F1C2A3B-" + std::to_string(100000 + number) + "/L0/001", std::nullopt}.make();
    }

    // A real file of `bytes` bytes.
    sources::DedupAssetRef folderPhoto(int number, int bytes = 2500)
    {
        auto photo = FolderPhoto{.number = number, .folder = m_files.path(), .size = {}}.make();
        QFile file(photo->sourceFilePath());
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(bytes, 'x'));
        file.close();
        return photo;
    }

    bool runUntil(const std::function<bool()>& condition) { return processEventsUntil(condition, 30000); }

    QTemporaryDir m_dir;
    QTemporaryDir m_files;
    NoSharing m_sharing;
    stats::CleanupStatsStore m_stats{m_dir.filePath(QStringLiteral("cleanup-stats.json")), nullptr, m_sharing, m_clock};
    std::shared_ptr<ScriptedSource> m_photos =
        std::make_shared<ScriptedSource>(QString(sources::photosSourceId), QStringLiteral("Recently Deleted"));
    std::shared_ptr<ScriptedSource> m_folders =
        std::make_shared<ScriptedSource>(QString(sources::foldersSourceId), QStringLiteral("Trash"));
    std::shared_ptr<session::PelloquintSession> m_session;
};

} // namespace pq::test
