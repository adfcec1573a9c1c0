// DesktopServices on a Linux desktop. A file is revealed through the
// freedesktop file-manager interface (org.freedesktop.FileManager1,
// ShowItems) on the session bus, asked without waiting; when nothing answers
// there (no bus, no file manager, an error, no reply in time) the folder
// holding the file is opened instead. Addresses and folders are opened by
// the desktop's default application (QDesktopServices, which runs xdg-open
// with an argument list, never a shell).
//
// Threads: main thread only; the bus's answers arrive there.
#pragma once

#include <functional>

#include <QObject>

#include "platform/desktop/desktopservices.h"

namespace pq::platform {

class SystemDesktopServices final : public QObject, public DesktopServices {
    Q_OBJECT

public:
    struct Options {
        // The D-Bus address the file manager is asked on; empty for the
        // session bus.
        QString busAddress;
        int replyTimeoutMs = 5000;
        // Opens an address or a folder; none for QDesktopServices::openUrl
        // (which needs a QGuiApplication).
        std::function<bool(const QUrl&)> opener;
    };

    explicit SystemDesktopServices(QObject* parent = nullptr);
    explicit SystemDesktopServices(Options options, QObject* parent = nullptr);
    ~SystemDesktopServices() override;

    void revealFile(const QString& path) override;
    bool openUrl(const QUrl& url) override;

Q_SIGNALS:
    // The reveal of the file is over: shown by the file manager, or its
    // folder opened (`byFileManager` false; `opened` says whether that
    // worked).
    void revealFinished(const QString& path, bool byFileManager, bool opened);

private:
    void openFolder(const QString& path);

    Options m_options;
    // Set when connected to busAddress rather than the session bus.
    QString m_connectionName;
};

} // namespace pq::platform
