/*
 * Drives FolderRejectDestination over real files in temporary folders and checks what each commit
 * leaves on disk and reports back. A typical test writes photos with asset(), builds a destination
 * over the fixture's stores, picks a kind with save() or chooseFolder(), and runs the commit to
 * its end. Failures arrive as a thrown error that also carries the photos already dealt with, so
 * tests check both the error and the disk. Photos must be written before their references are
 * taken, and a kind is saved before committing. The naming rules are tested apart from the
 * fixture, through static functions.
 */
#include "destinations/folders/folderrejectdestination.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include "platform/core/defaultsstore.h"
#include "sources/contracts/filereference.h"
#include "sources/contracts/photosdedupasset.h"
#include "support/taskrun.h"

namespace pq::destinations {
namespace {

using sources::FolderDedupAsset;

class FolderRejectDestinationTest : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    // Creates missing parent folders and replaces the content of a file already there, since
    // WriteOnly alone truncates. The file closes on return, so callers see the full content on
    // disk.
    QString writeFile(const QString& relative, const QByteArray& content = "jpeg")
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return file;
    }

    // A photo under root folder "Trip" at the given path below it.
    std::shared_ptr<FolderDedupAsset> asset(const QString& relative, const QString& rootId = QStringLiteral("ROOT1"))
    {
        // The "Trip/" prefix goes into the file path but not into relativePath. The root folder's
        // name therefore has to come from taking the relative path off the source path:
        // ".../Trip/DCIM/x.jpg" less "DCIM/x.jpg" leaves "Trip".
        const QString file = writeFile(QStringLiteral("Trip/") + relative);
        FolderDedupAsset::Fields fields;
        fields.rootId = rootId;
        fields.sourceFilePath = file;
        // Taken after the write, because the result is dereferenced unchecked and the file has to
        // exist by then. The reference stands for this very file, so a test that later puts
        // another file at the path is noticed.
        fields.fileReferenceURI = *sources::fileReferenceURI(file);
        fields.relativePath = relative;
        fields.fileName = QFileInfo(file).fileName();
        return FolderDedupAsset::make(fields);
    }

    // Over the test's own Trash.
    FolderRejectDestination destination()
    {
        // Each call builds a new object over the same defaults and reject store. The home trash is
        // redirected before anyone can commit, so trash tests do not touch the user's own.
        FolderRejectDestination d(SourceRejectDestinationStore(m_sourceId, *m_defaults), m_rejects, nullptr);
        d.setHomeTrash(m_trash);
        return d;
    }

    // Runs the coroutine to completion, so the disk can be checked as soon as this returns. A
    // FolderCommitError passes through to the caller, which commitError() relies on.
    PhotosCommitResult commit(FolderRejectDestination& d, sources::DedupAssetList assets)
    {
        return test::run(d.commit(std::move(assets)));
    }

    // For commits that must fail. If nothing is thrown, the failure is recorded and an empty error
    // returned, so the calling test continues but cannot pass, even when it expects Kind::empty.
    // Other exception types are not caught here.
    FolderCommitError commitError(FolderRejectDestination& d, sources::DedupAssetList assets)
    {
        try {
            commit(d, std::move(assets));
        } catch (const FolderCommitError& error) {
            return error;
        }
        ADD_FAILURE() << "commit did not fail";
        return FolderCommitError::empty();
    }

    // Creates the folder, selects relocation, then sets the target. An empty name stands for the
    // temporary folder itself. The title is "Rejects" whatever the path, so texts built from it do
    // not show the real folder name.
    void chooseFolder(FolderRejectDestination& d, const QString& relative)
    {
        QDir().mkpath(path(relative));
        d.save(RejectDestinationKind::relocate, std::nullopt, std::nullopt);
        d.setRelocateFolder(path(relative), QStringLiteral("Rejects"));
    }

    // Declaration order matters: m_trash is computed from m_dir and m_rejects from m_app, and
    // members are initialised from top to bottom. The store gets a folder of its own, apart from
    // the photos and their destinations.
    QTemporaryDir m_dir;
    QTemporaryDir m_app;
    const QString m_trash = m_dir.filePath(QStringLiteral("data/Trash"));
    QString m_sourceId = QStringLiteral("local.folders");
    std::unique_ptr<platform::DefaultsStore> m_defaults = platform::DefaultsStore::inMemory();
    RejectFolderDestinationStore m_rejects{m_app.path()};
};

TEST_F(FolderRejectDestinationTest, TrashCommitLeavesFileAndInfoInTheTrash)
{
    auto d = destination();
    d.save(RejectDestinationKind::recoverableDelete, std::nullopt, std::nullopt);
    const auto photo = asset(QStringLiteral("DCIM/100CANON/IMG_0001.JPG"));

    const auto result = commit(d, {photo});

    EXPECT_EQ(result.assetURIs, std::vector<std::string>{photo->fileReferenceURI()});
    EXPECT_EQ(result.disposition, PhotosCommitDisposition::trashed());
    EXPECT_FALSE(QFile::exists(photo->sourceFilePath()));
    // The Trash is flat: DCIM/100CANON is dropped from the name, and the original location
    // survives in the info file that shares the trashed file's name.
    EXPECT_TRUE(QFile::exists(m_trash + QStringLiteral("/files/IMG_0001.JPG")));
    QFile info(m_trash + QStringLiteral("/info/IMG_0001.JPG.trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    // The slash is excluded from percent-encoding, so separators stay readable while a space, for
    // example, would be written as %20.
    EXPECT_TRUE(info.readAll().contains("Path=" + QFile::encodeName(photo->sourceFilePath()).toPercentEncoding("/")));
}

TEST_F(FolderRejectDestinationTest, RelocationKeepsRootAndCameraFoldersAndNumbersTakenNames)
{
    auto d = destination();
    chooseFolder(d, QStringLiteral("Rejects"));
    // Takes the first photo's destination name beforehand, with other content, so that an
    // overwrite would show.
    writeFile(QStringLiteral("Rejects/Trip/DCIM/100CANON/IMG_1234.JPG"), "older");
    const auto photo = asset(QStringLiteral("DCIM/100CANON/IMG_1234.JPG"));
    const auto loose = asset(QStringLiteral("loose.jpg"));

    const auto result = commit(d, {photo, loose});

    EXPECT_EQ(result.count(), 2);
    EXPECT_EQ(result.disposition.kind(), PhotosCommitDisposition::Kind::relocated);
    EXPECT_EQ(result.disposition.title(), QStringLiteral("Rejects"));
    // The number goes before the extension and starts at 2: with "IMG_1234.JPG" taken, the photo
    // becomes "IMG_1234 2.JPG". The second photo's name is free and stays as it is.
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Rejects/Trip/DCIM/100CANON/IMG_1234 2.JPG"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Rejects/Trip/loose.jpg"))));
    QFile older(path(QStringLiteral("Rejects/Trip/DCIM/100CANON/IMG_1234.JPG")));
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), "older");
    EXPECT_FALSE(QFile::exists(photo->sourceFilePath()));
}

// The reject folder on another file system (tmpfs under /dev/shm): the move
// becomes a copy that keeps bytes and times, never replaces a file there, and
// removes the original only once the copy is whole.
TEST_F(FolderRejectDestinationTest, MoveAcrossFileSystemsCopiesThenRemoves)
{
    // The copy path only runs across two file systems; machines whose /dev/shm
    // is not a separate tmpfs cannot show it, so the test has nothing to check.
    struct stat here {}, there {};
    // Equal device numbers mean one file system, where a plain rename would do and the copy would
    // not be exercised. A missing /dev/shm skips the test as well.
    if (::stat("/dev/shm", &there) != 0 || ::stat(QFile::encodeName(m_dir.path()).constData(), &here) != 0
        || here.st_dev == there.st_dev)
        GTEST_SKIP() << "needs /dev/shm on a file system other than the temporary folder's";
    QTemporaryDir other(QStringLiteral("/dev/shm/pq-rejects-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    QDir().mkpath(other.filePath(QStringLiteral("Trip")));
    {
        // The inner scope closes the file, so its bytes are written out before the commit looks at
        // the folder.
        QFile taken(other.filePath(QStringLiteral("Trip/IMG_1.JPG")));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("already there");
    }
    auto d = destination();
    d.save(RejectDestinationKind::relocate, std::nullopt, std::nullopt);
    d.setRelocateFolder(other.path(), QStringLiteral("Elsewhere"));
    // Large enough that a copy cut short or missing a block shows in the byte comparison below.
    const QByteArray content(200000, 'x');
    const auto photo = asset(QStringLiteral("IMG_1.JPG"));
    {
        QFile f(photo->sourceFilePath());
        // Truncating rewrites the same file and keeps its inode, so the reference taken in asset()
        // still fits. Removing and recreating it could make the commit treat it as another file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    // A fixed time in the past cannot be confused with the moment the copy is made.
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(1600000000);
    {
        QFile f(photo->sourceFilePath());
        // Set after the content, as a later write would refresh the time. Qt needs the file open
        // to set it, and ReadWrite opens without truncating.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    const auto result = commit(d, {photo});

    EXPECT_EQ(result.assetURIs, std::vector<std::string>{photo->fileReferenceURI()});
    EXPECT_FALSE(QFile::exists(photo->sourceFilePath()));
    QFile moved(other.filePath(QStringLiteral("Trip/IMG_1 2.JPG")));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), content);
    // Compared in whole seconds, so a file system's finer time resolution does not matter.
    EXPECT_EQ(QFileInfo(moved.fileName()).lastModified().toSecsSinceEpoch(), modified.toSecsSinceEpoch());
    QFile taken(other.filePath(QStringLiteral("Trip/IMG_1.JPG")));
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), "already there");
}

// Two folders holding byte-identical photos, committed one after the other
// into one reject folder on another file system: the second photo finds a
// file of its name and content there that is not its own copy. That is a
// clash: the photo gets a copy of its own under a new name before its
// original goes, so each original has its copy.
TEST_F(FolderRejectDestinationTest, ASameContentFileThatIsNotOurCopyIsAClash)
{
    struct stat here {}, there {};
    if (::stat("/dev/shm", &there) != 0 || ::stat(QFile::encodeName(m_dir.path()).constData(), &here) != 0
        || here.st_dev == there.st_dev)
        GTEST_SKIP() << "needs /dev/shm on a file system other than the temporary folder's";
    QTemporaryDir other(QStringLiteral("/dev/shm/pq-rejects-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    auto d = destination();
    d.save(RejectDestinationKind::relocate, std::nullopt, std::nullopt);
    d.setRelocateFolder(other.path(), QStringLiteral("Elsewhere"));
    const QByteArray content(50000, 'y');
    std::vector<QString> originals;
    // The root ids differ but asset() writes both photos to the same path under "Trip". The second
    // round thus creates the file anew after the first commit took it away, and both aim at
    // Trip/DCIM/IMG_7.JPG in the reject folder.
    for (const QString& root : {QStringLiteral("ROOT1"), QStringLiteral("ROOT2")}) {
        const auto photo = asset(QStringLiteral("DCIM/IMG_7.JPG"), root);
        {
            QFile f(photo->sourceFilePath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
        }
        originals.push_back(photo->sourceFilePath());
        const auto result = commit(d, {photo});
        EXPECT_EQ(result.count(), 1);
        EXPECT_FALSE(QFile::exists(photo->sourceFilePath()));
    }
    // Both went, and both are there.
    QStringList copies;
    // Recurses because the copies land below Trip/DCIM. Without QDir::Hidden in the filter, dot
    // files are not counted.
    QDirIterator it(other.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        copies << it.next();
    // One file here would mean the second original was removed on the strength of the first one's
    // copy.
    ASSERT_EQ(copies.size(), 2) << copies.join(u' ').toStdString();
    for (const QString& copy : copies) {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), content);
    }
}

TEST_F(FolderRejectDestinationTest, SecondFileFailingReportsTheFirstAsMoved)
{
    auto d = destination();
    chooseFolder(d, QStringLiteral("Rejects"));
    const auto first = asset(QStringLiteral("a.jpg"));
    const auto second = asset(QStringLiteral("b.jpg"));
    // Removed only after asset() took its reference, so the photo looks valid until the commit
    // reaches for its file.
    QFile::remove(second->sourceFilePath());

    const auto error = commitError(d, {first, second});

    EXPECT_EQ(error.kind(), FolderCommitError::Kind::missingFile);
    EXPECT_EQ(error.description(), QStringLiteral("Could not find %1 to move.").arg(second->sourceFilePath()));
    // The error lists what was already moved, and the first photo stays at its destination rather
    // than being put back.
    EXPECT_EQ(error.committed().assetURIs, std::vector<std::string>{first->fileReferenceURI()});
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Rejects/Trip/a.jpg"))));
}

TEST_F(FolderRejectDestinationTest, ReplacedFileIsNotMoved)
{
    auto d = destination();
    chooseFolder(d, QStringLiteral("Rejects"));
    const auto photo = asset(QStringLiteral("a.jpg"));
    // Another file now sits at the path; a fresh file gets a new inode.
    writeFile(QStringLiteral("Trip/other.jpg"), "other");
    // The replacement was written while the original still existed, so the two must have different
    // inodes. Had the original been removed first, the new file could have been given the freed
    // inode and passed for it.
    QFile::remove(photo->sourceFilePath());
    QFile::rename(path(QStringLiteral("Trip/other.jpg")), photo->sourceFilePath());

    const auto error = commitError(d, {photo});

    // Reported as missing although a file exists at the path: what counts is the file the photo
    // refers to, not its name.
    EXPECT_EQ(error.kind(), FolderCommitError::Kind::missingFile);
    EXPECT_TRUE(error.committed().assetURIs.empty());
    EXPECT_TRUE(QFile::exists(photo->sourceFilePath()));
}

TEST_F(FolderRejectDestinationTest, RejectFolderHoldingTheRootIsRefusedBeforeAnyMove)
{
    auto d = destination();
    const auto photo = asset(QStringLiteral("a.jpg"));
    // The empty name makes the temporary folder the reject folder. "Trip" lies directly in it, so
    // the photo's destination, Trip/a.jpg, would be its own current path.
    chooseFolder(d, QString());

    const auto error = commitError(d, {photo});

    EXPECT_EQ(error.kind(), FolderCommitError::Kind::destinationContainsRoot);
    EXPECT_TRUE(error.committed().assetURIs.empty());
    EXPECT_TRUE(QFile::exists(photo->sourceFilePath()));
}

// The reject folder chosen through a link: where it really is decides. A
// link to the folder above the root would "move" each file onto its own path.
TEST_F(FolderRejectDestinationTest, RejectFolderReachedThroughALinkIsJudgedWhereItIs)
{
    auto d = destination();
    const auto photo = asset(QStringLiteral("a.jpg"));
    // "Above" leads back to the folder that holds "Trip", so Above/Trip/a.jpg and the photo are
    // one file.
    ASSERT_TRUE(QFile::link(m_dir.path(), path(QStringLiteral("Above"))));
    chooseFolder(d, QStringLiteral("Above"));

    const auto error = commitError(d, {photo});

    EXPECT_EQ(error.kind(), FolderCommitError::Kind::destinationContainsRoot);
    EXPECT_TRUE(QFile::exists(photo->sourceFilePath()));
    // Judged by the link's own path, the photo would look like a clash with itself and be renamed
    // to "a 2.jpg".
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Trip/a 2.jpg"))));

    // A link to a reject folder inside the root: its files stay where they are.
    QDir().mkpath(path(QStringLiteral("Trip/Rejects")));
    // The opposite case: the link lies outside the root but its target inside. The photo at
    // Trip/Rejects/Trip/b.jpg is already in the real reject folder, so it is counted and left
    // alone.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("Trip/Rejects")), path(QStringLiteral("RejectsLink"))));
    chooseFolder(d, QStringLiteral("RejectsLink"));
    const auto inside = asset(QStringLiteral("Rejects/Trip/b.jpg"));

    const auto result = commit(d, {inside});

    EXPECT_EQ(result.assetURIs, std::vector<std::string>{inside->fileReferenceURI()});
    EXPECT_TRUE(QFile::exists(inside->sourceFilePath()));
}

TEST_F(FolderRejectDestinationTest, CommitErrorsBeforeAnyFile)
{
    auto d = destination();
    d.save(RejectDestinationKind::relocate, std::nullopt, std::nullopt);
    // No folder is chosen yet, but the empty list is what gets reported, so that check comes
    // first. With a photo in the list, the missing folder is reported instead.
    EXPECT_EQ(commitError(d, {}).kind(), FolderCommitError::Kind::empty);
    EXPECT_EQ(commitError(d, {asset(QStringLiteral("a.jpg"))}).kind(), FolderCommitError::Kind::destinationMissing);


    chooseFolder(d, QStringLiteral("Rejects"));
    // Swaps the chosen folder for a plain file of the same name. The saved choice still points at
    // that path, so the commit has to look at what is there now.
    QDir(path(QStringLiteral("Rejects"))).removeRecursively();
    writeFile(QStringLiteral("Rejects"));
    const auto photo = asset(QStringLiteral("b.jpg"));
    EXPECT_EQ(commitError(d, {photo}).kind(), FolderCommitError::Kind::destinationNotDirectory);
    EXPECT_TRUE(QFile::exists(photo->sourceFilePath()));
}

TEST_F(FolderRejectDestinationTest, FileAlreadyInTheRejectFolderIsCountedNotMoved)
{
    auto d = destination();
    chooseFolder(d, QStringLiteral("Trip/Rejects"));
    // Ends up at Trip/Rejects/Trip/a.jpg, which is where relocation would put a photo a.jpg of
    // this root. It is reported as done, though nothing on disk changes.
    const auto inside = asset(QStringLiteral("Rejects/Trip/a.jpg"));

    const auto result = commit(d, {inside});

    EXPECT_EQ(result.assetURIs, std::vector<std::string>{inside->fileReferenceURI()});
    EXPECT_TRUE(QFile::exists(inside->sourceFilePath()));
}

TEST(FolderRejectDestinationNames, SanitisedComponents)
{
    // Outer spaces are trimmed, slashes and colons become dashes, and null characters are dropped.
    // A name left empty, or one that is "." or "..", turns into "folder", so no component can be
    // blank or climb upwards.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("  Trip  "), QStringLiteral("Trip")},
        {QStringLiteral("a/b:c"), QStringLiteral("a-b-c")},
        {QStringLiteral("   "), QStringLiteral("folder")},
        {QStringLiteral("."), QStringLiteral("folder")},
        {QStringLiteral(".."), QStringLiteral("folder")},
        {QStringLiteral("x") + QChar(u'\0') + QStringLiteral("y"), QStringLiteral("xy")},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(FolderRejectDestination::sanitizedPathComponent(in), out) << in.toStdString();
}

TEST(FolderRejectDestinationNames, RelativePathCannotEscape)
{
    FolderDedupAsset::Fields fields;
    fields.sourceFilePath = QStringLiteral("/r/Trip/x.jpg");
    fields.relativePath = QStringLiteral("../../etc//x.jpg");
    fields.fileName = QStringLiteral("x.jpg");
    const FolderDedupAsset a(fields);
    // The root name ".." and both leading ".." pieces each become "folder", the empty piece
    // between the double slashes vanishes, and "etc" is kept. The result stays below the reject
    // folder.
    EXPECT_EQ(FolderRejectDestination::relativeDestinationPath(a, QStringLiteral("..")),
              QStringLiteral("folder/folder/folder/etc/x.jpg"));
    // More pieces than folders above the file: no root name is left.
    EXPECT_EQ(FolderRejectDestination::rootFolderName(a), QStringLiteral("folder"));
    // The ordinary case: dropping DCIM/x.jpg from the end of /r/Trip/DCIM/x.jpg leaves /r/Trip,
    // whose last part is the root's name.
    fields.sourceFilePath = QStringLiteral("/r/Trip/DCIM/x.jpg");
    fields.relativePath = QStringLiteral("DCIM/x.jpg");
    EXPECT_EQ(FolderRejectDestination::rootFolderName(FolderDedupAsset(fields)), QStringLiteral("Trip"));
}

TEST(FolderRejectDestinationNames, UniqueNamesCountUpWithoutLimit)
{
    QTemporaryDir dir;
    // With the plain name, 2 and 3 taken, the next free number is 4. "RAW" has no extension, so
    // its number goes at the end, and a free name comes back unchanged.
    for (const char* name : {"IMG.JPG", "IMG 2.JPG", "IMG 3.JPG", "RAW"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(FolderRejectDestination::uniqueDestinationURL(dir.filePath(QStringLiteral("IMG.JPG"))),
              dir.filePath(QStringLiteral("IMG 4.JPG")));
    EXPECT_EQ(FolderRejectDestination::uniqueDestinationURL(dir.filePath(QStringLiteral("RAW"))),
              dir.filePath(QStringLiteral("RAW 2")));
    EXPECT_EQ(FolderRejectDestination::uniqueDestinationURL(dir.filePath(QStringLiteral("new.jpg"))),
              dir.filePath(QStringLiteral("new.jpg")));
}

// Percent signs are plain characters of a name ("100%", "a%2Fb" from a
// download), never placeholders: the numbered name stays in its folder.
TEST(FolderRejectDestinationNames, UniqueNamesKeepPercentSigns)
{
    QTemporaryDir dir;
    // The folder's name holds a placeholder too, so filling in a number by QString::arg over the
    // whole path would alter the folder instead of the file name.
    const QString folder = dir.filePath(QStringLiteral("Rejects %1"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"a%2Fb.jpg", "x%1", "%3.%4"}) {
        QFile f(folder + u'/' + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The number goes before the last dot, whatever surrounds it: "%3.%4" has the stem "%3" and
    // the extension "%4", giving "%3 2.%4".
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("a%2Fb.jpg"), QStringLiteral("a%2Fb 2.jpg")},
        {QStringLiteral("x%1"), QStringLiteral("x%1 2")},
        {QStringLiteral("%3.%4"), QStringLiteral("%3 2.%4")},
    };
    for (const auto& [taken, free] : cases)
        EXPECT_EQ(FolderRejectDestination::uniqueDestinationURL(folder + u'/' + taken).toStdString(),
                  (folder + u'/' + free).toStdString());
}

TEST_F(FolderRejectDestinationTest, TextsFollowKindAndTarget)
{
    auto d = destination();
    EXPECT_EQ(d.statusSummary(), QStringLiteral("Choose where rejected photos go"));
    d.save(RejectDestinationKind::recoverableDelete, std::nullopt, std::nullopt);
    EXPECT_EQ(d.statusSummary(), QStringLiteral("Trash — recoverable in the file manager"));
    EXPECT_EQ(d.confirmTitle(1), QStringLiteral("Move 1 photo to Trash?"));
    EXPECT_EQ(d.successTitle(3), QStringLiteral("Removed 3 photos"));
    // Relocation without a chosen folder is a valid state for the texts: they announce a new
    // folder under a default name until chooseFolder() sets a target.
    d.save(RejectDestinationKind::relocate, std::nullopt, std::nullopt);
    EXPECT_EQ(d.statusSummary(), QStringLiteral("New folder “Pelloquint-Duplicates”"));
    EXPECT_EQ(d.confirmDetail(), QStringLiteral("Creates the folder if needed. Photos are not deleted."));
    chooseFolder(d, QStringLiteral("Rejects"));
    EXPECT_EQ(d.confirmTitle(2), QStringLiteral("Add 2 photos to Folder “Rejects”?"));
    EXPECT_EQ(d.successTitle(1), QStringLiteral("Moved 1 photo"));
    // The quoted name is the title passed to setRelocateFolder(), not something read from the
    // disk.
    EXPECT_EQ(d.successDetail(std::nullopt), QStringLiteral("They’re in the folder “Rejects”."));
}

TEST_F(FolderRejectDestinationTest, VisibleAssetsHideTheRejectFolderOutsideIt)
{
    auto d = destination();
    chooseFolder(d, QStringLiteral("Trip/Rejects"));
    const auto inside = asset(QStringLiteral("Rejects/a.jpg"));
    const auto outside = asset(QStringLiteral("b.jpg"));
    const sources::DedupAssetList all{inside, outside};

    EXPECT_EQ(d.visibleAssets(all, sources::PhotoLibraryScope::allPhotos()), sources::DedupAssetList{outside});
    // Hiding depends on the current kind: once the Trash is selected, photos in the formerly
    // chosen reject folder are listed again, in their original order.
    d.save(RejectDestinationKind::recoverableDelete, std::nullopt, std::nullopt);
    EXPECT_EQ(d.visibleAssets(all, sources::PhotoLibraryScope::allPhotos()), all);
}

} // namespace
} // namespace pq::destinations
