/*
 * Turns a reveal request into an asynchronous D-Bus call whose watcher later emits revealFinished.
 * The fallback, openFolder, goes through openUrl and so through the same opener as ordinary
 * addresses. Without a connected bus it runs inside revealFile itself, so the signal can arrive
 * before that call returns. An empty path ends in a warning and no signal.
 */
#include "platform/desktop/systemdesktopservices.h"

#include <atomic>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace pq::platform {

namespace {

const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

QString nextConnectionName()
{
    // Qt keeps connections by name for the whole process, so two objects sharing a name would
    // share one connection, and destroying either would cut off the other.
    static std::atomic<int> counter{0};
    return QStringLiteral("pelloquintar-desktop-%1").arg(++counter);
}

} // namespace

SystemDesktopServices::SystemDesktopServices(QObject* parent)
    : SystemDesktopServices(Options{}, parent)
{
}

SystemDesktopServices::SystemDesktopServices(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    if (!m_options.opener)
        m_options.opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    if (!m_options.busAddress.isEmpty()) {
        m_connectionName = nextConnectionName();
        // A failure is not reported here; revealFile finds the connection down and opens the
        // folder.
        QDBusConnection::connectToBus(m_options.busAddress, m_connectionName);
    }
}

SystemDesktopServices::~SystemDesktopServices()
{
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

void SystemDesktopServices::revealFile(const QString& path)
{
    if (path.isEmpty()) {
        qWarning("SystemDesktopServices: no file to reveal");
        return;
    }
    // Listeners of revealFinished get this absolute form, which can differ from the path passed
    // in.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QDBusConnection bus = m_connectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(m_connectionName);
    if (!bus.isConnected()) {
        openFolder(absolute);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kFileManagerService, kFileManagerPath, kFileManagerService,
                                                      QStringLiteral("ShowItems"));
    // The interface takes URIs, so special characters must be escaped: "photo #1.jpg" travels as
    // "photo%20%231.jpg".
    call << QStringList{QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)} << QString();
    // As a child of this object, a watcher still waiting is deleted with it, and the lambda never
    // runs on a destroyed object.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, m_options.replyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, absolute](QDBusPendingCallWatcher* finished) {
        // Deferred because the watcher is still emitting the signal being handled.
        finished->deleteLater();
        const QDBusPendingReply<> reply = *finished;
        if (reply.isError()) {
            qInfo("SystemDesktopServices: the file manager did not show the file (%s); opening its folder",
                  qPrintable(reply.error().name()));
            openFolder(absolute);
            return;
        }
        Q_EMIT revealFinished(absolute, true, true);
    });
}

bool SystemDesktopServices::openUrl(const QUrl& url)
{
    if (!url.isValid()) {
        qWarning("SystemDesktopServices: cannot open an invalid address");
        return false;
    }
    const bool opened = m_options.opener(url);
    if (!opened)
        qWarning("SystemDesktopServices: nothing opened %s", qPrintable(url.toDisplayString()));
    return opened;
}

void SystemDesktopServices::openFolder(const QString& path)
{
    // absolutePath() drops the last component: "/p/a.jpg" opens "/p".
    const bool opened = openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    Q_EMIT revealFinished(path, false, opened);
}

} // namespace pq::platform
