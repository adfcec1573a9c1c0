// Fault tables of the folder commit: the N-th file operation of a commit
// fails, or the process "dies" there (that call and every later one fail, so
// nothing after it reaches the disk), for a reject folder on the photos' own
// file system, on another one (a tmpfs under /dev/shm), and for the Trash.
// After the broken commit and again after a rerun of what is left: every
// photo exists exactly once, whole, at its place or at its destination; no
// partial file carries a photo's name; nothing that was there is
// overwritten; the rerun commits exactly the photos still at their places;
// and no temporary file or orphan info file of ours is left.
#include "destinations/folders/folderrejectdestination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <ctime>

#include <map>
#include <set>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "destinations/folders/filesteps.h"
#include "destinations/folders/freedesktoptrash.h"
#include "platform/core/defaultsstore.h"
#include "sources/contracts/filereference.h"
#include "support/faultyfileops.h"
#include "support/taskrun.h"

namespace pq::destinations {
namespace {

using sources::FolderDedupAsset;
using test::FaultyFileOps;

enum class Place {
    sameFileSystem,
    // Renames that cannot refuse a taken name: hard links stand in.
    sameFileSystemWithoutNoReplace,
    otherFileSystem,
    homeTrash,
    otherFileSystemTrash,
};

const char* placeName(Place place)
{
    switch (place) {
    case Place::sameFileSystem: return "sameFileSystem";
    case Place::sameFileSystemWithoutNoReplace: return "sameFileSystemWithoutNoReplace";
    case Place::otherFileSystem: return "otherFileSystem";
    case Place::homeTrash: return "homeTrash";
    case Place::otherFileSystemTrash: return "otherFileSystemTrash";
    }
    return "?";
}

bool isTrash(Place place)
{
    return place == Place::homeTrash || place == Place::otherFileSystemTrash;
}

// /dev/shm as a file system other than the temporary folder's, or nothing.
bool haveOtherFileSystem()
{
    struct stat here {}, there {};
    return ::stat("/dev/shm", &there) == 0 && ::access("/dev/shm", W_OK) == 0
        && ::stat(QFile::encodeName(QDir::tempPath()).constData(), &here) == 0 && here.st_dev != there.st_dev;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

struct SeenFile {
    QString path;
    QByteArray content;
    dev_t device = 0;
    ino_t inode = 0;
    bool temporary = false;
};

std::vector<SeenFile> filesBelow(const QString& root)
{
    std::vector<SeenFile> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        SeenFile seen;
        seen.path = it.next();
        // The reject folder's record of its copies is no photo.
        if (filesteps::isCopyJournalName(QFile::encodeName(it.fileName()).toStdString()))
            continue;
        struct stat info {};
        if (::lstat(QFile::encodeName(seen.path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        seen.content = readAll(seen.path);
        seen.device = info.st_dev;
        seen.inode = info.st_ino;
        seen.temporary = filesteps::isTemporaryName(QFile::encodeName(QFileInfo(seen.path).fileName()).toStdString());
        files.push_back(std::move(seen));
    }
    return files;
}

// One photo folder with three photos, a destination and, for the folder and
// home-trash cases, a file already sitting at one photo's destination name.
class Fixture {
public:
    explicit Fixture(Place place)
        : m_place(place)
        , m_shm(QStringLiteral("/dev/shm/pq-faults-XXXXXX"))
    {
        const bool photosElsewhere = place == Place::otherFileSystemTrash;
        const bool rejectsElsewhere = place == Place::otherFileSystem;
        m_root = (photosElsewhere ? m_shm.path() : m_work.path()) + QStringLiteral("/photos/Trip");
        m_data = m_work.filePath(QStringLiteral("data"));

        static const char* const names[] = {"DCIM/IMG_0001.JPG", "DCIM/IMG_0002.JPG", "IMG_0003.JPG"};
        for (int i = 0; i < 3; ++i) {
            const QString relative = QString::fromLatin1(names[i]);
            // More than one read of the copy loop, and different per photo.
            QByteArray content(70000 + 1000 * i, '\0');
            for (qsizetype b = 0; b < content.size(); ++b)
                content[b] = char((b * 31 + i * 7 + b / 251) & 0xff);
            const QString file = m_root + u'/' + relative;
            put(file, content);
            FolderDedupAsset::Fields fields;
            fields.rootId = QStringLiteral("ROOT1");
            fields.sourceFilePath = file;
            fields.fileReferenceURI = *sources::fileReferenceURI(file);
            fields.relativePath = relative;
            fields.fileName = QFileInfo(file).fileName();
            m_photos.push_back(FolderDedupAsset::make(fields));
            m_contents.push_back(content);
            m_originals.push_back(QFileInfo(file).canonicalFilePath());
        }

        if (isTrash(place)) {
            m_trash = place == Place::homeTrash ? m_data + QStringLiteral("/Trash")
                                                : QStringLiteral("/dev/shm/.Trash-%1").arg(::getuid());
            m_trashExisted = QFileInfo::exists(m_trash);
            if (place == Place::homeTrash) {
                // Another program's entry under the second photo's name.
                m_taken = m_trash + QStringLiteral("/files/IMG_0002.JPG");
                put(m_taken, "someone else's");
                put(m_trash + QStringLiteral("/info/IMG_0002.JPG.trashinfo"),
                    "[Trash Info]\nPath=/elsewhere/IMG_0002.JPG\nDeletionDate=2024-01-01T10:00:00\n");
            }
            m_destinationRoot = m_trash + QStringLiteral("/files");
        } else {
            m_destinationRoot = (rejectsElsewhere ? m_shm.path() : m_work.path()) + QStringLiteral("/Rejects");
            m_taken = m_destinationRoot + QStringLiteral("/Trip/DCIM/IMG_0001.JPG");
            put(m_taken, "already here");
        }
        m_takenContent = m_taken.isEmpty() ? QByteArray() : readAll(m_taken);
    }

    ~Fixture()
    {
        if (m_place == Place::otherFileSystemTrash)
            removeOurTrashEntries();
    }

    const sources::DedupAssetList& photos() const { return m_photos; }

    // The commit through the seam: its result, or the error's list of the
    // photos it dealt with before it stopped.
    std::vector<std::string> commit(platform::FileOps& ops, const sources::DedupAssetList& photos,
                                     bool* failed = nullptr)
    {
        auto defaults = platform::DefaultsStore::inMemory();
        RejectFolderDestinationStore rejects(m_work.filePath(QStringLiteral("app")));
        FolderRejectDestination d(SourceRejectDestinationStore(QStringLiteral("local.folders"), *defaults), rejects,
                                  nullptr);
        if (isTrash(m_place)) {
            d.save(RejectDestinationKind::recoverableDelete, std::nullopt, std::nullopt);
        } else {
            QDir().mkpath(m_destinationRoot);
            d.save(RejectDestinationKind::relocate, std::nullopt, std::nullopt);
            d.setRelocateFolder(m_destinationRoot, QStringLiteral("Rejects"));
        }
        d.setFileOps(ops);
        d.setHomeTrash(m_data + QStringLiteral("/Trash"));
        if (failed)
            *failed = false;
        try {
            return test::run(d.commit(photos)).assetURIs;
        } catch (const FolderCommitError& error) {
            if (failed)
                *failed = true;
            return error.committed().assetURIs;
        }
    }

    sources::DedupAssetList photosInPlace() const
    {
        sources::DedupAssetList left;
        for (const auto& photo : m_photos) {
            const auto file = std::static_pointer_cast<FolderDedupAsset>(photo);
            if (QFileInfo::exists(file->sourceFilePath()))
                left.push_back(photo);
        }
        return left;
    }

    // What must hold at any time: each photo whole exactly once (a file
    // under two names by a hard link counts once), nothing partial under a
    // name, what was there before unchanged, every trashed file with its
    // info file. Only a commit killed between a finished copy to another
    // file system and the removal of the original may leave the photo at its
    // place and whole at its destination, which the rerun mends.
    // `finished`: no photo left in place, no two names for one photo, no
    // temporary or orphan file of ours.
    void expectConsistent(bool strict, bool finished) const
    {
        const std::vector<SeenFile> atPlace = filesBelow(m_root);
        const std::vector<SeenFile> destination = filesBelow(m_destinationRoot);
        for (std::size_t i = 0; i < m_contents.size(); ++i) {
            std::set<std::pair<dev_t, ino_t>> copies;
            int names = 0;
            int placed = 0;
            for (const auto* files : {&atPlace, &destination}) {
                for (const auto& file : *files) {
                    if (!file.temporary && file.content == m_contents[i]) {
                        copies.insert({file.device, file.inode});
                        ++names;
                        placed += files == &atPlace;
                    }
                }
            }
            const bool interruptedCopy = !strict && !finished && m_place == Place::otherFileSystem
                                      && copies.size() == 2 && placed == 1;
            EXPECT_TRUE(copies.size() == 1 || interruptedCopy) << "photo " << i + 1 << " copies " << copies.size();
            if (finished) {
                EXPECT_EQ(names, 1) << "photo " << i + 1;
            }
        }
        for (const auto& file : destination) {
            if (file.temporary) {
                EXPECT_FALSE(strict || finished) << "left behind: " << file.path.toStdString();
                continue;
            }
            const bool known = file.path == m_taken ? file.content == m_takenContent
                                                    : std::find(m_contents.begin(), m_contents.end(), file.content)
                                                          != m_contents.end();
            EXPECT_TRUE(known) << "a partial or strange file: " << file.path.toStdString();
        }
        if (!m_taken.isEmpty()) {
            EXPECT_EQ(readAll(m_taken), m_takenContent);
        }
        if (finished) {
            EXPECT_TRUE(photosInPlace().empty());
        }
        if (isTrash(m_place))
            expectTrashConsistent(strict || finished);
    }

private:
    static void put(const QString& path, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(content);
    }

    QString originalPathIn(const QByteArray& info) const
    {
        for (const QByteArray& line : info.split('\n')) {
            if (!line.startsWith("Path="))
                continue;
            const QString path = QFile::decodeName(QByteArray::fromPercentEncoding(line.mid(5)));
            return path.startsWith(u'/') ? path : QStringLiteral("/dev/shm/") + path;
        }
        return {};
    }

    void expectTrashConsistent(bool noLeftovers) const
    {
        const QString infoFolder = m_trash + QStringLiteral("/info");
        for (const auto& file : filesBelow(m_destinationRoot)) {
            const QString name = QFileInfo(file.path).fileName();
            const QByteArray info = readAll(infoFolder + u'/' + name + QStringLiteral(".trashinfo"));
            ASSERT_TRUE(info.startsWith("[Trash Info]\n")) << "no info for " << name.toStdString();
            const auto photo = std::find(m_contents.begin(), m_contents.end(), file.content);
            if (photo != m_contents.end()) {
                EXPECT_EQ(originalPathIn(info).toStdString(), m_originals[photo - m_contents.begin()].toStdString());
            }
        }
        for (const auto& info : filesBelow(infoFolder)) {
            if (!originalPathIn(info.content).startsWith(QFileInfo(m_root).canonicalFilePath())
                && !info.temporary)
                continue;
            EXPECT_FALSE(noLeftovers && info.temporary) << "left behind: " << info.path.toStdString();
            if (info.temporary)
                continue;
            EXPECT_FALSE(info.content.isEmpty()) << info.path.toStdString();
            const QString name = QFileInfo(info.path).completeBaseName();
            if (noLeftovers) {
                EXPECT_TRUE(QFileInfo::exists(m_destinationRoot + u'/' + name))
                    << "an info file without its file: " << info.path.toStdString();
            }
        }
    }

    // The shared trash of /dev/shm keeps nothing of this test.
    void removeOurTrashEntries()
    {
        const QString prefix = QFileInfo(m_root).canonicalFilePath();
        for (const auto& info : filesBelow(m_trash + QStringLiteral("/info"))) {
            if (!info.temporary && !originalPathIn(info.content).startsWith(prefix))
                continue;
            QFile::remove(m_destinationRoot + u'/' + QFileInfo(info.path).completeBaseName());
            QFile::remove(info.path);
        }
        if (!m_trashExisted) {
            QDir().rmdir(m_trash + QStringLiteral("/files"));
            QDir().rmdir(m_trash + QStringLiteral("/info"));
            QDir().rmdir(m_trash);
        }
    }

    Place m_place;
    QTemporaryDir m_work;
    QTemporaryDir m_shm;
    QString m_root;
    // The home trash's folder below the test's own.
    QString m_data;
    QString m_trash;
    bool m_trashExisted = true;
    QString m_destinationRoot;
    QString m_taken;
    QByteArray m_takenContent;
    sources::DedupAssetList m_photos;
    std::vector<QByteArray> m_contents;
    std::vector<QString> m_originals;
};

std::vector<std::string> urisOf(const sources::DedupAssetList& assets)
{
    std::vector<std::string> uris;
    for (const auto& asset : assets)
        uris.push_back(asset->uri());
    return uris;
}

class CommitFaults : public ::testing::TestWithParam<Place> {
protected:
    void SetUp() override
    {
        const Place place = GetParam();
        // Machines whose /dev/shm is missing or on the temporary folder's file
        // system cannot show a move across file systems.
        if ((place == Place::otherFileSystem || place == Place::otherFileSystemTrash) && !haveOtherFileSystem())
            GTEST_SKIP() << "needs a writable /dev/shm on a file system other than the temporary folder's";
    }

    FaultyFileOps seam(int failAt, FaultyFileOps::Mode mode) const
    {
        FaultyFileOps ops(failAt, mode);
        if (GetParam() == Place::sameFileSystemWithoutNoReplace)
            ops.refuseRenameNoReplace();
        return ops;
    }
};

TEST_P(CommitFaults, EveryStepFailedOrKilledLeavesEachPhotoOnceAndTheRerunFinishes)
{
    int total = 0;
    {
        Fixture fixture(GetParam());
        FaultyFileOps counting = seam(0, FaultyFileOps::Mode::fail);
        EXPECT_EQ(fixture.commit(counting, fixture.photos()), urisOf(fixture.photos()));
        fixture.expectConsistent(true, true);
        total = counting.calls();
    }
    ASSERT_GT(total, 6);

    for (const auto mode : {FaultyFileOps::Mode::fail, FaultyFileOps::Mode::die}) {
        for (int step = 1; step <= total; ++step) {
            const bool die = mode == FaultyFileOps::Mode::die;
            SCOPED_TRACE(std::string(die ? "killed" : "failed") + " at file operation " + std::to_string(step) + " of "
                         + std::to_string(total));
            Fixture fixture(GetParam());
            FaultyFileOps broken = seam(step, mode);
            bool failed = false;
            const std::vector<std::string> reported = fixture.commit(broken, fixture.photos(), &failed);
            fixture.expectConsistent(!die, false);

            // What the broken commit reports as done has left its place; a
            // failed (not killed) step leaves nothing unreported.
            const auto inPlace = fixture.photosInPlace();
            const std::vector<std::string> left = urisOf(inPlace);
            for (const auto& uri : reported)
                EXPECT_EQ(std::count(left.begin(), left.end(), uri), 0) << uri;
            if (!die) {
                EXPECT_EQ(reported.size() + left.size(), fixture.photos().size());
            }
            if (!failed) {
                EXPECT_EQ(reported, urisOf(fixture.photos()));
            }

            if (!inPlace.empty()) {
                FaultyFileOps rerun = seam(0, FaultyFileOps::Mode::fail);
                bool rerunFailed = false;
                EXPECT_EQ(fixture.commit(rerun, inPlace, &rerunFailed), left);
                EXPECT_FALSE(rerunFailed);
            }
            fixture.expectConsistent(true, true);
            if (HasFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Places, CommitFaults,
                         ::testing::Values(Place::sameFileSystem, Place::sameFileSystemWithoutNoReplace,
                                           Place::otherFileSystem, Place::homeTrash, Place::otherFileSystemTrash),
                         [](const auto& info) { return std::string(placeName(info.param)); });

} // namespace
} // namespace pq::destinations

namespace pq::destinations {
namespace {

void putFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
}

void setModified(const QString& path, std::time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class LeftoverTest : public ::testing::Test {
protected:

    std::shared_ptr<FolderDedupAsset> photo(const QString& root, const QString& relative, const QByteArray& content)
    {
        const QString file = root + u'/' + relative;
        putFile(file, content);
        FolderDedupAsset::Fields fields;
        fields.rootId = QStringLiteral("ROOT1");
        fields.sourceFilePath = file;
        fields.fileReferenceURI = *sources::fileReferenceURI(file);
        fields.relativePath = relative;
        fields.fileName = QFileInfo(file).fileName();
        return FolderDedupAsset::make(fields);
    }

    // Over the test's own Trash: names taken by another test's photos would
    // change the names this one's get.
    FolderRejectDestination destination()
    {
        FolderRejectDestination d(SourceRejectDestinationStore(QStringLiteral("local.folders"), *m_defaults), m_rejects,
                                  nullptr);
        d.setHomeTrash(m_trash);
        return d;
    }

    QTemporaryDir m_dir;
    const QString m_trash = m_dir.filePath(QStringLiteral("data/Trash"));
    std::unique_ptr<platform::DefaultsStore> m_defaults = platform::DefaultsStore::inMemory();
    RejectFolderDestinationStore m_rejects{m_dir.filePath(QStringLiteral("app"))};
};

// What an interrupted trashing left is cleared by the next one, but only
// what is ours or plainly dead: another program's entries stay.
TEST_F(LeftoverTest, TrashingClearsWhatInterruptedTrashingsLeft)
{
    const QString& trash = m_trash;
    const QString info = trash + QStringLiteral("/info/");
    const std::time_t hourAgo = std::time(nullptr) - 3600;
    struct Entry {
        const char* name;
        QByteArray content;
        bool withFile;
        bool old;
        bool stays;
    };
    const QByteArray ours = "[Trash Info]\nPath=/gone/x.JPG\nDeletionDate=2024-01-01T10:00:00\nX-Pelloquintar-Trashed=true\n";
    const QByteArray theirs = "[Trash Info]\nPath=/theirs/y.JPG\nDeletionDate=2024-01-01T10:00:00\n";
    const Entry entries[] = {
        {".pelloquintar-1f2e.part", ours.left(20), false, false, false}, // our half-written info file
        {"LeftOurs.JPG.trashinfo", ours, false, false, false},            // ours, the file never moved
        {"LeftEmpty.JPG.trashinfo", {}, false, true, false},              // empty, long dead
        {"BeingWritten.JPG.trashinfo", {}, false, false, true},           // empty, another program's right now
        {"Theirs.JPG.trashinfo", theirs, false, true, true},              // another program's, whole
        {"Whole.JPG.trashinfo", ours, true, true, true},                  // a real entry of ours
        {"WholeButEmpty.JPG.trashinfo", {}, true, true, true},            // with its file: not ours to judge
    };
    for (const auto& entry : entries) {
        const QString path = info + QString::fromLatin1(entry.name);
        putFile(path, entry.content);
        if (entry.old)
            setModified(path, hourAgo);
        if (entry.withFile)
            putFile(trash + QStringLiteral("/files/") + QString::fromLatin1(entry.name).remove(QStringLiteral(".trashinfo")),
                    "x");
    }
    auto d = destination();
    d.save(RejectDestinationKind::recoverableDelete, std::nullopt, std::nullopt);
    const auto p = photo(m_dir.filePath(QStringLiteral("Trip")), QStringLiteral("IMG_7777.JPG"), "photo");

    EXPECT_EQ(test::run(d.commit({p})).assetURIs, std::vector<std::string>{p->fileReferenceURI()});

    for (const auto& entry : entries)
        EXPECT_EQ(QFileInfo::exists(info + QString::fromLatin1(entry.name)), entry.stays) << entry.name;
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/files/IMG_7777.JPG")));
    const QByteArray written = readAll(info + QStringLiteral("IMG_7777.JPG.trashinfo"));
    EXPECT_TRUE(written.startsWith("[Trash Info]\nPath=" + QFile::encodeName(p->sourceFilePath()).toPercentEncoding("/")
                                   + "\nDeletionDate="))
        << written.toStdString();
}

// A commit to another file system that stopped after the copy was whole:
// the rerun removes the original instead of making a second copy, and our
// half-made copy of another photo goes.
TEST_F(LeftoverTest, RerunAcrossFileSystemsFinishesAnInterruptedCopy)
{
    // Needs the reject folder on a file system of its own (see CommitFaults).
    if (!haveOtherFileSystem())
        GTEST_SKIP() << "needs a writable /dev/shm on a file system other than the temporary folder's";
    QTemporaryDir other(QStringLiteral("/dev/shm/pq-rejects-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    const QByteArray content(90000, 'p');
    const auto p = photo(m_dir.filePath(QStringLiteral("Trip")), QStringLiteral("DCIM/IMG_0005.JPG"), content);
    const QString folder = other.filePath(QStringLiteral("Trip/DCIM"));
    // The copy an interrupted commit made of this very photo, marked as such.
    putFile(folder + QStringLiteral("/IMG_0005.JPG"), content);
    struct stat original {};
    const QByteArray source = QFile::encodeName(p->sourceFilePath());
    ASSERT_EQ(::lstat(source.constData(), &original), 0);
    ASSERT_EQ(filesteps::tagAsCopyOf(QFile::encodeName(folder + QStringLiteral("/IMG_0005.JPG")),
                                     filesteps::originalTag(source, original)),
              0);
    putFile(folder + QStringLiteral("/.pelloquintar-77aa.part"), content.left(4096));
    auto d = destination();
    d.save(RejectDestinationKind::relocate, std::nullopt, std::nullopt);
    d.setRelocateFolder(other.path(), QStringLiteral("Elsewhere"));

    EXPECT_EQ(test::run(d.commit({p})).assetURIs, std::vector<std::string>{p->fileReferenceURI()});

    EXPECT_FALSE(QFileInfo::exists(p->sourceFilePath()));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("IMG_0005.JPG")});
    EXPECT_EQ(readAll(folder + QStringLiteral("/IMG_0005.JPG")), content);
}

// Legal names of 255 bytes: "<name>.trashinfo" would be longer than a file
// name may be, so such a photo goes to the Trash under a shortened name of
// its own (numbered when three share their start), and its info file keeps
// the whole original path. Every photo of the commit goes.
TEST_F(LeftoverTest, PhotosWithTheLongestNamesGoToTheTrashAllTheSame)
{
    auto d = destination();
    d.save(RejectDestinationKind::recoverableDelete, std::nullopt, std::nullopt);
    const QString root = m_dir.filePath(QStringLiteral("Long"));
    std::vector<std::shared_ptr<FolderDedupAsset>> photos;
    std::map<std::string, QByteArray> contents;
    sources::DedupAssetList assets;
    const auto add = [&](const QString& name, const QByteArray& content) {
        photos.push_back(photo(root, name, content));
        contents[photos.back()->fileReferenceURI()] = content;
    };
    for (int i = 1; i <= 3; ++i) {
        const QString name = QString(250, u'x') + QString::number(i) + QStringLiteral(".JPG");
        ASSERT_EQ(QFile::encodeName(name).size(), NAME_MAX);
        add(name, QByteArray("long ") + QByteArray::number(i));
    }
    // A name of non-ASCII letters, cut where the bytes allow.
    add(QString(125, QChar(0x00e9)) + QStringLiteral(".JPG"), "accents");
    add(QStringLiteral("IMG_0001.JPG"), "short");
    for (const auto& p : photos)
        assets.push_back(p);

    std::vector<std::string> uris;
    for (const auto& p : photos)
        uris.push_back(p->fileReferenceURI());
    EXPECT_EQ(test::run(d.commit(assets)).assetURIs, uris);

    const QString& trash = m_trash;
    std::set<QString> trashed;
    for (const auto& p : photos) {
        SCOPED_TRACE(p->fileName().left(12).toStdString());
        EXPECT_FALSE(QFileInfo::exists(p->sourceFilePath()));
        const QByteArray path = "Path=" + QFile::encodeName(p->sourceFilePath()).toPercentEncoding("/") + '\n';
        // The info file that names the photo, and the file beside it.
        QString found;
        for (const QString& info : QDir(trash + QStringLiteral("/info")).entryList({QStringLiteral("*.trashinfo")})) {
            if (readAll(trash + QStringLiteral("/info/") + info).contains(path))
                found = info.chopped(int(std::strlen(".trashinfo")));
        }
        ASSERT_FALSE(found.isEmpty()) << "no info file names the photo";
        EXPECT_LE(QFile::encodeName(found + QStringLiteral(".trashinfo")).size(), NAME_MAX);
        EXPECT_TRUE(trashed.insert(found).second) << "one name for each photo";
        EXPECT_EQ(readAll(trash + QStringLiteral("/files/") + found), contents[p->fileReferenceURI()]);
        if (QFile::encodeName(p->fileName()).size() + qsizetype(std::strlen(".trashinfo")) <= NAME_MAX) {
            EXPECT_EQ(found, p->fileName()) << "a name that fits is kept";
        } else {
            EXPECT_TRUE(found.endsWith(QStringLiteral(".JPG"))) << found.toStdString();
        }
    }
}

// A photo that cannot be moved is told, and the others of the commit go.
TEST_F(LeftoverTest, APhotoThatCannotGoDoesNotKeepTheOthers)
{
    auto d = destination();
    d.save(RejectDestinationKind::recoverableDelete, std::nullopt, std::nullopt);
    const QString root = m_dir.filePath(QStringLiteral("Some"));
    const auto first = photo(root, QStringLiteral("IMG_0101.JPG"), "first");
    const auto gone = photo(root, QStringLiteral("IMG_0102.JPG"), "gone");
    const auto third = photo(root, QStringLiteral("IMG_0103.JPG"), "third");
    const auto alsoGone = photo(root, QStringLiteral("IMG_0104.JPG"), "also gone");
    ASSERT_TRUE(QFile::remove(gone->sourceFilePath()));
    ASSERT_TRUE(QFile::remove(alsoGone->sourceFilePath()));

    try {
        test::run(d.commit({first, gone, third, alsoGone}));
        ADD_FAILURE() << "the commit reported no failure";
    } catch (const FolderCommitError& error) {
        EXPECT_EQ(error.kind(), FolderCommitError::Kind::missingFile);
        EXPECT_EQ(error.description(), QStringLiteral("Could not find %1 to move. One more photo could not be moved either.")
                                           .arg(gone->sourceFilePath()));
        EXPECT_EQ(error.committed().assetURIs,
                  (std::vector<std::string>{first->fileReferenceURI(), third->fileReferenceURI()}));
    }
    EXPECT_FALSE(QFileInfo::exists(first->sourceFilePath()));
    EXPECT_FALSE(QFileInfo::exists(third->sourceFilePath()));
    const QString& trash = m_trash;
    EXPECT_EQ(readAll(trash + QStringLiteral("/files/IMG_0103.JPG")), "third");
}


} // namespace
} // namespace pq::destinations
