// A run of the application that is killed while it commits: it adds the
// folder root, stages the named photos as rejects, saves the decisions as
// the application does before a commit, and commits them to the Trash or a
// folder; after `moves` files have reached the destination, the next file
// operation kills the process (SIGKILL), so nothing the commit would still
// do reaches the disk.
//
//   pq_interrupted_commit_helper ROOT MOVES|op:K trash|FOLDER NAME...
//   pq_interrupted_commit_helper hold
//   pq_interrupted_commit_helper decide-held ROOT NAME...
//
// With "op:K" the K-th file operation of the commit, of the destination or
// of the statistics files, is the process's last; the rejects are then not
// saved before the commit (the commit stages them, as the command line's
// does), and the helper runs with the statistics.
//
// "decide-held": a run killed while another process holds the store: it
// keeps the named photos, its save waits for that process, and once what it
// decided is journalled it says "journalled" and is killed (SIGKILL).
//
// The stores and the Trash are the application's, named by the XDG folders
// the test sets in this process's environment; with PQ_TEST_NO_XATTRS set,
// the destination's file system keeps no extended attributes.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <atomic>
#include <optional>
#include <set>

#include <QCoreApplication>
#include <QFile>

#include "destinations/folders/filesteps.h"
#include "destinations/folders/folderrejectdestination.h"
#include "destinations/folders/freedesktoptrash.h"
#include "decisions/reviewdecisionpersistence.h"
#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "platform/core/fileops.h"
#include "session/folders/support/folderworld.h"
#include "storage/cloud/storageroots.h"
#include "storage/stores/storefolderlock.h"
#include "sources/contracts/folderdedupasset.h"
#include "support/qtwait.h"

namespace {

class KillingFileOps : public pq::platform::FileOps {
public:
    KillingFileOps(int movesBeforeKill, QByteArray into) : m_left(movesBeforeKill), m_into(std::move(into)) {}
    // Counts every call instead, and the `killAt`-th is the process's last.
    explicit KillingFileOps(long killAt) : m_left(1), m_killAt(killAt) {}

    int open(const char* path, int flags, mode_t mode) override { return alive(), FileOps::open(path, flags, mode); }
    ssize_t read(int fd, void* data, std::size_t size) override { return alive(), FileOps::read(fd, data, size); }
    ssize_t write(int fd, const void* data, std::size_t size) override
    {
        return alive(), FileOps::write(fd, data, size);
    }
    int fsync(int fd) override { return alive(), FileOps::fsync(fd); }
    int close(int fd) override { return alive(), FileOps::close(fd); }
    int rename(const char* from, const char* to) override { return moved(to, (alive(), FileOps::rename(from, to))); }
    int renameNoReplace(const char* from, const char* to) override
    {
        return moved(to, (alive(), FileOps::renameNoReplace(from, to)));
    }
    int link(const char* from, const char* to) override { return moved(to, (alive(), FileOps::link(from, to))); }
    int unlink(const char* path) override { return alive(), FileOps::unlink(path); }
    int mkdir(const char* path, mode_t mode) override { return alive(), FileOps::mkdir(path, mode); }
    int futimens(int fd, const struct timespec times[2]) override { return alive(), FileOps::futimens(fd, times); }
    int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) override
    {
        alive();
        // As on a file system without extended attributes (ramfs, older tmpfs).
        if (m_noAttributes) {
            errno = ENOTSUP;
            return -1;
        }
        return FileOps::fsetxattr(fd, name, value, size, flags);
    }

private:
    // Once the moves are done, the next call is the process's last.
    void alive()
    {
        if (m_killAt > 0 && ++m_calls >= m_killAt)
            ::raise(SIGKILL);
        if (m_left <= 0)
            ::raise(SIGKILL);
    }
    int moved(const char* to, int result)
    {
        const QByteArray target(to);
        const QByteArray name = target.mid(target.lastIndexOf('/') + 1);
        if (m_killAt == 0 && result == 0 && target.startsWith(m_into)
            && !pq::destinations::filesteps::isTemporaryName(name.toStdString()))
            --m_left;
        return result;
    }

    int m_left;
    QByteArray m_into;
    long m_killAt = 0;
    bool m_noAttributes = std::getenv("PQ_TEST_NO_XATTRS") != nullptr;
    // The statistics are written on a thread of their own.
    std::atomic<long> m_calls = 0;
};

} // namespace

int main(int argc, char** argv)
{
    // "hold": another process's long hold on the store. Takes the store
    // lock as a commit does, says "held", stops itself (SIGSTOP) and, once
    // continued, lets the lock go and ends.
    if (argc == 2 && std::strcmp(argv[1], "hold") == 0) {
        QCoreApplication app(argc, argv);
        const auto hold = pq::storage::StoreFolderLock::acquire(pq::storage::applicationSupportRoot());
        std::cout << (hold.failure() ? "not held" : "held") << std::endl;
        ::raise(SIGSTOP);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "decide-held") == 0) {
        QCoreApplication app(argc, argv);
        pq::session::test::FolderWorld world(pq::session::test::WorldFolders::application());
        const auto photos = world.photosOf(world.addRoot(QString::fromLocal8Bit(argv[2])));
        world.hydrate(photos);
        std::set<QString> names;
        for (int i = 3; i < argc; ++i)
            names.insert(QString::fromLocal8Bit(argv[i]));
        for (const auto& photo : photos) {
            const auto* file = dynamic_cast<const pq::sources::FolderDedupAsset*>(photo.get());
            if (file && names.count(file->fileName()))
                world.decisions().keep(photo, false);
        }
        const auto persistence = world.session().decisions().persistence();
        pq::platform::spawn(persistence->saveNow(), "save while held");
        const bool journalled = pq::test::processEventsUntil(
            [&] { return persistence->journal() && persistence->journal()->appends() > 0; }, 60000);
        std::cout << (journalled ? "journalled" : "not journalled") << std::endl;
        ::raise(SIGKILL);
        return 4;
    }
    if (argc < 5) {
        std::cerr << "usage: pq_interrupted_commit_helper ROOT MOVES trash|FOLDER NAME...\n";
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    const int moves = std::atoi(argv[2]);
    const QString destination = QString::fromLocal8Bit(argv[3]);
    std::set<QString> names;
    for (int i = 4; i < argc; ++i)
        names.insert(QString::fromLocal8Bit(argv[i]));

    // "op:K": the K-th file operation of the commit (the destination's and
    // the statistics') is the last; the rejects are not saved first, as the
    // command line stages them.
    const bool everyOperation = QByteArray(argv[2]).startsWith("op:");
    KillingFileOps counting(everyOperation ? std::atol(argv[2] + 3) : 0);
    std::optional<pq::session::test::FolderWorld> made;
    if (everyOperation)
        made.emplace(pq::session::test::WorldFolders::application(), true, &counting);
    else
        made.emplace(pq::session::test::WorldFolders::application());
    pq::session::test::FolderWorld& world = *made;
    const auto photos = world.photosOf(world.addRoot(root));
    world.hydrate(photos);
    QByteArray into;
    if (destination == QLatin1String("trash")) {
        world.rejectToTrash();
        into = QFile::encodeName(pq::destinations::FreedesktopTrash::homeTrashPath()) + "/files/";
    } else {
        world.rejectIntoFolder(destination);
        into = QFile::encodeName(destination) + '/';
    }
    for (const auto& photo : photos) {
        const auto* file = dynamic_cast<const pq::sources::FolderDedupAsset*>(photo.get());
        if (file && names.count(file->fileName()))
            world.decisions().reject(photo);
    }
    if (everyOperation) {
        world.destination().setFileOps(counting);
        world.commit();
        std::cerr << "the commit ended before it was killed\n";
        return 3;
    }
    world.saveDecisions();

    KillingFileOps ops(moves, into);
    world.destination().setFileOps(ops);
    world.commit();
    // Not killed: there were fewer moves than asked for.
    std::cerr << "the commit ended before it was killed\n";
    return 3;
}
