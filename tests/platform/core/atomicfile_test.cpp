/*
 * Tests replacing a file so that a reader finds either the old or the new content, whole. The
 * writer fills a temporary file beside the target, syncs and closes it, renames it over the target
 * and then syncs the folder. FaultyOps stands in for the system calls and breaks one of these
 * steps, by an error or by a simulated death of the process. The later tests cover reading, which
 * tells missing from unreadable files, and the JSON layer, which adds damaged ones.
 */
#include "platform/core/atomicfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/core/jsonfile.h"
#include "support/stepfault.h"

namespace pq::platform {
namespace {

// The marker makes a missing file fail a comparison, where an empty result would pass for an empty
// file.
QByteArray contents(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return f.readAll();
}

// A failed ASSERT leaves only this function, not the test that called it. Buffered data reaches
// the file when f is destroyed.
void put(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// In the order the writer takes them. A death up to and including rename leaves the old target; at
// syncFolder the new one is already in place.
enum class Step { open, write, fsync, close, rename, syncFolder };

const char* name(Step s)
{
    switch (s) {
    case Step::open: return "open";
    case Step::write: return "write";
    case Step::fsync: return "fsync";
    case Step::close: return "close";
    case Step::rename: return "rename";
    case Step::syncFolder: return "syncFolder";
    }
    return "?";
}

using test::ProcessDied;

// The real file system, except at one step, which either fails with EIO or
// "kills the process". A write fails after half the data reached the file.
class FaultyOps : public FileOps, public test::StepFault<Step> {
public:
    using StepFault::StepFault;

    int open(const char* path, int flags, mode_t mode) override
    {
        // The writer also opens the folder in order to sync it. The O_DIRECTORY flag tells that
        // open from the temporary file's, so the two can fail separately.
        const bool folder = (flags & O_DIRECTORY) != 0;
        if (at(folder ? Step::syncFolder : Step::open))
            return -1;
        return FileOps::open(path, flags, mode);
    }
    ssize_t write(int fd, const void* data, std::size_t size) override
    {
        // The lambda is given the number of bytes really to be written, so a failing write can
        // leave part of the data behind.
        return faultyWrite(Step::write, size, [&](std::size_t n) { return FileOps::write(fd, data, n); });
    }
    int fsync(int fd) override { return at(Step::fsync) ? -1 : FileOps::fsync(fd); }
    int close(int fd) override
    {
        // The descriptor is really closed before the fault is raised, so it does not leak in
        // either mode. Only the first close is hit, which is the temporary file's; later ones pass
        // through.
        if (m_step == Step::close && !m_closed) {
            m_closed = true;
            FileOps::close(fd);
            return trip();
        }
        return FileOps::close(fd);
    }
    // The fault comes before the real call, so the target is still the old file at this step.
    int rename(const char* from, const char* to) override { return at(Step::rename) ? -1 : FileOps::rename(from, to); }

private:
    bool m_closed = false;
};

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
};

TEST_F(AtomicFileTest, WritesANewFileAndReplacesAnOldOne)
{
    const QString target = path("dedup-cache.json");
    writeFileAtomically(target, "first");
    EXPECT_EQ(contents(target), "first");
    writeFileAtomically(target, "second, longer than the first");
    EXPECT_EQ(contents(target), "second, longer than the first");
    writeFileAtomically(target, "");
    EXPECT_EQ(contents(target), "");
    EXPECT_FALSE(QFileInfo::exists(temporaryPathFor(target)));
    EXPECT_EQ(temporaryPathFor(target), target + QStringLiteral(".tmp"));
}

TEST_F(AtomicFileTest, AFailedStepLeavesTheOldFileWholeAndNoTemporaryFile)
{
    // Letters and sizes differ, so neither a mix of the two nor a partly written file can compare
    // equal to the old data.
    const QByteArray oldData(100000, 'o');
    const QByteArray newData(150000, 'n');
    // syncFolder is not in the list: by then the rename has put the new file in place, and the old
    // content cannot be expected back.
    for (Step step : {Step::open, Step::write, Step::fsync, Step::close, Step::rename}) {
        const QString target = path("review-decisions.json");
        put(target, oldData);
        FaultyOps ops(step, FaultyOps::Mode::fail);
        try {
            writeFileAtomically(target, newData, ops);
            ADD_FAILURE() << "no error at " << name(step);
        } catch (const FileWriteError& e) {
            // Removing the temporary file takes further system calls, which must not replace the
            // error code of the step that failed.
            EXPECT_EQ(e.errorCode(), EIO) << name(step);
            EXPECT_EQ(e.path(), target);
        }
        EXPECT_EQ(contents(target), oldData) << name(step);
        EXPECT_FALSE(QFileInfo::exists(temporaryPathFor(target))) << name(step);
    }
}

TEST_F(AtomicFileTest, DyingAtAnyStepLeavesTheOldOrTheNewFileWhole)
{
    const QByteArray oldData = QByteArray("{\"schemaVersion\":1,\"old\":true}");
    const QByteArray newData = QByteArray("{\"schemaVersion\":1,\"new\":true,\"more\":\"") + QByteArray(5000, 'x') + "\"}";
    struct Case {
        Step step;
        bool newFileInPlace;
    };
    for (const Case c : {Case{Step::open, false}, Case{Step::write, false}, Case{Step::fsync, false},
                         Case{Step::close, false}, Case{Step::rename, false}, Case{Step::syncFolder, true}}) {
        const QString target = path("cleanup-stats.json");
        // Needed in each round, because the round before left "after restart" in the target.
        put(target, oldData);
        FaultyOps ops(c.step, FaultyOps::Mode::die);
        EXPECT_THROW(writeFileAtomically(target, newData, ops), ProcessDied) << name(c.step);

        // What the next launch reads.
        const FileReadResult read = readFile(target);
        ASSERT_TRUE(read.isOk()) << name(c.step);
        EXPECT_EQ(read.data, c.newFileInPlace ? newData : oldData) << name(c.step);

        // A leftover temporary file does not stop the next write.
        writeFileAtomically(target, "after restart");
        EXPECT_EQ(contents(target), "after restart") << name(c.step);
        EXPECT_FALSE(QFileInfo::exists(temporaryPathFor(target))) << name(c.step);
    }
}

TEST_F(AtomicFileTest, ShortWritesAndInterruptionsStillWriteEverything)
{
    class Trickle : public FileOps {
    public:
        ssize_t write(int fd, const void* data, std::size_t size) override
        {
            // Every third call is interrupted and the others take at most 7 bytes. The 800 bytes
            // below need 115 successful writes, the last of 2 bytes, and so at least 172 calls. A
            // writer that ignored the returned count or gave up on EINTR would leave a short file.
            if (++calls % 3 == 0) {
                errno = EINTR;
                return -1;
            }
            return FileOps::write(fd, data, std::min<std::size_t>(size, 7));
        }
        int calls = 0;
    } ops;
    const QByteArray data = QByteArray("0123456789abcdef").repeated(50);
    writeFileAtomically(path("folder-bookmarks.json"), data, ops);
    EXPECT_EQ(contents(path("folder-bookmarks.json")), data);
}

TEST_F(AtomicFileTest, ALinkPlantedAsTheTemporaryFileIsNotFollowed)
{
    const QString target = path("folder-bookmarks.json");
    const QString elsewhere = path("elsewhere.txt");
    put(target, "old");
    put(elsewhere, "keep me");
    // The link sits at the temporary path and points to elsewhere.txt. Opening it like an ordinary
    // file would overwrite that file, and renaming it would turn the target into a link; both are
    // checked below.
    ASSERT_TRUE(QFile::link(elsewhere, temporaryPathFor(target)));
    writeFileAtomically(target, "new");
    EXPECT_EQ(contents(target), "new");
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(contents(elsewhere), "keep me");
}

TEST_F(AtomicFileTest, AMissingFolderIsAnErrorAndCreatesNothing)
{
    const QString target = path("missing/folder/file.json");
    EXPECT_THROW(writeFileAtomically(target, "x"), FileWriteError);
    EXPECT_FALSE(QFileInfo::exists(path("missing")));
}

TEST_F(AtomicFileTest, ReaderTellsMissingFromUnreadable)
{
    EXPECT_TRUE(readFile(path("none.json")).isMissing());
    // A missing parent folder counts as a missing file, not as an unreadable one.
    EXPECT_TRUE(readFile(path("none/deeper.json")).isMissing());

    put(path("ok.json"), "data");
    const FileReadResult ok = readFile(path("ok.json"));
    EXPECT_TRUE(ok.isOk());
    EXPECT_EQ(ok.data, "data");

    // What could not be read is not damage: nothing says what it holds.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.json")).constData(), 0600), 0);
    // An ordinary blocking open of a pipe without a writer would wait forever, so the reader must
    // get past it without waiting.
    EXPECT_TRUE(readFile(path("pipe.json")).isUnreadable());

    QDir().mkpath(path("folder.json"));
    const FileReadResult folder = readFile(path("folder.json"));
    EXPECT_TRUE(folder.isUnreadable());
    EXPECT_EQ(folder.error, "is a folder");

    // Root may read a file whatever its permission bits say, so the check would fail there.
    if (::geteuid() != 0) {
        put(path("locked.json"), "secret");
        QFile::setPermissions(path("locked.json"), QFileDevice::WriteOwner);
        const FileReadResult locked = readFile(path("locked.json"));
        EXPECT_TRUE(locked.isUnreadable());
        EXPECT_EQ(locked.error, QString::fromLocal8Bit(std::strerror(EACCES)));
    }
}

TEST_F(AtomicFileTest, AHugeFileIsNotLoaded)
{
    // Sparse: a terabyte that takes no room on the disk. A file system
    // without sparse files would have to write it, so the test stops there.
    put(path("huge.json"), "{}");
    if (::truncate(QFile::encodeName(path("huge.json")).constData(), 1LL << 40) != 0)
        GTEST_SKIP() << "no sparse files here";
    const FileReadResult huge = readFile(path("huge.json"));
    EXPECT_TRUE(huge.isUnreadable());
    EXPECT_EQ(huge.error, "is too large");
    EXPECT_TRUE(huge.data.isEmpty());

    put(path("limit.json"), "");
    // Extends the empty file to exactly the limit. That size still loads, so the limit is
    // inclusive.
    ASSERT_EQ(::truncate(QFile::encodeName(path("limit.json")).constData(), kMaximumReadSize), 0);
    const FileReadResult limit = readFile(path("limit.json"));
    EXPECT_TRUE(limit.isOk());
    EXPECT_EQ(limit.data.size(), kMaximumReadSize);
}

TEST_F(AtomicFileTest, ADamagedFileCanBeSetAside)
{
    put(path("review-decisions.json"), "{ truncated");
    // The file is moved, not copied: its old name then reads as missing, and another call finds
    // nothing to move and returns an empty path.
    const QString aside = setAsideDamagedFile(path("review-decisions.json"));
    EXPECT_EQ(aside, path("review-decisions.json.damaged"));
    EXPECT_EQ(contents(aside), "{ truncated");
    EXPECT_TRUE(readFile(path("review-decisions.json")).isMissing());
    EXPECT_TRUE(setAsideDamagedFile(path("review-decisions.json")).isEmpty());

    // A second damaged file never replaces the first one set aside.
    put(path("review-decisions.json"), "{ second");
    EXPECT_EQ(setAsideDamagedFile(path("review-decisions.json")), path("review-decisions.json.damaged-2"));
    EXPECT_EQ(contents(path("review-decisions.json.damaged")), "{ truncated");
    EXPECT_EQ(contents(path("review-decisions.json.damaged-2")), "{ second");
}

TEST_F(AtomicFileTest, JsonFilesAreSortedAndDamageIsReported)
{
    const QString target = path("reject-folder-destinations.json");
    EXPECT_TRUE(readJsonFile(target).isMissing());

    // The keys are given unsorted and come out sorted. This layout ends with a line break, the
    // compact one below does not.
    writeJsonFileAtomically(target, nlohmann::json::array({{{"title", "B"}, {"id", "x"}, {"createdAt", "2026-12-12T10:20:30Z"}}}));
    EXPECT_EQ(contents(target),
              "[\n  {\n    \"createdAt\": \"2026-12-12T10:20:30Z\",\n    \"id\": \"x\",\n    \"title\": \"B\"\n  }\n]\n");
    const JsonFileReadResult read = readJsonFile(target);
    ASSERT_TRUE(read.isOk());
    EXPECT_EQ(read.value[0]["title"], "B");

    // nlohmann reads a list made up of pairs that start with a string as an object, so this is not
    // an array of arrays.
    writeJsonFileAtomically(target, {{"b", 1}, {"a", 2}}, JsonLayout::compact);
    EXPECT_EQ(contents(target), "{\"a\":2,\"b\":1}");

    // No content, only white space, a text cut short, and bytes that are not UTF-8. An existing
    // but empty file is thus damaged, not missing.
    for (const QByteArray& damaged : {QByteArray(""), QByteArray("  \n"), QByteArray("{\"a\": [1, 2"), QByteArray("\xff\xfe")}) {
        put(target, damaged);
        const JsonFileReadResult r = readJsonFile(target);
        EXPECT_TRUE(r.isDamaged()) << damaged.toStdString();
        EXPECT_FALSE(r.error.isEmpty());
    }
}

TEST_F(AtomicFileTest, TextThatIsNotUtf8IsRefusedBeforeTheFileIsTouched)
{
    const QString target = path("place-names.json");
    put(target, "{}");
    // nlohmann throws on invalid UTF-8 when it turns a value into text. The caller must see that
    // as a FileWriteError, with the target still as it was.
    EXPECT_THROW(writeJsonFileAtomically(target, {{"name", std::string("bad \xff byte")}}), FileWriteError);
    EXPECT_EQ(contents(target), "{}");
}

} // namespace
} // namespace pq::platform
