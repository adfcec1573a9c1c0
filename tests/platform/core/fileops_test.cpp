/*
 * Checks the system's implementation of the file operations against real files in a temporary
 * folder. The operations follow the convention of system calls: 0, a count or a descriptor on
 * success, -1 with errno set on failure. Files are prepared and inspected through QFile or a
 * direct stat, so the operations are not used to confirm themselves.
 */
#include "platform/core/fileops.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pq::platform {
namespace {

QByteArray native(const QTemporaryDir& dir, const char* name)
{
    return QFile::encodeName(dir.filePath(QString::fromLatin1(name)));
}

// The QFile closes on return, which flushes the data before an operation under test opens the
// path. A failed assertion leaves only this helper, not the calling test.
void put(const QByteArray& path, const QByteArray& data)
{
    QFile f(QFile::decodeName(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The marker keeps a file that cannot be opened apart from an empty one.
QByteArray contents(const QByteArray& path)
{
    QFile f(QFile::decodeName(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The seam's rename that never replaces: a taken name is refused and both
// files stay as they were; a free name is taken.
TEST(FileOps, RenameNoReplaceNeverReplaces)
{
    QTemporaryDir dir;
    FileOps& ops = FileOps::system();
    const QByteArray a = native(dir, "a"), b = native(dir, "b"), c = native(dir, "c");
    put(a, "first");
    put(b, "second");

    // Cleared so that the EEXIST below can only come from this call.
    errno = 0;
    EXPECT_EQ(ops.renameNoReplace(a.constData(), b.constData()), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(contents(a), "first");
    EXPECT_EQ(contents(b), "second");

    EXPECT_EQ(ops.renameNoReplace(a.constData(), c.constData()), 0);
    EXPECT_EQ(contents(c), "first");
    EXPECT_FALSE(QFile::exists(QFile::decodeName(a)));

    // A hard link is refused on a taken name as well.
    EXPECT_EQ(ops.link(c.constData(), b.constData()), -1);
    EXPECT_EQ(errno, EEXIST);
    // The name a is free again because the rename above moved its file to c.
    EXPECT_EQ(ops.link(c.constData(), a.constData()), 0);
    EXPECT_EQ(contents(a), "first");
}

TEST(FileOps, ReadsMakesFoldersAndSetsTimes)
{
    QTemporaryDir dir;
    FileOps& ops = FileOps::system();
    const QByteArray folder = native(dir, "sub");
    EXPECT_EQ(ops.mkdir(folder.constData(), 0700), 0);
    EXPECT_EQ(ops.mkdir(folder.constData(), 0700), -1);
    EXPECT_EQ(errno, EEXIST);

    const QByteArray file = folder + "/f";
    put(file, "hello");
    const int fd = ops.open(file.constData(), O_RDWR | O_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    char buffer[16] = {};
    // The buffer holds 16 bytes but the file only 5, so the count returned is the file's length.
    EXPECT_EQ(ops.read(fd, buffer, sizeof buffer), 5);
    EXPECT_EQ(QByteArray(buffer, 5), "hello");
    // The first entry is the access time and the second the modification time; only the second is
    // checked below.
    const struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    EXPECT_EQ(ops.futimens(fd, times), 0);
    EXPECT_EQ(ops.close(fd), 0);
    struct stat info {};
    ASSERT_EQ(::stat(file.constData(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1600000000);
}

} // namespace
} // namespace pq::platform
