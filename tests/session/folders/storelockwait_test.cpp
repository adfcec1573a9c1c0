// Another process's hold on the store, as a user meets it: a real process
// (pq_interrupted_commit_helper hold) takes the store lock and is stopped
// (SIGSTOP) while holding it. The session goes on meanwhile: its decisions
// are kept, its commit waits and says for which process, and once the other
// process continues and lets go, the decisions are on disk and the commit
// carries out. A lock file that cannot be made or locked holds the commit
// with its reason instead of committing without the lock.
#include <csignal>
#include <filesystem>
#include <set>
#include <string>

#include <sys/types.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include "decisions/reviewdecisionpersistence.h"
#include "decisions/reviewdecisionstore.h"
#include "platform/core/mainthread.h"
#include "session/commitcoordinator.h"
#include "session/decisionfront.h"
#include "session/folders/support/folderhome.h"
#include "session/folders/support/folderworld.h"
#include "session/folders/support/photofiles.h"
#include "sources/contracts/folderdedupasset.h"
#include "storage/stores/storefolderlock.h"
#include "storage/stores/storeproblems.h"
#include "support/childprocess.h"
#include "support/qtwait.h"
#include "support/stoppedprocess.h"
#include "support/taskrun.h"

namespace pq::session::test {
namespace {

namespace fs = std::filesystem;

constexpr long kCapture = 1719835200; // 2024-07-01T12:00:00Z

std::set<std::string> filesIn(const fs::path& folder)
{
    std::set<std::string> names;
    if (!fs::is_directory(folder))
        return names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file())
            names.insert(entry.path().filename().string());
    }
    return names;
}

QString nameOf(const sources::DedupAssetRef& photo)
{
    return dynamic_cast<const sources::FolderDedupAsset&>(*photo).fileName();
}

class StoreLockWait : public FolderHome {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FolderHome::SetUp());
        m_trip = m_home / "photos" / "Trip";
        writePhotos(m_trip, cardNames(), 1, kCapture);
    }

    void TearDown() override
    {
        if (m_holder.isRunning()) {
            ::kill(m_holder.processId(), SIGKILL);
            ::kill(m_holder.processId(), SIGCONT);
            m_holder.waitForFinished(10000);
        }
    }

    // The other process, stopped with the store lock held.
    void startHolder()
    {
        ASSERT_TRUE(
            m_holder.start(QStringLiteral(PQ_INTERRUPTED_COMMIT_HELPER), {QStringLiteral("hold")}, environmentWords()))
            << m_holder.errorString().toStdString();
        QByteArray said;
        while (!said.contains('\n') && m_holder.waitForReadyRead(30000))
            said += m_holder.readAllStandardOutput();
        ASSERT_EQ(said.trimmed(), QByteArray("held")) << m_holder.readAllStandardError().toStdString();
    }

    fs::path m_trip;
    pq::test::ChildProcess m_holder;
};

TEST_F(StoreLockWait, TheSessionGoesOnWhileAnotherProcessHoldsTheStoreAndLosesNothing)
{
    startHolder();
    const qint64 holderId = m_holder.processId();
    const fs::path trash = fs::path(homeTrash().toStdString()) / "files";

    FolderWorld world(worldFolders());
    world.rejectToTrash();
    const auto photos = world.photosOf(world.addRoot(QString::fromStdString(m_trip.string())));
    world.hydrate(photos);
    for (const auto& photo : photos) {
        if (nameOf(photo) == QLatin1String("IMG_0001.JPG") || nameOf(photo) == QLatin1String("IMG_0002.JPG"))
            world.decisions().reject(photo);
        else if (nameOf(photo) == QLatin1String("IMG_0003.JPG"))
            world.decisions().keep(photo, true);
    }

    // The save and the commit wait for the other process; the main thread
    // goes on: a timer of its own keeps ticking, never held up for long.
    bool saved = false;
    platform::spawn([](decisions::ReviewDecisionPersistence& persistence, bool* saved) -> QCoro::Task<> {
        co_await persistence.saveNow();
        *saved = true;
    }(*world.session().decisions().persistence(), &saved), "save while held");
    std::optional<std::optional<destinations::PhotosCommitResult>> committed;
    platform::spawn([](CommitCoordinator& commits, auto* committed) -> QCoro::Task<> {
        *committed = co_await commits.commitAllStagedRejects();
    }(world.session().commits(), &committed), "commit while held");

    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
    });
    ticker.start(10);
    const auto waitingProblem = [&]() -> const storage::StoreProblems::Problem* {
        for (const auto& problem : world.problems().problems()) {
            if (problem.kind == storage::StoreProblems::Kind::waiting)
                return &problem;
        }
        return nullptr;
    };
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return waitingProblem() != nullptr; }, 30000))
        << "the commit never said it waits";
    EXPECT_TRUE(waitingProblem()->message.contains(QStringLiteral("(process %1)").arg(holderId)))
        << waitingProblem()->message.toStdString();
    pq::test::processEventsUntil([] { return false; }, 1500);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(committed.has_value());
    EXPECT_LT(longestGap, 5000) << "the main thread was held up";
    EXPECT_EQ(filesIn(m_trip).size(), 4u);

    // The other process continues and ends: everything goes on by itself.
    ASSERT_TRUE(pq::test::continueOnceStopped(pid_t(holderId)));
    ASSERT_TRUE(m_holder.waitForFinished(30000));
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return saved && committed.has_value(); }, 60000));
    ticker.stop();
    ASSERT_TRUE(committed->has_value()) << world.session().commits().commitError().value_or(QString()).toStdString();
    EXPECT_EQ((*committed)->count(), 2);
    EXPECT_EQ(waitingProblem(), nullptr);
    EXPECT_EQ(filesIn(trash), (std::set<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}));

    // On disk: the next start knows the kept photo, and nothing is staged.
    FolderWorld next(worldFolders());
    next.rejectToTrash();
    const auto again = next.photosOf(next.addRoot(QString::fromStdString(m_trip.string())));
    next.hydrate(again);
    EXPECT_TRUE(next.decisions().pendingRejectedAssets().empty());
    for (const auto& photo : again) {
        if (nameOf(photo) == QLatin1String("IMG_0003.JPG")) {
            EXPECT_TRUE(next.decisions().keepAssets().count(photo->uri())) << photo->uri();
        }
    }
}

// Cases of a lock file that cannot be used: the commit holds, says why, and
// nothing moves or is counted.
TEST_F(StoreLockWait, ALockFileThatCannotBeUsedHoldsTheCommitWithItsReason)
{
    const QString root = storeRoot();
    ASSERT_TRUE(QDir().mkpath(QDir(root).filePath(storage::StoreFolderLock::fileName)));

    FolderWorld world(worldFolders(), true);
    world.rejectToTrash();
    const auto photos = world.photosOf(world.addRoot(QString::fromStdString(m_trip.string())));
    world.hydrate(photos);
    for (const auto& photo : photos) {
        if (nameOf(photo) != QLatin1String("IMG_0004.JPG"))
            world.decisions().reject(photo);
    }
    const auto result = world.commit();
    EXPECT_FALSE(result);
    const QString error = world.session().commits().commitError().value_or(QString());
    EXPECT_TRUE(error.contains(storage::StoreFolderLock::fileName)) << error.toStdString();
    EXPECT_EQ(filesIn(m_trip).size(), 4u);
    EXPECT_EQ(world.removedFolderPhotos(), 0);
    EXPECT_EQ(world.decisions().pendingRejectedAssets().size(), 3u);
}

} // namespace
} // namespace pq::session::test
