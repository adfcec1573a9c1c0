// The store folder's lock between two real processes: a child process
// holds it; this one waits for it (and is told that it waits) and gets it
// only once the child has let it go. Within one process the lock is shared.
#include "storage/stores/storefolderlock.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    std::thread taker([&] {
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

} // namespace
} // namespace pq::storage
