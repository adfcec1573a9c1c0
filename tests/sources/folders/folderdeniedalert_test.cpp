#include "sources/folders/folderdeniedalert.h"

#include <gtest/gtest.h>

#include "sources/folders/folderbookmarkstoreerror.h"

namespace pq::sources {
namespace {

const QString kHomeMessage = QStringLiteral(u"Pelloquintar can’t add your home folder. Choose a folder of photos — for "
                                            u"example Pictures, or a trip folder — not your whole home directory.");
const QString kSystemMessage =
    QStringLiteral(u"Pelloquintar can’t add that system folder. Choose a folder of photos — for example Pictures, a "
                   u"trip folder, or an SD card — not Home or a Unix/system directory.");
const QString kTooLargeMessage = QStringLiteral(
    u"That folder is too large to Pelloquint (more than 100,000 files). Choose a smaller folder of photos.");

TEST(FolderRootPolicyErrorTest, MessagesAndThrownText)
{
    EXPECT_EQ(message(FolderRootPolicyError::homeDirectory), kHomeMessage);
    EXPECT_EQ(message(FolderRootPolicyError::systemFolder), kSystemMessage);
    EXPECT_EQ(message(FolderRootPolicyError::tooLarge), kTooLargeMessage);
    const FolderRootPolicyException error(FolderRootPolicyError::systemFolder);
    EXPECT_EQ(QString::fromUtf8(error.what()), kSystemMessage);
    EXPECT_EQ(error.error(), FolderRootPolicyError::systemFolder);
}

TEST(FolderDeniedAlertTest, PolicyRefusalsHaveTheirTitles)
{
    struct Case {
        FolderRootPolicyError error;
        QString title;
        QString message;
    };
    for (const auto& c : {Case{FolderRootPolicyError::homeDirectory, QStringLiteral("Home Folder Not Added"), kHomeMessage},
                          Case{FolderRootPolicyError::systemFolder, QStringLiteral("Folder Not Added"), kSystemMessage},
                          Case{FolderRootPolicyError::tooLarge, QStringLiteral("Folder Too Large"), kTooLargeMessage}}) {
        const auto alert = FolderDeniedAlert::make(QStringLiteral("ann"), FolderRootPolicyException(c.error));
        EXPECT_EQ(alert.title, c.title);
        EXPECT_EQ(alert.message, QStringLiteral(u"“ann” wasn’t added.\n\n") + c.message);
        EXPECT_EQ(alert, FolderDeniedAlert::make(QStringLiteral("ann"), c.error));
    }
}

TEST(FolderDeniedAlertTest, AnEmptyNameReadsThatFolder)
{
    const auto alert = FolderDeniedAlert::make(QString(), FolderRootPolicyError::tooLarge);
    EXPECT_EQ(alert.title, QStringLiteral("Folder Too Large"));
    EXPECT_EQ(alert.message, QStringLiteral(u"“That folder” wasn’t added.\n\n") + kTooLargeMessage);
}

TEST(FolderDeniedAlertTest, OtherErrorsGiveTheirOwnDescription)
{
    const FolderBookmarkStoreException notADirectory(FolderBookmarkStoreError::notADirectory);
    const auto alert = FolderDeniedAlert::make(QStringLiteral("notes.txt"), notADirectory);
    EXPECT_EQ(alert.title, QStringLiteral("Folder Not Added"));
    EXPECT_EQ(alert.message, QStringLiteral(u"“notes.txt” wasn’t added.\n\n")
                                 + QStringLiteral(u"The operation couldn’t be completed. "
                                                  u"(Pelloquintar.FolderBookmarkStoreError error 0.)"));
    const auto plain = FolderDeniedAlert::make(QStringLiteral("x"), std::runtime_error("Disk gone"));
    EXPECT_EQ(plain.message, QStringLiteral(u"“x” wasn’t added.\n\nDisk gone"));
}

TEST(FolderDeniedAlertTest, CombinedAlerts)
{
    const auto home = FolderDeniedAlert::make(QStringLiteral("ann"), FolderRootPolicyError::homeDirectory);
    const auto large = FolderDeniedAlert::make(QStringLiteral("Archive"), FolderRootPolicyError::tooLarge);
    EXPECT_FALSE(FolderDeniedAlert::combined({}));
    EXPECT_EQ(FolderDeniedAlert::combined({home}), home);
    const auto both = FolderDeniedAlert::combined({home, large});
    ASSERT_TRUE(both);
    EXPECT_EQ(both->title, QStringLiteral("Folders Not Added"));
    EXPECT_EQ(both->message, home.message + QStringLiteral("\n\n") + large.message);
}

} // namespace
} // namespace pq::sources
