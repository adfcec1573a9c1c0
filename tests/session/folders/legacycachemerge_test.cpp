// The stores an earlier command line kept under Cache/local.folders, apart
// from the window's: the first start of a session under the shared id
// merges them into the shared stores (decisions by identity, nothing lost;
// cache groups and catalog records that are current), sets the old folder
// aside and says so once in the log; a second start changes nothing.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "decisions/reviewdecisionpersistence.h"
#include "decisions/reviewdecisionscodec.h"
#include "decisions/reviewdecisionsenvelope.h"
#include "platform/core/atomicfile.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/manualclock.h"
#include "platform/power/fakepowermonitor.h"
#include "session/cachesourceid.h"
#include "session/pelloquintsession.h"
#include "sources/folders/folderimagemetadata.h"
#include "storage/catalogdatabase.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "storage/dedup/dedupcacheenvelope.h"
#include "storage/dedupstore/dedupcachecodec.h"
#include "storage/stores/storefolderlock.h"
#include "storage/stores/storeproblems.h"
#include "platform/core/mainthread.h"
#include "support/qtwait.h"
#include "support/sessionsurroundings.h"

namespace pq::session::test {
namespace {

using decisions::PersistedAssetDecision;
using decisions::ReviewDecisionsEnvelope;

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

PersistedAssetDecision decision(std::vector<std::string> wires, int rating, double at, const std::string& device)
{
    return PersistedAssetDecision{decisions::DecisionIdentity{std::move(wires)}, rating, 1, kit::Date{at}, device, false};
}

ReviewDecisionsEnvelope envelope(const std::string& sourceId, std::vector<PersistedAssetDecision> assets)
{
    ReviewDecisionsEnvelope made;
    made.sourceId = sourceId;
    made.deviceId = "DEV";
    made.seqCounter = 3;
    made.updatedAt = kit::Date{1767225600};
    made.assets = std::move(assets);
    return made;
}

// What a message handler saw of the merge.
int g_mergeLines = 0;
void countMergeLines(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.contains(QLatin1String("Merged the command line's stores")))
        ++g_mergeLines;
}

class LegacyCacheMerge : public ::testing::Test, protected pq::test::SessionSurroundings {
protected:
    void SetUp() override
    {
        m_root = storeFolders().root();
        m_legacy = m_root + QStringLiteral("/Cache/local.folders");
        m_shared = m_root + QStringLiteral("/Cache/apple.photos");
        QDir().mkpath(m_legacy);
        QDir().mkpath(m_shared);
        m_power.setPowerSupplies(platform::FakePowerMonitor::desktopOnMains());
    }

    void start()
    {
        auto session = PelloquintSession::make(
            sessionCacheSourceId(), nullptr,
            environment());
        const std::weak_ptr<PelloquintSession> weak = session;
        session.reset();
        ASSERT_TRUE(pq::test::processEventsUntil([&] { return weak.expired(); }));
    }

    QString m_root;
    QString m_legacy;
    QString m_shared;
};

TEST_F(LegacyCacheMerge, MergedOnTheFirstStartAndASecondStartChangesNothing)
{
    constexpr double kT = 1767225000;
    // The window's decisions: one photo kept, another rejected long ago.
    const auto windowSide = envelope("apple.photos", {decision({"local:fileref:1:10", "path:/p/keep.jpg"}, 0, kT, "WIN"),
                                                      decision({"local:fileref:1:20", "path:/p/both.jpg"}, -1, kT, "WIN")});
    platform::writeFileAtomically(m_shared + QStringLiteral("/review-decisions.json"),
                                  decisions::ReviewDecisionsCodec::encode(windowSide));
    // The command line's: a photo of its own, and a later keep of the photo
    // the window rejected.
    const auto cliSide = envelope("local.folders", {decision({"local:fileref:1:30", "path:/p/cli.jpg"}, -1, kT, "CLI"),
                                                    decision({"local:fileref:1:20", "path:/p/both.jpg"}, 1, kT + 60, "CLI")});
    platform::writeFileAtomically(m_legacy + QStringLiteral("/review-decisions.json"),
                                  decisions::ReviewDecisionsCodec::encode(cliSide));

    auto cache = storage::DedupCacheEnvelope::make("local.folders", m_clock);
    storage::CachedGroup group;
    group.groupKey = "group-1";
    group.memberIds = {"local:fileref:1:30", "local:fileref:1:31"};
    group.startDate = kit::Date{kT};
    group.endDate = kit::Date{kT + 1};
    cache.upsert(group, m_clock);
    platform::writeFileAtomically(m_legacy + QStringLiteral("/dedup-cache.json"), storage::DedupCacheCodec::encode(cache));

    const auto legacyCatalog = std::filesystem::path(m_legacy.toStdString()) / "library.sqlite";
    {
        storage::CatalogDatabase catalog("local.folders", legacyCatalog);
        kit::ImageInfo current;
        current.analysisVersion = kit::ImageInfo::currentAnalysisVersion;
        kit::ImageInfo outdated;
        outdated.analysisVersion = kit::ImageInfo::currentAnalysisVersion - 1;
        catalog.upsertImageInfo({{"fileref:1:30", current}, {"fileref:1:31", outdated}});
    }

    qInstallMessageHandler(countMergeLines);
    g_mergeLines = 0;
    start();
    EXPECT_EQ(g_mergeLines, 1);

    // Decisions: nothing lost, the photo both decided paired by identity.
    const auto merged = decisions::ReviewDecisionsCodec::decode(readBytes(m_shared + QStringLiteral("/review-decisions.json")));
    EXPECT_EQ(merged.sourceId, "apple.photos");
    std::map<std::string, int> ratings;
    for (const auto& stored : merged.assets)
        ratings[stored.identity.wires.front()] = stored.rating;
    EXPECT_EQ(ratings, (std::map<std::string, int>{
                           {"local:fileref:1:10", 0}, {"local:fileref:1:20", 1}, {"local:fileref:1:30", -1}}));
    // The cache group, now the shared source's.
    const auto sharedCache = storage::DedupCacheCodec::decode(readBytes(m_shared + QStringLiteral("/dedup-cache.json")));
    EXPECT_EQ(sharedCache.sourceId, "apple.photos");
    ASSERT_NE(sharedCache.group("group-1"), nullptr);
    EXPECT_EQ(sharedCache.group("group-1")->memberIds, group.memberIds);
    // The current record only.
    {
        storage::CatalogDatabase catalog("apple.photos", std::filesystem::path(m_shared.toStdString()) / "library.sqlite");
        const auto records = catalog.loadImageInfo({"fileref:1:30", "fileref:1:31"});
        EXPECT_EQ(records.size(), 1u);
        EXPECT_TRUE(records.count("fileref:1:30"));
    }
    // Set aside, not deleted.
    EXPECT_FALSE(QFileInfo::exists(m_legacy));
    const QString aside = m_root + QStringLiteral("/Cache/local.folders.merged");
    EXPECT_TRUE(QFileInfo::exists(aside + QStringLiteral("/review-decisions.json")));
    EXPECT_TRUE(QFileInfo::exists(aside + QStringLiteral("/library.sqlite")));

    // A second start.
    const QByteArray decisionsBefore = readBytes(m_shared + QStringLiteral("/review-decisions.json"));
    const QByteArray cacheBefore = readBytes(m_shared + QStringLiteral("/dedup-cache.json"));
    start();
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(g_mergeLines, 1);
    EXPECT_EQ(readBytes(m_shared + QStringLiteral("/review-decisions.json")), decisionsBefore);
    EXPECT_EQ(readBytes(m_shared + QStringLiteral("/dedup-cache.json")), cacheBefore);
    EXPECT_EQ(QDir(m_root + QStringLiteral("/Cache")).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("apple.photos"), QStringLiteral("local.folders.merged")}));
}

// A shared decisions file that cannot be read is not written over: the
// merge waits for a start after the store has set that file aside.
TEST_F(LegacyCacheMerge, AnUnreadableSharedFileWaits)
{
    const auto cliSide = envelope("local.folders", {decision({"local:fileref:1:30"}, -1, 1767225000, "CLI")});
    platform::writeFileAtomically(m_legacy + QStringLiteral("/review-decisions.json"),
                                  decisions::ReviewDecisionsCodec::encode(cliSide));
    platform::writeFileAtomically(m_shared + QStringLiteral("/review-decisions.json"), QByteArray("{not json"));
    start();
    EXPECT_EQ(readBytes(m_shared + QStringLiteral("/review-decisions.json")), QByteArray("{not json"));
    EXPECT_TRUE(QFileInfo::exists(m_legacy + QStringLiteral("/review-decisions.json")));
}

// Decisions of the earlier command line that could not be merged whole hold
// every decision-dependent action (the commit) with the reason on the
// problem board, until the user has seen it. A damaged file is salvaged
// whatever source it names, and what stands whole in it is merged.
TEST_F(LegacyCacheMerge, DecisionsNotMergedWholeHoldTheCommitUntilSeen)
{
    const auto cliSide = envelope("local.folders", {decision({"local:fileref:1:30"}, 0, 1767225000, "CLI"),
                                                    decision({"local:fileref:1:31"}, 0, 1767225001, "CLI")});
    const QByteArray text = decisions::ReviewDecisionsCodec::encode(cliSide);
    auto otherVersion = cliSide;
    otherVersion.schemaVersion = 2;
    struct Case {
        const char* name;
        QByteArray legacy;
        QString told;
        // Decisions the shared file holds afterwards.
        std::size_t merged;
    };
    const std::vector<Case> cases = {
        {"cut by one byte", text.left(text.size() - 1), QStringLiteral("were damaged"), 2},
        {"of another version", decisions::ReviewDecisionsCodec::encode(otherVersion),
         QStringLiteral("format version 2"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_root + QStringLiteral("/Cache")).removeRecursively();
        QDir().mkpath(m_legacy);
        platform::writeFileAtomically(m_legacy + QStringLiteral("/review-decisions.json"), c.legacy);

        auto session = PelloquintSession::make(sessionCacheSourceId(), nullptr, environment());
        auto* persistence = session->decisions().persistence();
        const std::optional<QString> hold = persistence->decisionDependentHold();
        ASSERT_TRUE(hold);
        EXPECT_TRUE(hold->contains(c.told)) << hold->toStdString();
        EXPECT_TRUE(hold->contains(QStringLiteral("local.folders.merged"))) << hold->toStdString();
        const auto& board = m_graph->problems().problems();
        EXPECT_TRUE(std::any_of(board.begin(), board.end(), [&](const storage::StoreProblems::Problem& problem) {
            return problem.message == *hold;
        }));
        const platform::FileReadResult shared = platform::readFile(m_shared + QStringLiteral("/review-decisions.json"));
        if (c.merged) {
            ASSERT_TRUE(shared.isOk());
            EXPECT_EQ(decisions::ReviewDecisionsCodec::decode(shared.data).assets.size(), c.merged);
        } else {
            EXPECT_TRUE(shared.isMissing());
        }

        EXPECT_TRUE(persistence->isWaitingForGoAhead());
        const auto restart = [&] {
            const std::weak_ptr<PelloquintSession> weak = session;
            session.reset();
            ASSERT_TRUE(pq::test::processEventsUntil([&] { return weak.expired(); }));
            for (const auto& problem : std::vector(m_graph->problems().problems()))
                m_graph->problems().resolve(problem.file, problem.kind);
            session = PelloquintSession::make(sessionCacheSourceId(), nullptr, environment());
            bool loaded = false;
            platform::spawn([](std::shared_ptr<PelloquintSession> s, bool* done) -> QCoro::Task<> {
                co_await s->decisions().hydrate({});
                *done = true;
            }(session, &loaded), "hydrate");
            ASSERT_TRUE(pq::test::processEventsUntil([&] { return loaded; }));
            persistence = session->decisions().persistence();
        };
        // Not seen yet: the next start holds as well, for the same reason.
        restart();
        ASSERT_TRUE(persistence->decisionDependentHold());
        EXPECT_EQ(*persistence->decisionDependentHold(), *hold);

        // Seen: the commit may go ahead, now and after the next start.
        persistence->goAhead();
        EXPECT_FALSE(persistence->decisionDependentHold());
        ASSERT_TRUE(pq::test::processEventsUntil([&] {
            return !QFileInfo::exists(m_shared + QStringLiteral("/unseen-decision-holds.json"));
        }));
        restart();
        EXPECT_FALSE(persistence->decisionDependentHold());
        const std::weak_ptr<PelloquintSession> weak = session;
        session.reset();
        ASSERT_TRUE(pq::test::processEventsUntil([&] { return weak.expired(); }));
    }
}

// Another process (a commit of the command line) holds the store: the first
// screen never waits for it. The merge is left for the next start, and the
// commit is held meanwhile, naming the other process; once that process has
// let go, the next start merges.
TEST_F(LegacyCacheMerge, AnotherProcessHoldingTheStoreLeavesTheMergeToTheNextStart)
{
    const auto cliSide = envelope("local.folders", {decision({"local:fileref:1:30"}, -1, 1767225000, "CLI")});
    platform::writeFileAtomically(m_legacy + QStringLiteral("/review-decisions.json"),
                                  decisions::ReviewDecisionsCodec::encode(cliSide));
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        storage::StoreFolderLock::Holder held = storage::StoreFolderLock::acquire(m_root);
        char byte = 'r';
        [[maybe_unused]] const ssize_t told = ::write(ready[1], &byte, 1);
        [[maybe_unused]] const ssize_t heard = ::read(release[0], &byte, 1);
        ::_exit(held.isHeld() && !held.failure() ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    {
        auto session = PelloquintSession::make(sessionCacheSourceId(), nullptr, environment());
        const std::optional<QString> hold = session->decisions().persistence()->decisionDependentHold();
        ASSERT_TRUE(hold);
        EXPECT_TRUE(hold->contains(QStringLiteral("next start"))) << hold->toStdString();
        EXPECT_TRUE(hold->contains(QStringLiteral("(process %1)").arg(child))) << hold->toStdString();
        EXPECT_TRUE(QFileInfo::exists(m_legacy));
        const std::weak_ptr<PelloquintSession> weak = session;
        session.reset();
        ASSERT_TRUE(pq::test::processEventsUntil([&] { return weak.expired(); }));
    }

    [[maybe_unused]] const ssize_t sent = ::write(release[1], "x", 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
    for (const auto& problem : std::vector(m_graph->problems().problems()))
        m_graph->problems().resolve(problem.file, problem.kind);

    start();
    EXPECT_FALSE(QFileInfo::exists(m_legacy)) << "merged once the other process let go";
    const platform::FileReadResult shared = platform::readFile(m_shared + QStringLiteral("/review-decisions.json"));
    ASSERT_TRUE(shared.isOk());
    EXPECT_EQ(decisions::ReviewDecisionsCodec::decode(shared.data).assets.size(), 1u);
}

} // namespace
} // namespace pq::session::test
