// The application object of a command that runs its own event loop.
//
// Before it goes, the work the command's objects left on the pools ends and
// what that work posted back is delivered, as the window's main() does: the
// command's objects may hand their last parts to a worker as they go (a
// release on a worker, a store's last write), and a pool thread that still
// runs while the process ends reads what exit has already torn down.
//
// Threads: main thread.
#pragma once

#include <QCoreApplication>

namespace pq::cli {

class CommandApplication : public QCoreApplication {
public:
    CommandApplication();
    ~CommandApplication() override;
};

} // namespace pq::cli
