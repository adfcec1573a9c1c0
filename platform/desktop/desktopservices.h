// What the application asks of the desktop outside its own window: show a
// photo's file in the user's file manager, and open an address (the maker's
// web site) in the application the desktop uses for it. One real
// implementation (SystemDesktopServices) and one for tests
// (RecordingDesktopServices).
//
// Threads: main thread only.
#pragma once

#include <QString>
#include <QUrl>

namespace pq::platform {

class DesktopServices {
public:
    virtual ~DesktopServices();

    // Shows the file selected in the file manager, or, when no file manager
    // takes the request, opens the folder that holds it. Returns at once;
    // the file manager may answer later.
    virtual void revealFile(const QString& path) = 0;
    // Opens the address in the desktop's application for it; false when
    // none could be started.
    virtual bool openUrl(const QUrl& url) = 0;
};

} // namespace pq::platform
