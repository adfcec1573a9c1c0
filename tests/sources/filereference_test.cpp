#include "sources/contracts/filereference.h"

#include <unistd.h>

#include <QDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "sources/folders/support/folders.h"

namespace pq::sources {
namespace {

class FileReferenceTest : public ::testing::Test {
protected:
    test::Folders m_folders;
};

TEST_F(FileReferenceTest, AReferenceNamesTheFileByItsIdentity)
{
    const QString photo = m_folders.write(QStringLiteral("Trip/IMG_1.jpg"));
    const auto uri = fileReferenceURI(photo);
    ASSERT_TRUE(uri);
    EXPECT_TRUE(uri->starts_with("fileref:"));
    const auto identity = parseFileReferenceURI(*uri);
    ASSERT_TRUE(identity);
    EXPECT_EQ(fileReferenceURI(*identity), *uri);
    EXPECT_EQ(identity->inode, fileFacts(photo)->identity.inode);

    // A rename keeps the reference.
    ASSERT_TRUE(QFile::rename(photo, m_folders.path(QStringLiteral("Trip/Colosseum.jpg"))));
    EXPECT_EQ(fileReferenceURI(m_folders.path(QStringLiteral("Trip/Colosseum.jpg"))), uri);
    EXPECT_FALSE(fileReferenceURI(photo));
}

TEST_F(FileReferenceTest, ParsingRefusesOtherTexts)
{
    for (const char* text : {"", "fileref:", "fileref:1", "fileref:1:", "fileref:x:2", "fileref:1:2:3:4",
                             "file:///tmp/a.jpg", "fileref:-1:2", "fileref:1:2:z"})
        EXPECT_FALSE(parseFileReferenceURI(text)) << text;
    EXPECT_EQ(parseFileReferenceURI("fileref:7:9"), (FileIdentity{7, 9, std::nullopt}));
    EXPECT_EQ(parseFileReferenceURI("fileref:7:9:-5"), (FileIdentity{7, 9, -5}));
}

TEST_F(FileReferenceTest, AFileInPlaceIsFoundAtItsPath)
{
    const QString photo = m_folders.write(QStringLiteral("a.jpg"));
    EXPECT_EQ(resolveReadableFileURL(*fileReferenceURI(photo), photo), photo);
    EXPECT_EQ(resolveReadableFileURL(*fileReferenceURI(photo), m_folders.root() + QStringLiteral("/./x/../a.jpg")),
              photo);
}

TEST_F(FileReferenceTest, ARenamedFileIsFoundInItsFolder)
{
    const QString photo = m_folders.write(QStringLiteral("Trip/IMG_1.jpg"));
    m_folders.write(QStringLiteral("Trip/other.jpg"));
    const std::string uri = *fileReferenceURI(photo);
    const QString renamed = m_folders.path(QStringLiteral("Trip/Colosseum.jpg"));
    ASSERT_TRUE(QFile::rename(photo, renamed));
    EXPECT_EQ(resolveReadableFileURL(uri, photo), renamed);
}

TEST_F(FileReferenceTest, AnotherFileAtTheStoredPathServesWhenTheReferenceIsLost)
{
    // As on another machine: the reference leads nowhere, the path holds a
    // copy of the photo.
    const QString photo = m_folders.write(QStringLiteral("a.jpg"));
    EXPECT_EQ(resolveReadableFileURL("fileref:1:1", photo), photo);
    EXPECT_EQ(resolveReadableFileURL("garbage", photo), photo);
}

TEST_F(FileReferenceTest, PlainFileUrlsAreTakenAsTheyAre)
{
    const QString photo = m_folders.write(QStringLiteral("with space.jpg"));
    const std::string url = QUrl::fromLocalFile(photo).toString(QUrl::FullyEncoded).toStdString();
    EXPECT_EQ(resolveReadableFileURL(url, QString()), photo);
    EXPECT_EQ(resolveReadableFileURL(url, m_folders.path(QStringLiteral("gone.jpg"))), photo);
}

TEST_F(FileReferenceTest, NothingToFind)
{
    const QString photo = m_folders.write(QStringLiteral("Trip/a.jpg"));
    const std::string uri = *fileReferenceURI(photo);
    // Moved to another folder: neither the reference nor the path leads
    // there any more.
    m_folders.mkdir(QStringLiteral("Elsewhere"));
    ASSERT_TRUE(QFile::rename(photo, m_folders.path(QStringLiteral("Elsewhere/a.jpg"))));
    EXPECT_FALSE(resolveReadableFileURL(uri, photo));
    EXPECT_FALSE(resolveReadableFileURL(uri, QString()));
    EXPECT_FALSE(resolveReadableFileURL("", QString()));
}

TEST_F(FileReferenceTest, AnUnreadableFileIsStillAnswered)
{
    // Permission bits do not stop root (CI runs as root); the test runs for
    // any other user.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const QString photo = m_folders.write(QStringLiteral("locked.jpg"));
    ASSERT_TRUE(QFile::setPermissions(photo, QFileDevice::WriteOwner));
    EXPECT_EQ(resolveReadableFileURL(*fileReferenceURI(photo), photo), photo);
}

TEST_F(FileReferenceTest, ANewFileInTheSamePlaceHasAnotherReference)
{
    const QString photo = m_folders.write(QStringLiteral("a.jpg"));
    const auto first = fileFacts(photo);
    // Birth times come from the file system (tmpfs and older ext keep none);
    // without them there is nothing for this rule to tell apart.
    if (!first->identity.birthNanoseconds)
        GTEST_SKIP() << "this file system keeps no birth times";
    const std::string uri = *fileReferenceURI(photo);
    ASSERT_TRUE(QFile::remove(photo));
    // Whether or not the file system hands out the freed inode again.
    ::usleep(2000);
    m_folders.write(QStringLiteral("a.jpg"));
    EXPECT_NE(*fileReferenceURI(photo), uri);
}

} // namespace
} // namespace pq::sources
