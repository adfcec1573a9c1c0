/*
 * Turns a folder request into a signal and an awaited answer. chooseFolder() opens a promise,
 * emits requested() with a fresh id and suspends; answer() with that id fulfils the promise and so
 * resumes the caller. At most one request is open at a time, held in m_open. The static helpers
 * keep no state and only resolve paths.
 */
#include "ui/common/folderchooser.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>

#include <qcoro/qcorofuture.h>

#include "ui/common/commonservices.h"

namespace pq::ui {

FolderChooser::FolderChooser(QObject* parent)
    : QObject(parent)
{
}

FolderChooser::~FolderChooser()
{
    // A request still waiting ends as cancelled. A promise destroyed unfinished would leave its
    // future without a result to return.
    if (m_open) {
        m_open->addResult(std::nullopt);
        m_open->finish();
    }
}

FolderChooser* FolderChooser::create(QQmlEngine* qmlEngine, QJSEngine*)
{
    if (auto* services = CommonServices::of(qmlEngine)) {
        // The services own the chooser; without this the QML engine could take ownership of the
        // singleton and delete it.
        QJSEngine::setObjectOwnership(&services->folderChooser(), QJSEngine::CppOwnership);
        return &services->folderChooser();
    }
    qWarning("FolderChooser: no services installed on this QML engine");
    return nullptr;
}

QCoro::Task<std::optional<QString>> FolderChooser::chooseFolder(QString title, QString startFolder, QString acceptLabel)
{
    // With no listener nobody would ever call answer(), and the caller would wait forever.
    if (!isSignalConnected(QMetaMethod::fromSignal(&FolderChooser::requested))) {
        qWarning("FolderChooser: no folder dialog in the window; nothing chosen");
        co_return std::nullopt;
    }
    if (m_open) {
        // The dialog is modal: a second request cannot come from the user.
        qWarning("FolderChooser: a folder dialog is already open");
        co_return std::nullopt;
    }
    m_open = std::make_shared<QPromise<Answer>>();
    m_open->start();
    m_openId = m_nextId++;
    // Taken before the signal goes out: a listener may call answer() straight away, which empties
    // m_open.
    QFuture<Answer> future = m_open->future();
    Q_EMIT requested(m_openId, title, startFolder.isEmpty() ? QString() : QUrl::fromLocalFile(startFolder).toString(), acceptLabel);
    co_return co_await future;
}

void FolderChooser::answer(int id, const QUrl& folder)
{
    // Drops late or repeated answers: once request 1 is answered and request 2 is open, another
    // answer(1, …) changes nothing.
    if (!m_open || id != m_openId)
        return;
    const bool chosen = folder.isValid() && folder.isLocalFile();
    // m_open is emptied before the promise finishes, so code that runs as a result can already
    // make a new request.
    auto open = std::exchange(m_open, nullptr);
    open->addResult(chosen ? Answer(folder.toLocalFile()) : std::nullopt);
    open->finish();
}

QString FolderChooser::typedFolder(const QString& text, const QString& currentFolder)
{
    QString path = text.trimmed();
    if (path.isEmpty())
        return {};
    // With the home folder /home/me, "~/Photos" loses its "~" and becomes /home/me/Photos. "~name"
    // is not expanded and counts as a relative path.
    if (path.startsWith(QLatin1String("file:")))
        path = QUrl(path).toLocalFile();
    else if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    // A file URL without a local path ends here; an empty path would otherwise count as relative
    // to currentFolder.
    if (path.isEmpty())
        return {};
    if (QDir::isRelativePath(path)) {
        if (currentFolder.isEmpty())
            return {};
        path = QDir(currentFolder).filePath(path);
    }
    const QFileInfo info(QDir::cleanPath(path));
    if (!info.isDir() || !info.isReadable())
        return {};
    return info.absoluteFilePath();
}

QString FolderChooser::localPath(const QUrl& url)
{
    return url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
}

QUrl FolderChooser::folderUrl(const QString& path)
{
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

QString FolderChooser::parentFolder(const QString& path)
{
    QDir dir(path);
    // cdUp() also fails when the parent does not exist, and the path then comes back unchanged.
    return dir.cdUp() ? dir.absolutePath() : path;
}

QString FolderChooser::homeFolder()
{
    return QDir::homePath();
}

QString FolderChooser::folderName(const QString& path)
{
    // Cleaning drops a trailing slash, after which fileName() would be empty: "/home/me/Photos/"
    // gives "Photos".
    const QString clean = QDir::cleanPath(path);
    const QString name = QFileInfo(clean).fileName();
    return name.isEmpty() ? clean : name;
}

} // namespace pq::ui
