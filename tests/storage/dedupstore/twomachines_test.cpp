// Two "machines" on one computer: two XDG_DATA_HOME folders sharing one
// synced folder, each running pelloquintar-cli as a user would.
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "storage/dedup/dedupcacheenvelope.h"
#include "storage/support/storagetest.h"
#include "support/childprocess.h"

namespace pq::storage {
namespace {

namespace test = pq::test;

// The macro has to expand to a string literal, because it is joined with the path at compile time.
const QString kFixtures = QStringLiteral(PQ_TEST_DATA_DIR "/dedupstore");

struct Finished {
    int status = -1;
    QString out;
    QString err;
};

// A machine is just a letter that selects its own data and config folders, while the synced folder
// is common to all. Everything lies below one temporary folder, so tests share no files and
// nothing remains afterwards.
class TwoMachines : public testing::Test {
protected:
    QString cloudFolder() const { return m_root.filePath("cloud"); }
    QString dataOf(char machine) const { return m_root.filePath(QStringLiteral("data-") + QChar(machine)); }
    QString localFile(char machine) const
    {
        return dataOf(machine) + QStringLiteral("/Pelloquintar/Cache/apple.photos/dedup-cache.json");
    }
    QString cloudFile() const { return cloudFolder() + QStringLiteral("/Pelloquintar/Cache/apple.photos/dedup-cache.json"); }

    // Only the root of the synced folder is made here; the application's folders below it are left
    // to the program.
    void SetUp() override { QDir().mkpath(cloudFolder()); }

    // The variables a machine's runs set over this process's environment.
    QStringList machine(char which, bool synced = true) const
    {
        // For machine a this gives data-a and config-a. An unsynced run still sets the cloud
        // variable, but with no value, so a setting inherited from the surrounding environment
        // cannot leak in.
        return {QStringLiteral("XDG_DATA_HOME=") + dataOf(which),
                QStringLiteral("XDG_CONFIG_HOME=") + m_root.filePath(QStringLiteral("config-") + QChar(which)),
                QStringLiteral("PELLOQUINTAR_CLOUD_DIR=") + (synced ? cloudFolder() : QString())};
    }

    static void start(test::ChildProcess& process, const QStringList& env, const QStringList& arguments)
    {
        EXPECT_TRUE(process.start(QStringLiteral(PQ_CLI), arguments, env)) << process.errorString().toStdString();
    }

    // A process that overruns the limit is killed and waited for again, so none outlives its test.
    // The output holds only what has not been read before; a caller that read some earlier has to
    // put it back in front.
    static Finished finish(test::ChildProcess& process, int limitMs = 60000)
    {
        Finished f;
        if (!process.waitForFinished(limitMs)) {
            process.kill();
            process.waitForFinished(limitMs);
        }
        f.status = process.exitCode();
        f.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        f.err = QString::fromLocal8Bit(process.readAllStandardError());
        return f;
    }

    Finished run(char which, const QStringList& arguments, bool synced = true)
    {
        test::ChildProcess process;
        start(process, machine(which, synced), arguments);
        return finish(process);
    }

    // Keeps the order in the file, so the expected lists also state how groups are sorted there.
    static std::vector<std::string> groupKeys(const QString& path)
    {
        std::vector<std::string> keys;
        for (const auto& g : DedupCacheEnvelope::decoded(test::readBytes(path).toStdString()).groups)
            keys.push_back(g.groupKey);
        return keys;
    }

    // A generous limit for a hang, not a time requirement.
    static bool waitUntil(const std::function<bool()>& condition, int limitMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        // The condition is tried before the time is looked at, so one that already holds succeeds
        // without a pause.
        while (!condition()) {
            if (timer.elapsed() > limitMs)
                return false;
            QThread::msleep(10);
        }
        return true;
    }

    QTemporaryDir m_root;
};

TEST_F(TwoMachines, ASaveWritesHereAtOnceAndToTheSyncedFolderAfterTheDelay)
{
    test::ChildProcess save;
    start(save, machine('a'), {"dedup", "save", kFixtures + "/machine_a.json"});
    // The process is still running here. Its local file has to appear first, and the synced file
    // must still be missing while the delay runs.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(localFile('a')); }));
    EXPECT_FALSE(QFileInfo::exists(cloudFile()));
    // The program stays alive until its delayed write is done, so the synced file can be checked
    // as soon as it has ended.
    const Finished done = finish(save);
    ASSERT_EQ(done.status, 0) << done.err.toStdString();
    EXPECT_TRUE(done.out.contains("local: " + localFile('a'))) << done.out.toStdString();
    EXPECT_TRUE(done.out.contains("cloud: " + cloudFile())) << done.out.toStdString();
    EXPECT_EQ(groupKeys(cloudFile()), std::vector<std::string>{"trip-a"});
    // No temporary file may be left beside the finished one in the synced folder.
    EXPECT_FALSE(QFileInfo::exists(cloudFile() + ".tmp"));
}

TEST_F(TwoMachines, AFlushedSaveWritesTheSyncedFolderAtOnce)
{
    const Finished done = run('a', {"dedup", "save", kFixtures + "/machine_a.json", "--flush"});
    ASSERT_EQ(done.status, 0) << done.err.toStdString();
    EXPECT_EQ(groupKeys(localFile('a')), std::vector<std::string>{"trip-a"});
    EXPECT_EQ(groupKeys(cloudFile()), std::vector<std::string>{"trip-a"});

    // Machine b runs without a synced folder: its save succeeds and reports no cloud file, and the
    // synced copy still holds only the group from a.
    const Finished alone = run('b', {"dedup", "save", kFixtures + "/machine_b.json", "--flush"}, false);
    ASSERT_EQ(alone.status, 0) << alone.err.toStdString();
    EXPECT_TRUE(alone.out.contains("cloud: none")) << alone.out.toStdString();
    EXPECT_EQ(groupKeys(cloudFile()), std::vector<std::string>{"trip-a"});
}

TEST_F(TwoMachines, AWatchReportsTheOtherMachinesChangeOnceAndNotItsOwnWrites)
{
    // Machine b has a cache of its own, made before the synced folder was
    // set up: its reload then merges and writes the synced file itself.
    const Finished before = run('b', {"dedup", "save", kFixtures + "/machine_b.json", "--flush"}, false);
    ASSERT_EQ(before.status, 0) << before.err.toStdString();
    // The watch has to begin without a synced file, so that the save from machine a is what makes
    // it appear.
    ASSERT_FALSE(QFileInfo::exists(cloudFile()));

    test::ChildProcess watch;
    // Lingers past the 3 s hold after its own write, whose end looks again.
    start(watch, machine('b'), {"dedup", "watch", "--count", "1", "--linger", "4.5", "--timeout", "60"});
    QByteArray seen;
    // Machine a may save only once the watch reports that it is running. Otherwise the file could
    // already be there at the start and would not count as a change.
    ASSERT_TRUE(waitUntil([&] {
        watch.waitForReadyRead(50);
        seen += watch.readAllStandardOutput();
        return seen.contains("watching:");
    })) << seen.toStdString();

    const Finished save = run('a', {"dedup", "save", kFixtures + "/machine_a.json", "--flush"});
    ASSERT_EQ(save.status, 0) << save.err.toStdString();

    // The limit lies above the watch's own 60 s timeout, so a watch that sees nothing ends by
    // itself and says so instead of being killed.
    Finished watched = finish(watch, 70000);
    // The part read while waiting is no longer in the process's buffer, and the counts below need
    // the whole output.
    watched.out.prepend(QString::fromLocal8Bit(seen));
    ASSERT_EQ(watched.status, 0) << watched.err.toStdString();
    EXPECT_EQ(watched.out.count("remote change"), 1) << watched.out.toStdString();
    EXPECT_FALSE(watched.out.contains("present at start")) << watched.out.toStdString();
    EXPECT_FALSE(watched.out.contains("timeout")) << watched.out.toStdString();
    // One group of its own and one from machine a make two after the merge.
    EXPECT_TRUE(watched.out.contains("reloaded: 2 groups")) << watched.out.toStdString();
    // b wrote the merge to both files, and did not take that for a change.
    EXPECT_EQ(groupKeys(cloudFile()), (std::vector<std::string>{"party-b", "trip-a"}));
    EXPECT_EQ(groupKeys(localFile('b')), (std::vector<std::string>{"party-b", "trip-a"}));
}

TEST_F(TwoMachines, BadInputIsRefused)
{
    // A missing file, a missing argument, a count that is not a number and broken JSON all end
    // with status 2.
    const Finished missing = run('a', {"dedup", "save", m_root.filePath("none.json")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.err.contains("none.json")) << missing.err.toStdString();
    const Finished usage = run('a', {"dedup", "save"});
    EXPECT_EQ(usage.status, 2);
    const Finished badWatch = run('a', {"dedup", "watch", "--count", "x"});
    EXPECT_EQ(badWatch.status, 2);
    // The object is never closed, so the text cannot be parsed at all.
    ASSERT_TRUE(test::writeBytes(m_root.filePath("broken.json"), "{\"schemaVersion\": 5"));
    const Finished broken = run('a', {"dedup", "save", m_root.filePath("broken.json")});
    EXPECT_EQ(broken.status, 2);
    // None of the refused runs may leave a local cache behind, so input has to be checked before
    // anything is written.
    EXPECT_FALSE(QFileInfo::exists(localFile('a')));
}

} // namespace
} // namespace pq::storage
