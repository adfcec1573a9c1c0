// Decisions made while another real process holds the store:
// - a command-line commit (pelloquintar-cli) stopped (SIGSTOP) while it holds
//   the store, the session rating meanwhile with its saves waiting: once the
//   command line goes on and ends, the decisions file holds both sides'
//   decisions and the session shows the command line's stacks finished;
// - a run killed while another process holds the store
//   (pq_interrupted_commit_helper decide-held): what it decided meanwhile is
//   there at the next start, although it never reached the decisions file.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "decisions/reviewdecisionpersistence.h"
#include "decisions/reviewdecisionsjournal.h"
#include "decisions/reviewdecisionstore.h"
#include "platform/core/mainthread.h"
#include "session/decisionfront.h"
#include "session/folders/support/folderhome.h"
#include "session/folders/support/folderworld.h"
#include "session/folders/support/photofiles.h"
#include "sources/contracts/folderdedupasset.h"
#include "storage/stores/storefolderlock.h"
#include "support/childprocess.h"
#include "support/qtwait.h"
#include "support/stoppedprocess.h"

namespace pq::session::test {
namespace {

namespace fs = std::filesystem;

constexpr long kOtherCapture = 1722513600; // 2024-08-01T12:00:00Z

std::set<std::string> filesBelow(const fs::path& folder)
{
    std::set<std::string> files;
    if (!fs::is_directory(folder))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files.insert(entry.path().string());
    }
    return files;
}

QString nameOf(const sources::DedupAssetRef& photo)
{
    return dynamic_cast<const sources::FolderDedupAsset&>(*photo).fileName();
}

std::string pathOf(const sources::DedupAssetRef& photo)
{
    return dynamic_cast<const sources::FolderDedupAsset&>(*photo).sourceFilePath().toStdString();
}

// Whether another process holds the lock of the store in `root` now.
bool heldElsewhere(const QString& root)
{
    const QByteArray path = QFile::encodeName(QDir(root).filePath(storage::StoreFolderLock::fileName));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// A burst of near-identical frames of one scene, a second apart.
void writeBurst(const fs::path& folder, const std::string& prefix, int seed, int frames, long taken)
{
    fs::create_directories(folder);
    for (int i = 0; i < frames; ++i) {
        const fs::path file = folder / (prefix + "_" + std::to_string(i + 1) + ".jpg");
        pq::test::writeFrameOnce("held-burst/" + std::to_string(seed) + "/" + std::to_string(i), [seed, i](const fs::path& to) {
            pq::test::writeFrame(pq::test::scene(seed, {1.0, 0.9, 0.6}), 6 * i, 3 * i, seed * 100 + i, to);
        }, file);
        pq::test::setCaptureDate(file, taken + i, "Pelloquintar Test Camera");
        pq::test::setModificationTime(file, taken + i);
    }
}

class StoreHeld : public FolderHome {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FolderHome::SetUp());
        m_other = m_home / "photos" / "Other";
        writePhotos(m_other, {"OTHER_1.JPG", "OTHER_2.JPG"}, 30, kOtherCapture);
    }

    void TearDown() override
    {
        for (pq::test::ChildProcess* process : {&m_holder, &m_cli}) {
            if (process->isRunning()) {
                ::kill(process->processId(), SIGKILL);
                ::kill(process->processId(), SIGCONT);
                process->waitForFinished(10000);
            }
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

    static bool isOther(const sources::DedupAssetRef& photo) { return nameOf(photo).startsWith(QLatin1String("OTHER")); }

    fs::path m_other;
    pq::test::ChildProcess m_holder;
    pq::test::ChildProcess m_cli;
};

TEST_F(StoreHeld, ACommandLineCommitStoppedWhileItHoldsTheStoreLosesNothingOfEitherSide)
{
    const fs::path trip = m_home / "photos" / "Trip";
    writeBurst(trip / "july", "IMG_01", 1, 3, 1719835200);
    writeBurst(trip / "august", "IMG_02", 4, 3, 1755000000);

    // The window's side, open over both folders.
    FolderWorld world(worldFolders());
    world.rejectToTrash();
    sources::DedupAssetList photos = world.photosOf(world.addRoot(QString::fromStdString(trip.string())));
    const sources::DedupAssetList others = world.photosOf(world.addRoot(QString::fromStdString(m_other.string())));
    photos.insert(photos.end(), others.begin(), others.end());
    world.hydrate(photos);

    // The command line commits Trip's non-keepers; it holds the store from
    // before it reads the decisions until it has written them, and is
    // stopped once its first photo is in the Trash.
    const fs::path trash = fs::path(homeTrash().toStdString()) / "files";
    ASSERT_TRUE(m_cli.start(QStringLiteral(PQ_CLI), {QStringLiteral("commit"), QStringLiteral("--folder"),
                                                     QString::fromStdString(trip.string()),
                                                     QStringLiteral("--reject-non-keepers"),
                                                     QStringLiteral("--destination"), QStringLiteral("trash")},
                            environmentWords()))
        << m_cli.errorString().toStdString();
    const pid_t cli = m_cli.processId();
    QElapsedTimer looking;
    looking.start();
    bool stopped = false;
    while (looking.elapsed() < 300000) {
        if (!filesBelow(trash).empty()) {
            ::kill(cli, SIGSTOP);
            stopped = true;
            break;
        }
        if (m_cli.waitForFinished(1))
            break;
    }
    ASSERT_TRUE(stopped) << "the command line moved nothing: " << m_cli.readAllStandardError().toStdString();
    ASSERT_TRUE(heldElsewhere(storeRoot())) << "the command line no longer held the store when it was stopped";

    // The window rates meanwhile; each rating's save waits for the command
    // line, the later one queued behind the first.
    decisions::ReviewDecisionPersistence& persistence = *world.session().decisions().persistence();
    int saves = 0;
    const auto save = [&] {
        platform::spawn([](decisions::ReviewDecisionPersistence& persistence, int* saves) -> QCoro::Task<> {
            co_await persistence.saveNow();
            ++*saves;
        }(persistence, &saves), "save while held");
    };
    world.decisions().keep(others[0], false);
    save();
    ASSERT_TRUE(pq::test::processEventsUntil(
        [&] { return storage::StoreFolderLock::isWaiting(storeRoot()); }, 30000));
    world.decisions().keep(others[1], false);
    save();
    pq::test::processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(saves, 0);

    ::kill(cli, SIGCONT);
    ASSERT_TRUE(m_cli.waitForFinished(300000));
    ASSERT_EQ(m_cli.exitCode(), 0) << m_cli.readAllStandardError().toStdString();
    std::set<std::string> kept;
    for (const auto& photo : photos) {
        if (!isOther(photo) && fs::exists(pathOf(photo)))
            kept.insert(photo->uri());
    }
    ASSERT_EQ(kept.size(), 2u) << m_cli.readAllStandardOutput().toStdString();

    // The window's side shows the command line's stacks finished: their
    // keepers kept under a stack decision.
    const auto finished = [&](const decisions::ReviewDecisionStore& store, const std::string& uri) {
        if (store.rating(uri) != decisions::Rating::Keep)
            return false;
        for (const auto& [key, record] : store.records()) {
            for (const auto& member : record.members) {
                if (member->uri() == uri)
                    return true;
            }
        }
        return false;
    };
    const bool caughtUp = pq::test::processEventsUntil([&] {
        return saves == 2 && std::all_of(kept.begin(), kept.end(), [&](const std::string& uri) {
            return finished(world.decisions(), uri);
        });
    }, 60000);
    EXPECT_TRUE(caughtUp) << "the window's side lost the command line's decisions";
    EXPECT_EQ(world.decisions().rating(others[0]->uri()), decisions::Rating::Keep);
    EXPECT_EQ(world.decisions().rating(others[1]->uri()), decisions::Rating::Keep);
    world.saveDecisions();

    // On disk: both sides' decisions, as the next start reads them.
    FolderWorld next(worldFolders());
    sources::DedupAssetList again = next.photosOf(next.addRoot(QString::fromStdString(trip.string())));
    const sources::DedupAssetList othersAgain = next.photosOf(next.addRoot(QString::fromStdString(m_other.string())));
    again.insert(again.end(), othersAgain.begin(), othersAgain.end());
    next.hydrate(again);
    for (const auto& photo : othersAgain)
        EXPECT_EQ(next.decisions().rating(photo->uri()), decisions::Rating::Keep) << photo->uri();
    for (const std::string& uri : kept)
        EXPECT_TRUE(finished(next.decisions(), uri)) << uri;
}

TEST_F(StoreHeld, WhatARunKilledWhileTheStoreIsHeldDecidedIsThereAtTheNextStart)
{
    startHolder();
    pq::test::ChildProcess run;
    ASSERT_TRUE(run.start(QStringLiteral(PQ_INTERRUPTED_COMMIT_HELPER),
                          {QStringLiteral("decide-held"), QString::fromStdString(m_other.string()),
                           QStringLiteral("OTHER_1.JPG"), QStringLiteral("OTHER_2.JPG")},
                          environmentWords()))
        << run.errorString().toStdString();
    ASSERT_TRUE(run.waitForFinished(120000));
    EXPECT_EQ(run.readAllStandardOutput().trimmed(), QByteArray("journalled"))
        << run.readAllStandardError().toStdString();
    EXPECT_TRUE(run.crashed());

    // The other process goes on and ends; the decisions file never got what
    // the killed run decided.
    ASSERT_TRUE(pq::test::continueOnceStopped(m_holder.processId()));
    ASSERT_TRUE(m_holder.waitForFinished(30000));

    FolderWorld next(worldFolders());
    const QString file = next.session().decisions().persistence()->dualStore()->local()->fileURL();
    if (QFile::exists(file)) {
        QFile read(file);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        const QByteArray bytes = read.readAll();
        EXPECT_TRUE(decisions::ReviewDecisionsEnvelope::decoded(std::string_view(bytes.constData(), bytes.size()))
                        .assets.empty());
    }
    const auto photos = next.photosOf(next.addRoot(QString::fromStdString(m_other.string())));
    next.hydrate(photos);
    ASSERT_EQ(photos.size(), 2u);
    for (const auto& photo : photos)
        EXPECT_EQ(next.decisions().rating(photo->uri()), decisions::Rating::Keep) << photo->uri();

    // Once saved, the journal has done its work and goes.
    next.saveDecisions();
    const QDir folder = QFileInfo(file).dir();
    EXPECT_TRUE(folder.entryList({decisions::ReviewDecisionsJournal::filePrefix + u'*'}, QDir::Files).isEmpty())
        << folder.entryList().join(u' ').toStdString();
    FolderWorld third(worldFolders());
    const auto photosThird = third.photosOf(third.addRoot(QString::fromStdString(m_other.string())));
    third.hydrate(photosThird);
    for (const auto& photo : photosThird)
        EXPECT_EQ(third.decisions().rating(photo->uri()), decisions::Rating::Keep) << photo->uri();
}

} // namespace
} // namespace pq::session::test
