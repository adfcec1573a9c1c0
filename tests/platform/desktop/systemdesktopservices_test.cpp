// Revealing a file and opening addresses on a private D-Bus session bus of
// the test's own: a stand-in file manager that shows the file, fails or
// never answers, and no file manager at all.
#include "platform/desktop/systemdesktopservices.h"

#include <mutex>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace pq::platform {
namespace {

// A dbus-daemon with no service files, so nothing is started on demand.
class PrivateBus {
public:
    // Starts the daemon and reads its address. Every failure on the way returns early with
    // m_address empty, which the tests take as the sign to skip.
    PrivateBus()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty() || !m_dir.isValid())
            return;
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        // The daemon is told only the folder for its socket and chooses the name itself, so the
        // address is not known until it prints it. The policy lets any client own a name and call
        // any other, which the fake file manager needs.
        config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                    "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                         .arg(m_dir.path())
                         .toUtf8());
        config.close();
        // Without forking, the daemon stays the direct child of m_daemon, so the destructor can
        // end it and its output arrives here.
        m_daemon.start(program, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                                 QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
        if (!m_daemon.waitForStarted(5000))
            return;
        // Output may come in pieces, so this waits for a full line. The wait fails after five
        // quiet seconds or when the daemon exits, which ends the loop.
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }

    ~PrivateBus()
    {
        // Ends the daemon while m_dir still exists, since its socket and configuration lie there.
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(5000);
        }
    }

    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

// org.freedesktop.FileManager1 as a file manager offers it: ShowItems(as
// uris, s startupId). It may show the items, refuse or never answer.
class FakeFileManager final : public QDBusVirtualObject {
public:
    // What the caller gets: an empty reply, an error, or nothing until its own timeout runs out.
    enum class Behaviour { show, fail, silent };

    FakeFileManager(const QString& address, Behaviour behaviour)
        : m_connection(QDBusConnection::connectToBus(address, QStringLiteral("fake-file-manager")))
        , m_behaviour(behaviour)
    {
        // The object comes before the name, so that whoever sees the name on the bus can already
        // reach the object.
        m_connection.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), this);
        m_connection.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }

    ~FakeFileManager() override
    {
        // Unregisters first, so no new call is sent to an object that is going away. The
        // connection's name must be released too: connectToBus returns an existing connection of
        // that name, and a later fake would get the old one instead of its own.
        m_connection.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
    }

    QString introspect(const QString&) const override { return {}; }

    // Called on the bus's own thread.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Returning false makes Qt answer other messages with an error.
        if (message.interface() != u"org.freedesktop.FileManager1" || message.member() != u"ShowItems")
            return false;
        {
            // Guards the list against calls(), which the test's thread uses. The call is recorded
            // before the reply goes out, so a test that has seen the result also finds the call.
            std::lock_guard lock(m_mutex);
            m_calls.append(message.arguments());
        }
        switch (m_behaviour) {
        case Behaviour::show:
            connection.send(message.createReply());
            break;
        case Behaviour::fail:
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("no")));
            break;
        case Behaviour::silent:
            break;
        }
        // True in the silent case as well: false would make Qt send an error, and the caller would
        // not run into its timeout.
        return true;
    }

    // Returns a copy taken under the lock, so the test can read it while the bus thread goes on.
    QList<QVariantList> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    QDBusConnection m_connection;
    Behaviour m_behaviour;
    mutable std::mutex m_mutex;
    QList<QVariantList> m_calls;
};

// Gives each test a real photo in a folder of its own and services whose opener only records.
// m_opened thus shows whether the fallback ran, and with which address.
class SystemDesktopServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_photos.isValid());
        ASSERT_TRUE(QDir(m_photos.path()).mkpath(QStringLiteral("Beach days")));
        // The space and the accented letters are there to test the encoding of the URI.
        m_photo = m_photos.filePath(QStringLiteral("Beach days/Été 01.jpg"));
        QFile file(m_photo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Services asking on `address` and recording what they open.
    std::unique_ptr<SystemDesktopServices> services(const QString& address, bool opens = true)
    {
        SystemDesktopServices::Options options;
        options.busAddress = address;
        // Short, so that the silent file manager costs 300 ms, yet far below the five seconds the
        // tests wait for the signal.
        options.replyTimeoutMs = 300;
        // Stands in for the desktop's own opener, so no browser or folder window appears. It holds
        // a pointer to the fixture, which outlives the services a test keeps in its body.
        options.opener = [this, opens](const QUrl& url) {
            m_opened.append(url);
            return opens;
        };
        return std::make_unique<SystemDesktopServices>(options);
    }

    // What the fallback is expected to open: the folder that holds the photo, not the photo
    // itself.
    QUrl folderUrl() const { return QUrl::fromLocalFile(m_photos.filePath(QStringLiteral("Beach days"))); }

    QTemporaryDir m_photos;
    QString m_photo;
    QList<QUrl> m_opened;
};

// The good case: one call with the right arguments, and no fallback. The signal carries the path,
// whether the file manager showed it, and whether the folder was opened instead.
TEST_F(SystemDesktopServicesTest, TheFileManagerShowsTheFile)
{
    PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon cannot be started here";
    FakeFileManager fileManager(bus.address(), FakeFileManager::Behaviour::show);
    auto desktop = services(bus.address());
    // The spy must exist before revealFile, as it records only what is emitted after it was made.
    QSignalSpy finished(desktop.get(), &SystemDesktopServices::revealFinished);

    desktop->revealFile(m_photo);

    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(finished.at(0).at(0).toString(), m_photo);
    EXPECT_TRUE(finished.at(0).at(1).toBool());
    ASSERT_EQ(fileManager.calls().size(), 1);
    const QVariantList arguments = fileManager.calls().at(0);
    ASSERT_EQ(arguments.size(), 2);
    const QStringList uris = arguments.at(0).toStringList();
    ASSERT_EQ(uris.size(), 1);
    // A percent-encoded file URI of the absolute path.
    EXPECT_TRUE(uris.at(0).startsWith(QLatin1String("file:///")));
    // The space becomes %20, É the two UTF-8 bytes C3 89 and é the bytes C3 A9.
    EXPECT_TRUE(uris.at(0).contains(QLatin1String("Beach%20days/%C3%89t%C3%A9%2001.jpg")));
    EXPECT_EQ(QUrl(uris.at(0)).toLocalFile(), m_photo);
    EXPECT_EQ(arguments.at(1).toString(), QString());
    EXPECT_TRUE(m_opened.isEmpty());
}

// The bus works but nobody owns the file manager's name, so the call fails and the folder is
// opened.
TEST_F(SystemDesktopServicesTest, FallsBackToTheFolderWhenNoFileManagerIsOnTheBus)
{
    PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon cannot be started here";
    auto desktop = services(bus.address());
    QSignalSpy finished(desktop.get(), &SystemDesktopServices::revealFinished);

    desktop->revealFile(m_photo);

    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(finished.at(0).at(1).toBool());
    EXPECT_TRUE(finished.at(0).at(2).toBool());
    EXPECT_EQ(m_opened, QList<QUrl>{folderUrl()});
}

TEST_F(SystemDesktopServicesTest, FallsBackToTheFolderWhenTheFileManagerFailsOrIsSilent)
{
    PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon cannot be started here";
    for (const auto behaviour : {FakeFileManager::Behaviour::fail, FakeFileManager::Behaviour::silent}) {
        // Both rounds share the fixture, so the folder opened in the first must not count in the
        // second.
        m_opened.clear();
        FakeFileManager fileManager(bus.address(), behaviour);
        auto desktop = services(bus.address());
        QSignalSpy finished(desktop.get(), &SystemDesktopServices::revealFinished);

        desktop->revealFile(m_photo);

        ASSERT_TRUE(finished.wait(5000));
        // The file manager was really asked, and only once: a failure or a timeout leads to the
        // folder, not to another try.
        EXPECT_EQ(fileManager.calls().size(), 1);
        EXPECT_FALSE(finished.at(0).at(1).toBool());
        EXPECT_EQ(m_opened, QList<QUrl>{folderUrl()});
    }
}

TEST_F(SystemDesktopServicesTest, FallsBackToTheFolderWithoutABus)
{
    QTemporaryDir nowhere;
    // No socket exists at this address, so connecting fails; the opener is set to refuse as well.
    auto desktop = services(QStringLiteral("unix:path=") + nowhere.filePath(QStringLiteral("no-bus")), false);
    QSignalSpy finished(desktop.get(), &SystemDesktopServices::revealFinished);

    desktop->revealFile(m_photo);

    // Checked without waiting: with no bus to wait for, the signal is emitted before revealFile
    // returns. A wait() here would look for a second signal.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(1).toBool());
    // The folder could not be opened either, and the caller is told.
    EXPECT_FALSE(finished.at(0).at(2).toBool());
    EXPECT_EQ(m_opened, QList<QUrl>{folderUrl()});
}

TEST_F(SystemDesktopServicesTest, ARelativePathIsRevealedAsAnAbsoluteOne)
{
    QTemporaryDir nowhere;
    auto desktop = services(QStringLiteral("unix:path=") + nowhere.filePath(QStringLiteral("no-bus")));
    const QString previous = QDir::currentPath();
    // The current folder belongs to the whole process. It is put back before the check, so a
    // failure cannot leave it changed for later tests; the result does not suffer, because without
    // a bus the folder is opened during the call.
    QDir::setCurrent(m_photos.path());
    desktop->revealFile(QStringLiteral("Beach days/Été 01.jpg"));
    QDir::setCurrent(previous);
    EXPECT_EQ(m_opened, QList<QUrl>{folderUrl()});
}

// With no file there is neither a signal nor an opened folder, so a caller must not wait for
// revealFinished after passing an empty path.
TEST_F(SystemDesktopServicesTest, AnEmptyPathRevealsNothing)
{
    auto desktop = services(QString());
    QSignalSpy finished(desktop.get(), &SystemDesktopServices::revealFinished);
    desktop->revealFile(QString());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(m_opened.isEmpty());
}

TEST_F(SystemDesktopServicesTest, OpensValidAddressesAndSaysWhetherItWorked)
{
    auto desktop = services(QString());
    EXPECT_TRUE(desktop->openUrl(QUrl(QStringLiteral("https://example.org"))));
    // The space in the host and the port that is not a number make this URL invalid. It must be
    // turned down before the opener sees it, which the single entry in m_opened shows.
    EXPECT_FALSE(desktop->openUrl(QUrl(QStringLiteral("http://exa mple.org:port"))));
    EXPECT_EQ(m_opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org"))});

    // A valid address whose opener fails: the opener's answer is passed on. This comes after the
    // check of m_opened because it adds an entry.
    auto refusing = services(QString(), false);
    EXPECT_FALSE(refusing->openUrl(QUrl(QStringLiteral("https://example.org"))));
}

} // namespace
} // namespace pq::platform
