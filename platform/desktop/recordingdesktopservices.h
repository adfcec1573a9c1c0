// DesktopServices for tests: remembers every file revealed and every
// address opened, in order, and starts nothing.
//
// Threads: main thread only.
#pragma once

#include <QList>
#include <QStringList>

#include "platform/desktop/desktopservices.h"

namespace pq::platform {

class RecordingDesktopServices final : public DesktopServices {
public:
    void revealFile(const QString& path) override { m_revealedFiles.append(path); }
    bool openUrl(const QUrl& url) override
    {
        m_openedUrls.append(url);
        return m_opensUrls;
    }

    QStringList revealedFiles() const { return m_revealedFiles; }
    QList<QUrl> openedUrls() const { return m_openedUrls; }
    // What openUrl answers; true unless set.
    void setOpensUrls(bool opens) { m_opensUrls = opens; }

private:
    QStringList m_revealedFiles;
    QList<QUrl> m_openedUrls;
    bool m_opensUrls = true;
};

} // namespace pq::platform
