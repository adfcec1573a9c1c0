// Asking the user for a folder. C++ callers await chooseFolder(); the
// dialog itself is FolderChooserDialog.qml, which the window places once and
// which answers the requests this object emits. Tests put a
// ScriptedFolderChooser (scriptedfolderchooser.h) in its place.
//
//     const std::optional<QString> folder = co_await chooser.chooseFolder(u"Add Folder"_s, {});
//
// Only folders can be chosen. The dialog lists the subfolders of the
// folder it is in and has a path field: a typed path (absolute, "~/…", or
// relative to the folder shown) that names a folder can be entered and
// chosen; the helpers below resolve it.
//
// Threads: main thread only.
#pragma once

#include <deque>
#include <memory>
#include <optional>

#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

class QJSEngine;
class QQmlEngine;

namespace pq::ui {

class FolderChooser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // No default argument: Qt 6.4 makes a QML singleton with the default
    // constructor when there is one, and would never call create().
    explicit FolderChooser(QObject* parent);
    ~FolderChooser() override;

    static FolderChooser* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // The local path of the folder the user chose, or none when they
    // cancelled (or no dialog is there to ask, or one is already open). An
    // empty accept label keeps the dialog's own.
    virtual QCoro::Task<std::optional<QString>> chooseFolder(QString title, QString startFolder, QString acceptLabel = {});

    // The dialog's answer to request `id`: the chosen folder, or an empty
    // URL when cancelled.
    Q_INVOKABLE void answer(int id, const QUrl& folder);

    // For the dialog. The absolute, clean path of the readable folder that a
    // typed text names ("~" and "~/…" below the home folder, a file URL, or
    // a path relative to `currentFolder`), or empty when it names none.
    Q_INVOKABLE static QString typedFolder(const QString& text, const QString& currentFolder);
    // The local path of a file URL (empty for anything else), and back.
    Q_INVOKABLE static QString localPath(const QUrl& url);
    Q_INVOKABLE static QUrl folderUrl(const QString& path);
    // The folder above, or the path itself at the root.
    Q_INVOKABLE static QString parentFolder(const QString& path);
    Q_INVOKABLE static QString homeFolder();
    // The last part of a path ("/" for the root).
    Q_INVOKABLE static QString folderName(const QString& path);

Q_SIGNALS:
    // For the dialog: ask the user, then call answer(id, …). The start
    // folder is a file URL, or empty; so is the accept label when the
    // dialog's own is wanted.
    void requested(int id, const QString& title, const QString& startFolder, const QString& acceptLabel);

private:
    using Answer = std::optional<QString>;

    int m_nextId = 1;
    // The open request.
    int m_openId = 0;
    std::shared_ptr<QPromise<Answer>> m_open;
};

} // namespace pq::ui
