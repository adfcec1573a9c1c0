// The statistics file and dual stores on real files in temporary folders.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include "stats/cleanupstatscodec.h"
#include "stats/store/dualcleanupstatsstore.h"
#include "stats/support/statstestsupport.h"

namespace pq::stats {
namespace {

using test::at;

void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

CleanupStatsEnvelope envelope(const char* created, std::vector<CleanupEvent> events = {})
{
    CleanupStatsEnvelope e = CleanupStatsEnvelope::fresh(at(created));
    e.events = std::move(events);
    return e;
}

class StatsFileStoresTest : public ::testing::Test {
protected:
    QString localPath() const { return QDir(local.path()).filePath("cleanup-stats.json"); }
    QString cloudPath() const { return QDir(cloud.path()).filePath("cleanup-stats.json"); }
    std::unique_ptr<DualCleanupStatsStore> make(bool withCloud)
    {
        return DualCleanupStatsStore::make(local.path(), withCloud ? std::optional(cloud.path()) : std::nullopt);
    }
    void put(const QString& path, const CleanupStatsEnvelope& e)
    {
        writeText(path, QByteArray::fromStdString(encodeCleanupStatsEnvelope(e)));
    }

    QTemporaryDir local;
    QTemporaryDir cloud;
};

TEST_F(StatsFileStoresTest, LoadTable)
{
    const CleanupStatsEnvelope mine = envelope("2026-01-01T00:00:00Z", {test::event("A", "2026-02-01T00:00:00Z", 2)});
    const CleanupStatsEnvelope theirs = envelope("2026-01-01T00:00:00Z", {test::event("B", "2026-02-02T00:00:00Z", 3)});
    CleanupStatsEnvelope foreign = mine;
    foreign.schemaVersion = 2;

    struct Case {
        const char* name;
        std::optional<QByteArray> localText;
        std::optional<QByteArray> cloudText;
        bool withCloud;
        std::optional<std::vector<std::string>> expectedIds;
        bool localWritten;
        bool cloudWritten;
    };
    const auto text = [](const CleanupStatsEnvelope& e) { return QByteArray::fromStdString(encodeCleanupStatsEnvelope(e)); };
    const std::vector<Case> cases{
        {"only local, no cloud store", text(mine), std::nullopt, false, std::vector<std::string>{"A"}, false, false},
        {"local, no cloud file", text(mine), std::nullopt, true, std::vector<std::string>{"A"}, false, false},
        {"foreign local, valid cloud", text(foreign), text(theirs), true, std::vector<std::string>{"B"}, true, false},
        {"malformed local, no cloud", QByteArray("{oops"), std::nullopt, true, std::nullopt, false, false},
        {"only cloud", std::nullopt, text(theirs), true, std::vector<std::string>{"B"}, true, false},
        {"both valid", text(mine), text(theirs), true, std::vector<std::string>{"A", "B"}, true, true},
        {"neither", std::nullopt, std::nullopt, true, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        QFile::remove(localPath());
        QFile::remove(cloudPath());
        if (c.localText)
            writeText(localPath(), *c.localText);
        if (c.cloudText)
            writeText(cloudPath(), *c.cloudText);
        auto store = make(c.withCloud);
        const auto loaded = QCoro::waitFor(store->load());
        ASSERT_EQ(loaded.has_value(), c.expectedIds.has_value()) << c.name;
        if (loaded) {
            EXPECT_EQ(test::idsOf(loaded->events), *c.expectedIds) << c.name;
        }
        EXPECT_EQ(readText(localPath()) != c.localText.value_or(QByteArray()), c.localWritten) << c.name;
        EXPECT_EQ(readText(cloudPath()) != c.cloudText.value_or(QByteArray()), c.cloudWritten) << c.name;
        if (c.localWritten && c.cloudWritten) {
            EXPECT_EQ(test::idsOf(decodeCleanupStatsEnvelope(readText(cloudPath()).toStdString())->events),
                      *c.expectedIds);
        }
    }
}

TEST_F(StatsFileStoresTest, BothValidMergesLocalFirst)
{
    CleanupStatsEnvelope mine = envelope("2026-01-01T00:00:00Z");
    CleanupStatsEnvelope theirs = envelope("2026-01-01T00:00:00Z");
    put(localPath(), mine);
    put(cloudPath(), theirs);
    const auto loaded = QCoro::waitFor(make(true)->load());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->contributorId, mine.contributorId);
}

TEST_F(StatsFileStoresTest, SavesWriteBothCopiesCompactedAndAtOnce)
{
    auto store = make(true);
    const CleanupStatsEnvelope e = envelope("2020-01-01T00:00:00Z", {test::event("OLD", "2020-02-01T00:00:00Z", 2),
                                                                    test::event("NEW", "2099-01-01T00:00:00Z", 1)});
    QCoro::waitFor(store->save(e));
    for (const QString& path : {localPath(), cloudPath()}) {
        const auto written = decodeCleanupStatsEnvelope(readText(path).toStdString());
        ASSERT_TRUE(written) << path.toStdString();
        ASSERT_EQ(written->events.size(), 2u);
        EXPECT_TRUE(written->events.front().isRollup());
        EXPECT_EQ(written->events.back().eventId, "NEW");
        EXPECT_GT(written->updatedAt, e.updatedAt);
    }
}

TEST_F(StatsFileStoresTest, AnUnusableLocalFileIsMovedAsideBeforeTheFirstWrite)
{
    writeText(localPath(), "{not json");
    // A stale temporary file is overwritten too.
    writeText(localPath() + ".tmp", "stale");
    auto store = make(false);
    EXPECT_FALSE(QCoro::waitFor(store->load()));
    EXPECT_EQ(readText(localPath()), "{not json");
    QCoro::waitFor(store->save(envelope("2026-01-01T00:00:00Z")));
    EXPECT_EQ(readText(localPath() + ".damaged"), "{not json");
    EXPECT_TRUE(decodeCleanupStatsEnvelope(readText(localPath()).toStdString()));
    EXPECT_FALSE(QFile::exists(localPath() + ".tmp"));
}

TEST_F(StatsFileStoresTest, DeleteAllRemovesBothAndToleratesMissingFiles)
{
    auto store = make(true);
    QCoro::waitFor(store->deleteAll());
    QCoro::waitFor(store->save(envelope("2026-01-01T00:00:00Z")));
    ASSERT_TRUE(QFile::exists(localPath()) && QFile::exists(cloudPath()));
    QCoro::waitFor(store->deleteAll());
    EXPECT_FALSE(QFile::exists(localPath()));
    EXPECT_FALSE(QFile::exists(cloudPath()));
}

} // namespace
} // namespace pq::stats
