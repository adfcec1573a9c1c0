// A real session over scriptable photo sources, for tests and test rigs
// that commit: each source's reject destination keeps its choice, can fail,
// and can hold its commit until the test lets it go. Folder photos are real
// files in a temporary folder, so a commit records their sizes. Nothing here
// depends on a test framework.
//
// Threads: main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>
#include <qcoro/qcorofuture.h>

#include "destinations/committexts.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/manualclock.h"
#include "platform/power/fakepowermonitor.h"
#include "session/pelloquintsession.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/photosdedupasset.h"
#include "sources/contracts/sourceids.h"
#include "stats/store/cleanupstatsstore.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "support/qtwait.h"

namespace pq::test {

using destinations::PhotosCommitDisposition;
using destinations::PhotosCommitResult;
using destinations::RejectDestinationKind;

class ScriptedDestination final : public destinations::RejectDestinationControlling {
public:
    ScriptedDestination(QString id, QString surface) : m_id(std::move(id)), m_surface(std::move(surface)) {}

    bool configured = false;
    RejectDestinationKind chosen = RejectDestinationKind::recoverableDelete;
    QString targetTitle;
    std::optional<std::string> failure;
    // Set: the commit waits for it.
    std::optional<QPromise<void>> gate;
    std::vector<sources::DedupAssetList> calls;

    QString sourceId() const override { return m_id; }
    bool isConfigured() const override { return configured; }
    RejectDestinationKind kind() const override { return chosen; }
    destinations::RejectDestinationTarget currentTarget() const override { return {std::nullopt, targetTitle}; }
    destinations::RejectDestinationCapabilities capabilities() const override
    {
        destinations::RejectDestinationCapabilities c;
        c.recoverableDeleteConfirmSurface = m_surface;
        return c;
    }
    void save(RejectDestinationKind kind, std::optional<QString>, std::optional<QString> title) override
    {
        chosen = kind;
        if (title)
            targetTitle = *title;
        configured = true;
    }
    void setRelocateFolder(const QString&, std::optional<QString>) override {}
    QCoro::Task<PhotosCommitResult> commit(sources::DedupAssetList assets) override
    {
        calls.push_back(assets);
        if (gate)
            co_await gate->future();
        if (failure)
            throw std::runtime_error(*failure);
        PhotosCommitResult result;
        for (const auto& asset : assets)
            result.assetURIs.push_back(asset->uri());
        if (chosen == RejectDestinationKind::relocate)
            result.disposition = m_id == sources::photosSourceId ? PhotosCommitDisposition::album(targetTitle, QStringLiteral("A1"))
                                                                 : PhotosCommitDisposition::relocated(targetTitle, QStringLiteral("F1"));
        else
            result.disposition = m_id == sources::photosSourceId ? PhotosCommitDisposition::deleted()
                                                                 : PhotosCommitDisposition::trashed();
        co_return result;
    }
    sources::DedupAssetList visibleAssets(const sources::DedupAssetList& assets, const sources::PhotoLibraryScope&) const override
    {
        return assets;
    }
    void refreshTarget() override {}
    QString statusSummary() const override { return QStringLiteral("Rejects go to ") + place(); }
    QString confirmTitle(qsizetype count) const override
    {
        return QStringLiteral("Move ") + destinations::commitCountPhrase(count) + QStringLiteral(" to ") + place() + QStringLiteral("?");
    }
    QString confirmDetail() const override { return QStringLiteral("You can get them back from ") + place() + QStringLiteral("."); }
    QString successTitle(qsizetype count) const override
    {
        return QStringLiteral("Moved ") + destinations::commitCountPhrase(count) + QStringLiteral(" to ") + place();
    }
    QString successDetail(const std::optional<QString>&) const override { return QStringLiteral("Done."); }

    // Lets a held commit go on.
    void release()
    {
        if (gate)
            gate->finish();
    }

private:
    QString place() const { return chosen == RejectDestinationKind::relocate ? targetTitle : m_surface; }

    QString m_id;
    QString m_surface;
};

class ScriptedSource final : public sources::PhotoSource {
public:
    ScriptedSource(QString id, QString surface) : m_id(id), destination(std::move(id), std::move(surface)) {}

    QString id() const override { return m_id; }
    QString typeId() const override { return m_id; }
    QString displayName() const override { return m_id; }
    QString systemImage() const override { return {}; }
    bool supportsTrash() const override { return true; }
    destinations::RejectDestinationControlling& rejectDestination() override { return destination; }
    sources::SourcePreferenceMarker preferenceMarker() const override { return {}; }
    void refreshAuthorizationState() override {}
    QCoro::Task<sources::PhotoAuthorizationState> requestAuthorization() override
    {
        co_return sources::PhotoAuthorizationState::authorized;
    }
    QCoro::Task<QList<sources::PhotoAlbumSummary>> loadAlbums() override { co_return {}; }
    QCoro::Task<std::vector<sources::AlbumOutlineNode>> loadAlbumOutline() override { co_return {}; }
    QCoro::Task<> loadAssets(sources::PhotoLibraryScope, sources::AssetBatchHandler) override { co_return; }
    void startWatching(const sources::PhotoLibraryScope&, sources::SourceChangeHandler) override {}
    void stopWatching() override {}

private:
    QString m_id;

public:
    ScriptedDestination destination;
};

class NoSharing final : public stats::CleanupSharingService {
public:
    QCoro::Task<std::vector<std::string>> uploadPendingEvents(stats::CleanupStatsEnvelope) override { co_return {}; }
    QCoro::Task<std::optional<stats::CleanupCommunitySummary>> fetchCommunitySummary() override { co_return std::nullopt; }
};

// A real session over the photo library and the folders as scripted
// sources, with its parts, for a test fixture or a test rig to hold.
class ScriptedSessionWorld {
public:
    // No task may outlive the session's parts: false when one still holds
    // the session after a generous wait.
    [[nodiscard]] bool releaseSession()
    {
        const std::weak_ptr<session::PelloquintSession> weak = m_session;
        m_session.reset();
        return processEventsUntil([&] { return weak.expired(); }, 30000);
    }

    // The photo library and the folders, or the given catalog; none: no catalog.
    std::shared_ptr<session::PelloquintSession> makeSession(bool withCatalog = true,
                                                            std::shared_ptr<sources::PhotoSourceCatalog> catalog = nullptr)
    {
        static int counter = 0;
        if (withCatalog && !catalog)
            catalog = std::make_shared<sources::PhotoSourceCatalog>(
                std::vector<std::shared_ptr<sources::PhotoSource>>{m_photos, m_folders});
        session::SessionEnvironment environment{
            .defaults = *m_defaults, .power = m_power, .clock = m_clock, .containerMonitor = m_containerMonitor};
        environment.statistics.cleanup = &m_stats;
        m_session = session::PelloquintSession::make(QStringLiteral("rails.test.%1").arg(++counter), catalog, environment);
        return m_session;
    }

    decisions::ReviewDecisionStore& store() { return *m_session->decisions(); }

    sources::DedupAssetRef libraryPhoto(int number)
    {
        sources::PhotoLibraryAsset asset;
        asset.localIdentifier = "6F1C2A3B-" + std::to_string(100000 + number) + "/L0/001";
        asset.pixelWidth = 4032;
        asset.pixelHeight = 3024;
        return sources::PhotosDedupAsset::make(std::move(asset));
    }

    // A real file of `bytes` bytes.
    sources::DedupAssetRef folderPhoto(int number, int bytes = 2500)
    {
        const QString name = QStringLiteral("IMG_%1.JPG").arg(number);
        const QString path = m_files.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(bytes, 'x'));
        file.close();
        sources::FolderDedupAsset::Fields fields;
        fields.rootId = QStringLiteral("root");
        fields.sourceFilePath = path;
        fields.fileReferenceURI = "file://" + path.toStdString();
        fields.relativePath = name;
        fields.fileName = name;
        return sources::FolderDedupAsset::make(fields);
    }

    bool runUntil(const std::function<bool()>& condition) { return processEventsUntil(condition, 30000); }

    QTemporaryDir m_dir;
    QTemporaryDir m_files;
    std::unique_ptr<platform::DefaultsStore> m_defaults = platform::DefaultsStore::inMemory();
    platform::ManualClock m_clock;
    platform::FakePowerMonitor m_power;
    storage::UbiquitousCacheMonitor m_containerMonitor{m_clock};
    NoSharing m_sharing;
    stats::CleanupStatsStore m_stats{m_dir.filePath(QStringLiteral("cleanup-stats.json")), nullptr, m_sharing, m_clock};
    std::shared_ptr<ScriptedSource> m_photos =
        std::make_shared<ScriptedSource>(QString(sources::photosSourceId), QStringLiteral("Recently Deleted"));
    std::shared_ptr<ScriptedSource> m_folders =
        std::make_shared<ScriptedSource>(QString(sources::foldersSourceId), QStringLiteral("Trash"));
    std::shared_ptr<session::PelloquintSession> m_session;
};

} // namespace pq::test
