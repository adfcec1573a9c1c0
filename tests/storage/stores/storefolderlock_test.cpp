// The store folder's lock between two real processes: a child process
// holds it; this one waits for it (and is told that it waits, and whom for)
// and gets it only once the child has let it go, or gives the wait up when
// told to. Within one process the lock is shared. A lock file that is not a
// regular file is refused, and nothing blocks on it.
#include "storage/stores/storefolderlock.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/core/ownthread.h"

namespace pq::storage {
namespace {

TEST(StoreFolderLock, TwoProcessesTakeTurnsAndOneProcessSharesIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls until _exit, bar the lock's own.
        StoreFolderLock::Holder held = StoreFolderLock::acquire(folder.path());
        char byte = 'r';
        [[maybe_unused]] const ssize_t told = ::write(ready[1], &byte, 1);
        [[maybe_unused]] const ssize_t heard = ::read(release[0], &byte, 1);
        ::_exit(held.isHeld() ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    std::atomic<bool> waited = false;
    std::atomic<bool> got = false;
    platform::OwnThread taker([&] {
        StoreFolderLock::Holder held = StoreFolderLock::acquire(folder.path(), [&] { waited = true; });
        got = true;
        // This process holds it now: another holder here passes at once.
        StoreFolderLock::Holder again = StoreFolderLock::acquire(folder.path(), [&] { ADD_FAILURE() << "waited"; });
        EXPECT_TRUE(again.isHeld());
        EXPECT_TRUE(StoreFolderLock::isHeldHere(folder.path()));
    });
    // Told that it waits, and still waiting while the child holds the lock.
    for (int i = 0; i < 500 && !waited; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(waited);
    EXPECT_FALSE(got);

    ASSERT_EQ(::write(release[1], "x", 1), 1);
    taker.join();
    EXPECT_TRUE(got);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(StoreFolderLock::isHeldHere(folder.path()));
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
}

// A child process that holds the folder's lock until released.
class ChildHolder {
public:
    explicit ChildHolder(const QString& folder)
    {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            StoreFolderLock::Holder held = StoreFolderLock::acquire(folder);
            char byte = 'r';
            [[maybe_unused]] const ssize_t told = ::write(ready[1], &byte, 1);
            [[maybe_unused]] const ssize_t heard = ::read(release[0], &byte, 1);
            ::_exit(held.isHeld() ? 0 : 1);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char byte = 0;
        m_holding = m_pid > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~ChildHolder() { release(); }

    bool holding() const { return m_holding; }
    pid_t pid() const { return m_pid; }

    void release()
    {
        if (m_release < 0)
            return;
        [[maybe_unused]] const ssize_t told = ::write(m_release, "x", 1);
        ::close(m_release);
        m_release = -1;
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_holding = false;
};

TEST(StoreFolderLock, AWaitNamesItsHolderAndIsGivenUpWhenTold)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ChildHolder child(folder.path());
    ASSERT_TRUE(child.holding());

    std::atomic<bool> ended = false;
    StoreFolderLock::Holder held;
    platform::OwnThread taker([&] {
        held = StoreFolderLock::acquire(folder.path());
        ended = true;
    });
    const QString named = QStringLiteral("another Pelloquintar process (process %1)").arg(child.pid());
    for (int i = 0; i < 1000 && StoreFolderLock::waitedFor() != named; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(StoreFolderLock::waitedFor(), named);
    EXPECT_FALSE(ended);

    // Given up without a limit: nothing held, the holder named.
    StoreFolderLock::giveUpWaits();
    taker.join();
    StoreFolderLock::giveUpWaits(false);
    EXPECT_FALSE(held.isHeld());
    ASSERT_TRUE(held.failure());
    EXPECT_TRUE(held.failure()->contains(named)) << held.failure()->toStdString();
    EXPECT_FALSE(StoreFolderLock::waitedFor());

    // Once the child has gone, the lock is this process's again.
    child.release();
    StoreFolderLock::Holder again = StoreFolderLock::acquire(folder.path());
    EXPECT_TRUE(again.isHeld());
    EXPECT_FALSE(again.failure());
}

struct KindCase {
    const char* name;
    // Puts something that is not a regular file at `path`.
    bool (*make)(const QByteArray& path, const QString& folder);
    const char* kind;
};

class LockFileKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(LockFileKind, IsRefusedWithoutBlocking)
{
    const KindCase& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray path = QFile::encodeName(QDir(folder.path()).filePath(StoreFolderLock::fileName));
    ASSERT_TRUE(c.make(path, folder.path()));

    {
        StoreFolderLock::Holder held = StoreFolderLock::acquire(folder.path());
        ASSERT_TRUE(held.failure()) << "a " << c.name << " was taken as the lock file";
        EXPECT_TRUE(held.failure()->contains(QStringLiteral("is %1, not a regular file").arg(QLatin1String(c.kind))))
            << held.failure()->toStdString();
    }
    // Left as it was.
    struct stat there {};
    ASSERT_EQ(::lstat(path.constData(), &there), 0);
    EXPECT_FALSE(S_ISREG(there.st_mode));

    // A pipe held open for writing here, as a lock's own descriptor would
    // hold it: reading it would wait for ever.
    const int writer = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    auto reading = std::async(std::launch::async, [&] { return StoreFolderLock::holderProcess(folder.path()); });
    const bool ended = reading.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!ended && writer >= 0)
        [[maybe_unused]] const ssize_t unblocked = ::write(writer, "1\n", 2);
    EXPECT_TRUE(ended) << "reading the holder's id of a " << c.name << " blocked";
    EXPECT_FALSE(reading.get());
    if (writer >= 0)
        ::close(writer);
}

bool makeFifo(const QByteArray& path, const QString&)
{
    return ::mkfifo(path.constData(), 0600) == 0;
}

bool makeFolder(const QByteArray& path, const QString&)
{
    return ::mkdir(path.constData(), 0700) == 0;
}

// A link to a regular file holding a live process's id: followed, it would
// name a holder.
bool makeLink(const QByteArray& path, const QString& folder)
{
    QFile target(QDir(folder).filePath(QStringLiteral("elsewhere")));
    if (!target.open(QIODevice::WriteOnly) || target.write(QByteArray::number(qint64(::getppid())) + '\n') <= 0)
        return false;
    target.close();
    return ::symlink(QFile::encodeName(target.fileName()).constData(), path.constData()) == 0;
}

bool makeLinkToFifo(const QByteArray& path, const QString& folder)
{
    const QByteArray fifo = QFile::encodeName(QDir(folder).filePath(QStringLiteral("pipe")));
    return ::mkfifo(fifo.constData(), 0600) == 0 && ::symlink(fifo.constData(), path.constData()) == 0;
}

INSTANTIATE_TEST_SUITE_P(Kinds, LockFileKind,
                         ::testing::Values(KindCase{"Fifo", makeFifo, "a named pipe (FIFO)"},
                                           KindCase{"Folder", makeFolder, "a folder"},
                                           KindCase{"SymbolicLink", makeLink, "a symbolic link"},
                                           KindCase{"SymbolicLinkToAFifo", makeLinkToFifo, "a symbolic link"}),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace pq::storage
