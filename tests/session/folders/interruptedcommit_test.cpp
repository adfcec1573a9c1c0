// A commit killed part way, as a user meets it: a run of the application
// (pq_interrupted_commit_helper) stages three of four photos of a folder as
// rejects and commits them to the Trash or a folder, and is killed (SIGKILL)
// after N of the three files reached the destination. The next start finds
// the N moved photos where the commit put them and records them as
// committed: their decisions closed, counted once in the statistics, while
// the others stay staged. A second start changes nothing, a folder of other
// pictures with the same file names gets no decision, and the next commit
// carries out the rest.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <algorithm>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "decisions/reviewdecisionstore.h"
#include "platform/core/fileops.h"
#include "platform/core/mainthread.h"
#include "session/catalogfront.h"
#include "session/commitcoordinator.h"
#include "destinations/folders/filesteps.h"
#include "session/folders/support/folderhome.h"
#include "session/folders/support/folderworld.h"
#include "session/folders/support/photofiles.h"
#include "sources/contracts/folderdedupasset.h"
#include "support/childprocess.h"
#include "support/qtwait.h"
#include "support/taskrun.h"

namespace pq::session::test {
namespace {

namespace fs = std::filesystem;

constexpr long kTrip = 1719835200;  // 2024-07-01T12:00:00Z
constexpr long kOther = 1656676800; // 2022-07-01T12:00:00Z

std::vector<std::string> sorted(std::vector<std::string> values)
{
    std::sort(values.begin(), values.end());
    return values;
}

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    if (!fs::is_directory(folder))
        return names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            names.insert(entry.path().filename().string());
    }
    return names;
}

// Runs the helper process's commit of the `staged` photos of `trip` to
// `destination` ("trash" or a folder), killed as `kill` says: after that many
// moves, or at file operation N with "op:N", with the NAME=value words of
// `environment` (the home's folders among them). Sets whether it was
// killed; run to its end, it exits 3. Call it in ASSERT_NO_FATAL_FAILURE.
void runKilledCommit(const QStringList& environment, const fs::path& trip, const QString& kill,
                     const QString& destination, const std::vector<std::string>& staged, bool& killed)
{
    pq::test::ChildProcess run;
    QStringList arguments = {QString::fromStdString(trip.string()), kill, destination};
    for (const auto& name : staged)
        arguments << QString::fromStdString(name);
    ASSERT_TRUE(run.start(QStringLiteral(PQ_INTERRUPTED_COMMIT_HELPER), arguments, environment))
        << run.errorString().toStdString();
    ASSERT_TRUE(run.waitForFinished(120000));
    killed = run.crashed();
    if (!killed) {
        ASSERT_EQ(run.exitCode(), 3) << run.readAllStandardError().toStdString();
    }
}

// Copies photos written once into `folder` with their modification times,
// for tests that need the same card in each of many runs: writing it anew
// costs a scene a photo.
void copyPhotos(const std::vector<fs::path>& files, const fs::path& folder)
{
    fs::create_directories(folder);
    for (const auto& file : files) {
        fs::copy_file(file, folder / file.filename());
        fs::last_write_time(folder / file.filename(), fs::last_write_time(file));
    }
}

// Opens `trip` in a new start whose rejects go to the Trash, and returns
// once the settlement of the commit cut short has begun. Call it in
// ASSERT_NO_FATAL_FAILURE.
void beginSettlement(FolderWorld& world, const fs::path& trip, sources::DedupAssetList& photos)
{
    world.rejectToTrash();
    photos = world.photosOf(world.addRoot(QString::fromStdString(trip.string())));
    platform::spawn(world.session().decisions().hydrate(photos), "hydrate");
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return world.session().commits().isReconciling(); }, 60000))
        << "the settlement never began";
}

class InterruptedCommit : public FolderHome, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(InterruptedCommit, MovedPhotosAreClosedAndCountedOnceTheRestStayStaged)
{
    const auto [movesBeforeKill, toTrash] = GetParam();
    const fs::path trip = m_home / "photos" / "Trip";
    const fs::path rejects = m_home / "Rejected";
    writePhotos(trip, cardNames(), 1, kTrip);
    const std::vector<std::string> staged = {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"};

    bool killed = false;
    ASSERT_NO_FATAL_FAILURE(runKilledCommit(environmentWords(), trip, QString::number(movesBeforeKill),
                                            toTrash ? QStringLiteral("trash") : QString::fromStdString(rejects.string()),
                                            staged, killed));
    ASSERT_TRUE(killed) << "the commit ran to its end";

    // Where the killed run left the files.
    const fs::path destination =
        toTrash ? fs::path(homeTrash().toStdString()) / "files" : rejects;
    const std::set<std::string> moved = namesIn(destination);
    ASSERT_EQ(moved.size(), std::size_t(movesBeforeKill));
    ASSERT_EQ(namesIn(trip).size(), cardNames().size() - moved.size());
    std::vector<std::string> left;
    for (const auto& name : staged) {
        if (!moved.count(name))
            left.push_back(name);
    }

    const auto stagedNames = [](FolderWorld& world) {
        std::vector<std::string> names;
        for (const auto& asset : world.decisions().pendingRejectedAssets())
            names.push_back(dynamic_cast<const sources::FolderDedupAsset&>(*asset).fileName().toStdString());
        return sorted(names);
    };
    const auto closedRejects = [](FolderWorld& world) {
        return std::count_if(world.decisions().parkedAssets().begin(), world.decisions().parkedAssets().end(),
                             [](const decisions::PersistedAssetDecision& d) { return d.tombstone && d.rating == -1; });
    };
    const auto configure = [&](FolderWorld& world) {
        if (toTrash)
            world.rejectToTrash();
        else
            world.rejectIntoFolder(QString::fromStdString(rejects.string()));
    };

    // The next start; the photos' records come from the catalog before the
    // stored decisions are read, as a load's can.
    {
        FolderWorld world(worldFolders(), true);
        configure(world);
        const auto photos = world.photosOf(world.addRoot(QString::fromStdString(trip.string())));
        pq::test::run(world.session().catalog().loadImageInfo(photos));
        world.hydrate(photos);
        EXPECT_EQ(stagedNames(world), left);
        EXPECT_EQ(closedRejects(world), movesBeforeKill);
        EXPECT_EQ(world.removedFolderPhotos(), movesBeforeKill);
        EXPECT_TRUE(world.decisions().parkedAssets().size() == std::size_t(movesBeforeKill));
    }
    // And the one after: nothing is counted again; a folder of other
    // pictures with the same names gets nothing of the closed decisions.
    {
        FolderWorld world(worldFolders(), true);
        configure(world);
        const fs::path other = m_home / "photos" / "Other";
        writePhotos(other, cardNames(), 21, kOther);
        auto photos = world.photosOf(world.addRoot(QString::fromStdString(trip.string())));
        const auto others = world.photosOf(world.addRoot(QString::fromStdString(other.string())));
        photos.insert(photos.end(), others.begin(), others.end());
        world.hydrate(photos);
        EXPECT_EQ(world.removedFolderPhotos(), movesBeforeKill);
        EXPECT_EQ(stagedNames(world), left);
        for (const auto& photo : others) {
            EXPECT_FALSE(world.decisions().isAssetDecided(photo->uri())) << photo->uri();
            EXPECT_FALSE(world.decisions().isTombstoned(photo->uri())) << photo->uri();
        }

        // The next commit carries out the rest, counted once too.
        if (!left.empty()) {
            const auto result = world.commit();
            ASSERT_TRUE(result) << world.session().commits().commitError().value_or(QString()).toStdString();
            EXPECT_EQ(result->count(), qsizetype(left.size()));
        }
        EXPECT_TRUE(world.decisions().pendingRejectedAssets().empty());
        EXPECT_EQ(world.removedFolderPhotos(), qint64(staged.size()));
        EXPECT_EQ(namesIn(trip), std::set<std::string>{"IMG_0004.JPG"});
    }
}

// A Trash commit killed at each of its file operations in turn (the
// destination's and the statistics' writes), the rejects staged by the
// commit itself as the command line's are: after the next start and a rerun
// of what is left, the statistics count exactly the photos in the Trash,
// each once, and the photo that was kept is in its place.
TEST_F(InterruptedCommit, KilledAtEveryFileOperationTheStatisticsEqualThePhotosInTheTrash)
{
    const fs::path trip = m_home / "photos" / "Trip";
    const std::vector<std::string> staged = {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"};
    const fs::path trash = fs::path(homeTrash().toStdString()) / "files";
    const fs::path data = m_home / "data";
    const auto cardFiles = writePhotos(m_home / "card", cardNames(), 1, kTrip);
    int killedRuns = 0;
    for (long killAt = 1;; ++killAt) {
        SCOPED_TRACE("killed at file operation " + std::to_string(killAt));
        fs::remove_all(m_home / "photos");
        fs::remove_all(data);
        fs::create_directories(data);
        copyPhotos(cardFiles, trip);

        bool killed = false;
        ASSERT_NO_FATAL_FAILURE(
            runKilledCommit(environmentWords(), trip, QStringLiteral("op:%1").arg(killAt), QStringLiteral("trash"),
                            staged, killed));

        {
            // The next start settles what the run left; the rerun commits the rest.
            FolderWorld world(worldFolders(), true);
            world.rejectToTrash();
            world.hydrate(world.photosOf(world.addRoot(QString::fromStdString(trip.string()))));
            if (!world.decisions().pendingRejectedAssets().empty()) {
                const auto result = world.commit();
                EXPECT_TRUE(result) << world.session().commits().commitError().value_or(QString()).toStdString();
            }
            const std::set<std::string> inTrash = namesIn(trash);
            EXPECT_EQ(world.removedFolderPhotos(), qint64(inTrash.size()));
            std::set<std::string> expected(staged.begin(), staged.end());
            if (killed) {
                // A photo the killed run had not staged yet is still there.
                EXPECT_EQ(namesIn(trip).count("IMG_0004.JPG"), 1u);
                for (const auto& name : inTrash)
                    EXPECT_TRUE(expected.count(name)) << name;
            } else {
                EXPECT_EQ(inTrash, expected);
            }
            EXPECT_EQ(namesIn(trip).count("IMG_0004.JPG"), 1u);
        }
        if (!killed)
            break;
        ++killedRuns;
        ASSERT_LT(killAt, 400) << "the commit never ends";
    }
    EXPECT_GT(killedRuns, 5);
}

// Where a commit killed at each of its file operations in turn put its
// photos, and what the next start must still find there.
enum class SettleCase {
    // A name too long for the Trash's info file: shortened in the Trash.
    trashShortenedName,
    // Another program's info file without a file under the photo's name:
    // the photo takes the next free name in the Trash.
    trashFreeName,
    // A reject folder on another file system: copied, then the original
    // removed.
    folderElsewhere,
    // The same where the file system keeps no extended attributes.
    folderElsewhereWithoutAttributes,
    // The same, and the user copies a photo the killed run copied back to
    // its folder before the next start (replacing the original where the
    // run had not removed it yet): it stays there, a photo of its own that
    // is not rejected again.
    folderElsewhereCopiedBack,
    // A photo the killed run put in the Trash, in a reject folder on the
    // same file system, or in one on another, copied back keeping its times
    // (as cp -p does) and rejected again by the rerun: it is the photo
    // committed already, not moved a second time and counted once.
    trashCopiedBackWithTimes,
    folderCopiedBackWithTimes,
    folderElsewhereCopiedBackWithTimes,
};

std::string settleCaseName(SettleCase c)
{
    switch (c) {
    case SettleCase::trashShortenedName: return "TrashShortenedName";
    case SettleCase::trashFreeName: return "TrashFreeName";
    case SettleCase::folderElsewhere: return "FolderElsewhere";
    case SettleCase::folderElsewhereWithoutAttributes: return "FolderElsewhereWithoutAttributes";
    case SettleCase::folderElsewhereCopiedBack: return "FolderElsewhereCopiedBack";
    case SettleCase::trashCopiedBackWithTimes: return "TrashCopiedBackWithTimes";
    case SettleCase::folderCopiedBackWithTimes: return "FolderCopiedBackWithTimes";
    case SettleCase::folderElsewhereCopiedBackWithTimes: return "FolderElsewhereCopiedBackWithTimes";
    }
    return "?";
}

// Regular files below the folder but our own bookkeeping (the reject
// folder's record of its copies), by name, with how often each name is there.
std::multiset<std::string> photoNamesIn(const fs::path& folder)
{
    std::multiset<std::string> names;
    if (!fs::is_directory(folder))
        return names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && !destinations::filesteps::isCopyJournalName(name)
            && !destinations::filesteps::isTemporaryName(name))
            names.insert(name);
    }
    return names;
}

// Copies the file as cp -p does: a new file with the content, the
// permissions and the access and modification times of the first.
void copyKeepingTimes(const fs::path& from, const fs::path& to)
{
    fs::copy_file(from, to);
    struct stat info {};
    ASSERT_EQ(::stat(from.c_str(), &info), 0);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, to.c_str(), times, 0), 0);
}

class SettledAfterKill : public FolderHome, public ::testing::WithParamInterface<SettleCase> {};

TEST_P(SettledAfterKill, EveryPhotoMovedIsFoundCountedOnceAndNeverCopiedTwice)
{
    const SettleCase c = GetParam();
    const bool toTrash = c == SettleCase::trashShortenedName || c == SettleCase::trashFreeName
                         || c == SettleCase::trashCopiedBackWithTimes;
    const bool sameFileSystem = toTrash || c == SettleCase::folderCopiedBackWithTimes;
    const bool copiesBack = c == SettleCase::folderElsewhereCopiedBack || c == SettleCase::trashCopiedBackWithTimes
                            || c == SettleCase::folderCopiedBackWithTimes
                            || c == SettleCase::folderElsewhereCopiedBackWithTimes;
    const bool keepsTimes = copiesBack && c != SettleCase::folderElsewhereCopiedBack;
    if (!sameFileSystem) {
        struct stat here {}, there {};
        if (::stat("/dev/shm", &there) != 0 || ::access("/dev/shm", W_OK) != 0
            || ::stat(m_home.c_str(), &here) != 0 || here.st_dev == there.st_dev)
            GTEST_SKIP() << "needs a writable /dev/shm on a file system other than the temporary folder's";
    }
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/pq-settle-XXXXXX"));
    ASSERT_TRUE(sameFileSystem || elsewhere.isValid());
    QStringList killedRunEnvironment = environmentWords();
    if (c == SettleCase::folderElsewhereWithoutAttributes)
        killedRunEnvironment << QStringLiteral("PQ_TEST_NO_XATTRS=1");

    const std::string longName = std::string(242, 'L') + ".JPG";
    ASSERT_EQ(longName.size(), 246u);
    const std::vector<std::string> staged = {
        c == SettleCase::trashShortenedName ? longName : std::string("IMG_1004.JPG"), "IMG_0002.JPG", "IMG_0003.JPG"};
    std::vector<std::string> names = staged;
    names.push_back("IMG_0004.JPG");
    const fs::path trip = m_home / "photos" / "Trip";
    const fs::path data = m_home / "data";
    const fs::path trash = data / "Trash";
    const fs::path rejects = toTrash          ? trash / "files"
                             : sameFileSystem ? m_home / "Rejected"
                                              : fs::path(elsewhere.path().toStdString()) / "Rejected";
    const auto cardFiles = writePhotos(m_home / "card", names, 1, kTrip);
    int killedRuns = 0;
    for (long killAt = 1;; ++killAt) {
        SCOPED_TRACE("killed at file operation " + std::to_string(killAt));
        fs::remove_all(m_home / "photos");
        fs::remove_all(data);
        if (!toTrash)
            fs::remove_all(rejects);
        fs::create_directories(data);
        copyPhotos(cardFiles, trip);
        if (c == SettleCase::trashFreeName) {
            // What another program left: an info file whose file is gone.
            fs::create_directories(trash / "info");
            QFile info(QString::fromStdString((trash / "info" / "IMG_1004.JPG.trashinfo").string()));
            ASSERT_TRUE(info.open(QIODevice::WriteOnly));
            info.write("[Trash Info]\nPath=/elsewhere/IMG_1004.JPG\nDeletionDate=2024-01-01T10:00:00\n");
        }

        bool killed = false;
        ASSERT_NO_FATAL_FAILURE(runKilledCommit(killedRunEnvironment, trip, QStringLiteral("op:%1").arg(killAt),
                                                toTrash ? QStringLiteral("trash")
                                                        : QString::fromStdString(rejects.string()),
                                                staged, killed));

        std::string copiedBack;
        if (copiesBack && killed && fs::is_directory(rejects)) {
            for (const auto& entry : fs::recursive_directory_iterator(rejects)) {
                const std::string name = entry.path().filename().string();
                if (entry.is_regular_file() && name == "IMG_0002.JPG") {
                    // As a file manager replaces a file: a new one in its place.
                    fs::remove(trip / name);
                    if (keepsTimes)
                        ASSERT_NO_FATAL_FAILURE(copyKeepingTimes(entry.path(), trip / name));
                    else
                        fs::copy_file(entry.path(), trip / name);
                    copiedBack = name;
                    break;
                }
            }
        }

        {
            // The next start settles what the run left; the rerun commits the rest.
            FolderWorld world(worldFolders(), true);
            if (toTrash)
                world.rejectToTrash();
            else
                world.rejectIntoFolder(QString::fromStdString(rejects.string()));
            const auto photos = world.photosOf(world.addRoot(QString::fromStdString(trip.string())));
            world.hydrate(photos);
            // A photo copied back is not shown staged.
            for (const auto& asset : world.decisions().pendingRejectedAssets()) {
                EXPECT_NE(dynamic_cast<const sources::FolderDedupAsset&>(*asset).fileName().toStdString(), copiedBack);
            }
            // The rerun rejects it again, as the command line rejects every
            // photo a stack does not keep: it is the photo committed already,
            // and stays where it was put back.
            if (keepsTimes && !copiedBack.empty()) {
                for (const auto& photo : photos) {
                    if (dynamic_cast<const sources::FolderDedupAsset&>(*photo).fileName().toStdString() == copiedBack)
                        world.decisions().reject(photo);
                }
            }
            std::set<std::string> stagedNow;
            for (const auto& asset : world.decisions().pendingRejectedAssets())
                stagedNow.insert(dynamic_cast<const sources::FolderDedupAsset&>(*asset).fileName().toStdString());
            if (!stagedNow.empty()) {
                const auto result = world.commit();
                // Nothing is left to carry out when the photo put back was all.
                EXPECT_TRUE(result || stagedNow == std::set<std::string>{copiedBack})
                    << world.session().commits().commitError().value_or(QString()).toStdString();
            }
            EXPECT_TRUE(world.decisions().pendingRejectedAssets().empty());
            const std::multiset<std::string> moved = photoNamesIn(rejects);
            std::multiset<std::string> expectedInPlace{"IMG_0004.JPG"};
            if (!copiedBack.empty())
                expectedInPlace.insert(copiedBack);
            // The kept photo, and a photo copied back, in place; every
            // staged photo once at the destination; counted once each.
            const std::multiset<std::string> inPlace = photoNamesIn(trip);
            EXPECT_EQ(inPlace, expectedInPlace);
            EXPECT_EQ(moved.size(), staged.size());
            if (!toTrash) {
                EXPECT_EQ(moved, std::multiset<std::string>(staged.begin(), staged.end()));
            }
            EXPECT_EQ(world.removedFolderPhotos(), qint64(staged.size()));
        }
        if (!copiedBack.empty()) {
            // And the start after that: the photo copied back is undecided.
            FolderWorld world(worldFolders(), true);
            if (toTrash)
                world.rejectToTrash();
            else
                world.rejectIntoFolder(QString::fromStdString(rejects.string()));
            const auto photos = world.photosOf(world.addRoot(QString::fromStdString(trip.string())));
            world.hydrate(photos);
            for (const auto& photo : photos) {
                EXPECT_FALSE(world.decisions().isAssetDecided(photo->uri())) << photo->uri();
            }
            EXPECT_TRUE(world.decisions().pendingRejectedAssets().empty());
            EXPECT_EQ(world.removedFolderPhotos(), qint64(staged.size()));
        }
        if (HasFailure())
            return;
        if (!killed)
            break;
        ++killedRuns;
        ASSERT_LT(killAt, 600) << "the commit never ends";
    }
    EXPECT_GT(killedRuns, 5);
}

// An instantiation per case: ctest runs each as a test of its own, so these
// long runs go side by side.
#define PQ_SETTLE_CASE(name)                                                                                    \
    INSTANTIATE_TEST_SUITE_P(name, SettledAfterKill, ::testing::Values(SettleCase::name),                      \
                             [](const auto& info) { return settleCaseName(info.param); })
PQ_SETTLE_CASE(trashShortenedName);
PQ_SETTLE_CASE(trashFreeName);
PQ_SETTLE_CASE(folderElsewhere);
PQ_SETTLE_CASE(folderElsewhereWithoutAttributes);
PQ_SETTLE_CASE(folderElsewhereCopiedBack);
PQ_SETTLE_CASE(trashCopiedBackWithTimes);
PQ_SETTLE_CASE(folderCopiedBackWithTimes);
PQ_SETTLE_CASE(folderElsewhereCopiedBackWithTimes);
#undef PQ_SETTLE_CASE

// The statistics files refuse every write, as a full disk, a read-only
// application folder or a failing disk do; reading still works.
class RefusingWrites : public platform::FileOps {
public:
    explicit RefusingWrites(int error) : m_error(error) {}
    int open(const char* path, int flags, mode_t mode) override
    {
        if (flags & (O_WRONLY | O_RDWR | O_CREAT))
            return errno = m_error, -1;
        return FileOps::open(path, flags, mode);
    }
    ssize_t write(int, const void*, std::size_t) override { return errno = m_error, -1; }
    int rename(const char*, const char*) override { return errno = m_error, -1; }
    int renameNoReplace(const char*, const char*) override { return errno = m_error, -1; }
    int link(const char*, const char*) override { return errno = m_error, -1; }
    int mkdir(const char*, mode_t) override { return errno = m_error, -1; }

private:
    int m_error;
};

class StatisticsNotSaved : public FolderHome, public ::testing::WithParamInterface<int> {};

// A commit whose statistics could not be saved: the photos are in the Trash
// and their decisions closed, so no settlement will find them again. The
// next start counts them, once; the one after counts nothing more.
TEST_P(StatisticsNotSaved, TheNextStartCountsTheCommitOnce)
{
    const fs::path trip = m_home / "photos" / "Trip";
    writePhotos(trip, cardNames(), 1, kTrip);
    const fs::path trash = fs::path(homeTrash().toStdString()) / "files";
    {
        RefusingWrites refusing(GetParam());
        FolderWorld world(worldFolders(), true, &refusing);
        world.rejectToTrash();
        const auto photos = world.photosOf(world.addRoot(QString::fromStdString(trip.string())));
        world.hydrate(photos);
        for (const auto& photo : photos) {
            if (dynamic_cast<const sources::FolderDedupAsset&>(*photo).fileName() != QLatin1String("IMG_0004.JPG"))
                world.decisions().reject(photo);
        }
        const auto result = world.commit();
        ASSERT_TRUE(result) << world.session().commits().commitError().value_or(QString()).toStdString();
        EXPECT_EQ(result->count(), 3);
        EXPECT_EQ(world.removedFolderPhotos(), 3);
    }
    ASSERT_EQ(namesIn(trash).size(), 3u);
    ASSERT_EQ(namesIn(trip), std::set<std::string>{"IMG_0004.JPG"});
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start + 1) + " after the commit");
        FolderWorld world(worldFolders(), true);
        world.rejectToTrash();
        world.hydrate(world.photosOf(world.addRoot(QString::fromStdString(trip.string()))));
        EXPECT_TRUE(world.decisions().pendingRejectedAssets().empty());
        EXPECT_EQ(world.removedFolderPhotos(), 3);
        EXPECT_EQ(namesIn(trip), std::set<std::string>{"IMG_0004.JPG"});
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, StatisticsNotSaved, ::testing::Values(ENOSPC, EROFS, EIO),
                         [](const auto& info) {
                             return std::string(info.param == ENOSPC ? "DiskFull"
                                                : info.param == EROFS ? "ReadOnly"
                                                                      : "InputOutputError");
                         });

// The Commit clicked at the next start while the settlement of the run cut
// short is still under way: it waits for the settlement, then carries out
// the rest; every photo is counted once. It was refused without a word.
TEST_F(InterruptedCommit, ACommitAskedForWhileTheNextStartSettlesWaitsThenCarriesOutTheRest)
{
    const fs::path trip = m_home / "photos" / "Trip";
    writePhotos(trip, cardNames(), 1, kTrip);
    const std::vector<std::string> staged = {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"};
    bool killed = false;
    ASSERT_NO_FATAL_FAILURE(runKilledCommit(environmentWords(), trip, QStringLiteral("1"), QStringLiteral("trash"),
                                            staged, killed));
    ASSERT_TRUE(killed) << "the commit ran to its end";

    FolderWorld world(worldFolders(), true);
    sources::DedupAssetList photos;
    ASSERT_NO_FATAL_FAILURE(beginSettlement(world, trip, photos));
    CommitCoordinator& commits = world.session().commits();
    const auto result = pq::test::run(commits.commitAllStagedRejects());
    ASSERT_TRUE(result) << commits.commitError().value_or(QString()).toStdString();
    EXPECT_EQ(result->count(), 2);
    EXPECT_TRUE(world.decisions().pendingRejectedAssets().empty());
    EXPECT_EQ(world.removedFolderPhotos(), 3);
    EXPECT_EQ(namesIn(trip), std::set<std::string>{"IMG_0004.JPG"});
}

// Hundreds of staged photos: the next start's settlement looks at them a
// slice at a turn. A photo un-staged meanwhile stays un-staged and is not
// counted, a Commit clicked meanwhile waits for the settlement, and the one
// photo the cut-short run moved is counted once.
TEST_F(InterruptedCommit, ChangesWhileALongSettlementRunsAreKept)
{
    const fs::path trip = m_home / "photos" / "Trip";
    std::vector<std::string> names;
    for (int i = 1; i <= 300; ++i)
        names.push_back(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')).toStdString());
    // One scene, made once, with a grain of its own per file: distinct files
    // without the cost of a scene each, which the settlement does not need.
    const vips::VImage scene = pq::test::scene(1, {1.0, 0.8, 0.6}, 520, 390).copy_memory();
    fs::create_directories(trip);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const fs::path file = trip / names[i];
        pq::test::writeFrame(scene, int(i % 8), int(i / 8 % 8), 1000 + int(i), file);
        pq::test::setCaptureDate(file, kTrip + 60 * long(i), "Camera");
        pq::test::setModificationTime(file, kTrip + 60 * long(i));
    }
    bool killed = false;
    ASSERT_NO_FATAL_FAILURE(runKilledCommit(environmentWords(), trip, QStringLiteral("1"), QStringLiteral("trash"),
                                            names, killed));
    ASSERT_TRUE(killed) << "the commit ran to its end";
    ASSERT_EQ(namesIn(trip).size(), names.size() - 1);

    FolderWorld world(worldFolders(), true);
    sources::DedupAssetList photos;
    ASSERT_NO_FATAL_FAILURE(beginSettlement(world, trip, photos));
    CommitCoordinator& commits = world.session().commits();
    // A photo still in its place, un-staged while the search runs.
    const auto kept = std::find_if(photos.begin(), photos.end(), [](const sources::DedupAssetRef& photo) {
        return dynamic_cast<const sources::FolderDedupAsset&>(*photo).fileName() == QStringLiteral("IMG_0150.JPG");
    });
    ASSERT_NE(kept, photos.end());
    ASSERT_TRUE(world.decisions().clearReject((*kept)->uri()));
    ASSERT_TRUE(commits.isReconciling()) << "the settlement ended in one turn";
    const auto result = pq::test::run(commits.commitAllStagedRejects());
    ASSERT_TRUE(result) << commits.commitError().value_or(QString()).toStdString();
    EXPECT_EQ(result->count(), qsizetype(names.size() - 2));
    EXPECT_TRUE(world.decisions().pendingRejectedAssets().empty());
    EXPECT_FALSE(world.decisions().isAssetDecided((*kept)->uri()));
    EXPECT_EQ(world.removedFolderPhotos(), qint64(names.size() - 1));
    EXPECT_EQ(namesIn(trip), std::set<std::string>{"IMG_0150.JPG"});
}

// The same card imported twice: a photo of the second import, byte for
// byte the one a commit cut short left in the Trash, is another file. Its
// reject, made in the start that settles the first or in a later one, goes
// to the Trash beside the first, and the first is settled as committed,
// whether the second import's folder has the first's name or another.
class SecondImport : public FolderHome, public ::testing::WithParamInterface<std::tuple<const char*, bool>> {};

TEST_P(SecondImport, AByteIdenticalPhotoThereIsStillCommittedBesideTheOneACutShortCommitMoved)
{
    const auto [importName, restart] = GetParam();
    const fs::path trip = m_home / "photos" / "Trip";
    const fs::path copy = m_home / "backup" / importName;
    writePhotos(trip, cardNames(), 1, kTrip);
    fs::create_directories(copy);
    for (const auto& name : cardNames())
        fs::copy_file(trip / name, copy / name);
    const fs::path trashFiles = fs::path(homeTrash().toStdString()) / "files";
    const std::vector<std::string> staged = {"IMG_0001.JPG"};
    bool killed = false;
    ASSERT_NO_FATAL_FAILURE(runKilledCommit(environmentWords(), trip, QStringLiteral("1"), QStringLiteral("trash"),
                                            staged, killed));
    ASSERT_TRUE(killed) << "the commit ran to its end";
    ASSERT_EQ(namesIn(trashFiles), std::set<std::string>{"IMG_0001.JPG"});

    std::optional<FolderWorld> world(std::in_place, worldFolders(), true);
    sources::DedupAssetList copies;
    const auto start = [&] {
        world->rejectToTrash();
        auto photos = world->photosOf(world->addRoot(QString::fromStdString(trip.string())));
        copies = world->photosOf(world->addRoot(QString::fromStdString(copy.string())));
        photos.insert(photos.end(), copies.begin(), copies.end());
        world->hydrate(photos);
    };
    start();
    EXPECT_EQ(world->removedFolderPhotos(), 1) << "the photo in the Trash was not settled";
    if (restart) {
        world.reset();
        world.emplace(worldFolders(), true);
        start();
    }

    const auto twin = std::find_if(copies.begin(), copies.end(), [](const sources::DedupAssetRef& photo) {
        return dynamic_cast<const sources::FolderDedupAsset&>(*photo).fileName() == QStringLiteral("IMG_0001.JPG");
    });
    ASSERT_NE(twin, copies.end());
    EXPECT_NE(world->decisions().rating((*twin)->uri()), decisions::Rating::Reject)
        << "the decision of the photo in the Trash was left on the twin";
    world->decisions().reject(*twin);
    const auto result = world->commit();
    ASSERT_TRUE(result) << world->session().commits().commitError().value_or(QString()).toStdString();
    const std::vector<std::string>& committed = result->assetURIs;
    EXPECT_NE(std::find(committed.begin(), committed.end(), (*twin)->uri()), committed.end())
        << "the twin's reject was dropped";
    EXPECT_FALSE(fs::exists(copy / "IMG_0001.JPG"));
    EXPECT_EQ(namesIn(trashFiles).size(), 2u) << ::testing::PrintToString(namesIn(trashFiles));
    EXPECT_TRUE(world->decisions().pendingRejectedAssets().empty());
    EXPECT_EQ(world->removedFolderPhotos(), 2);
    EXPECT_EQ(namesIn(trip), (std::set<std::string>{"IMG_0002.JPG", "IMG_0003.JPG", "IMG_0004.JPG"}));
}

INSTANTIATE_TEST_SUITE_P(FolderNamed, SecondImport, ::testing::Combine(::testing::Values("Trip", "Trip again"), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == std::string("Trip") ? "Alike" : "Other")
                                    + (std::get<1>(info.param) ? "RejectedAfterARestart" : "RejectedAtOnce");
                         });

INSTANTIATE_TEST_SUITE_P(KilledAfterNMoves, InterruptedCommit,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<1>(info.param) ? "Trash" : "Folder") + "After"
                                    + std::to_string(std::get<0>(info.param));
                         });

} // namespace
} // namespace pq::session::test
