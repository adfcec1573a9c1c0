// The editor a library photo is opened in: the configured command when its
// program is installed, else the desktop's default application for the
// photo's type (here from desktop entries in a temporary XDG folder), else
// none, so that editing is not offered.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "platform/core/defaultsstore.h"
#include "platform/desktop/defaultapplication.h"
#include "sources/photos/editorlauncher.h"

namespace pq::sources {
namespace {

class EditorLauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("bin"))));
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("share/applications"))));
        m_photo = m_dir.filePath(QStringLiteral("IMG_1.JPG"));
        write(m_photo, QByteArray("\xFF\xD8\xFF\xE0", 4));
    }

    void write(const QString& path, const QByteArray& text, bool executable = false)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        if (executable)
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    std::optional<QStringList> commandFor()
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), m_dir.filePath(QStringLiteral("etc")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("local")));
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), m_dir.filePath(QStringLiteral("share")));
        environment.insert(QStringLiteral("PATH"), m_dir.filePath(QStringLiteral("bin")));
        ProcessEditorLauncher launcher(*m_defaults, std::make_unique<platform::DefaultApplication>(environment));
        return launcher.commandForFile(m_photo);
    }

    QTemporaryDir m_dir;
    QString m_photo;
    std::unique_ptr<platform::DefaultsStore> m_defaults = platform::DefaultsStore::inMemory();
};

TEST_F(EditorLauncherTest, NoEditorInstalledMeansNone)
{
    EXPECT_EQ(commandFor(), std::nullopt);
    // A configured program that is not there does not count either.
    m_defaults->setString(ProcessEditorLauncher::commandKey, QStringLiteral("not-installed-editor --edit"));
    EXPECT_EQ(commandFor(), std::nullopt);
}

TEST_F(EditorLauncherTest, TheDesktopsApplicationForTheTypeElseTheConfiguredCommand)
{
    const QString painter = m_dir.filePath(QStringLiteral("bin/painter"));
    write(painter, "#!/bin/sh\n", true);
    write(m_dir.filePath(QStringLiteral("share/applications/painter.desktop")),
          "[Desktop Entry]\nType=Application\nName=Painter\nExec=painter --open %U\nMimeType=image/jpeg;\n");
    EXPECT_EQ(commandFor(), (QStringList{QStringLiteral("painter"), QStringLiteral("--open"),
                                         QUrl::fromLocalFile(m_photo).toString()}));

    // The user's own command comes first.
    m_defaults->setString(ProcessEditorLauncher::commandKey, painter + QStringLiteral(" --edit"));
    EXPECT_EQ(commandFor(), (QStringList{painter, QStringLiteral("--edit"), m_photo}));
}

} // namespace
} // namespace pq::sources
