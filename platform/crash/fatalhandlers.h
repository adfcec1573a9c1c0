// The process's last words: a handler of fatal signals (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS) and a std::terminate handler for
// uncaught exceptions, each writing one crash report with a backtrace (the
// text format is described in crashevent.h) before the process dies as it
// would have without them.
//
// The signal handler is async-signal-safe: the report's path and header are
// prepared here, and the handler only opens, writes and closes (no
// allocation, no locks). It runs on an alternate stack, so that a stack
// overflow of the installing thread is still reported; other threads use
// their own stacks. One report per process: the first thread to fail writes
// it, a failure inside the writer ends the process at once, and any other
// failing thread waits for the writer to end the process.
//
// Threads: install once, from the main thread, early. Process-wide.
#pragma once

#include <QByteArray>
#include <QString>

namespace pq::crash {

struct FatalHandlerSetup {
    // Where the report goes; created when the process fails, never before.
    QString reportPath;
    // The report's first line (crashReportHeader()).
    QByteArray header;
    bool catchFatalSignals = true;
    bool catchUncaughtExceptions = true;
};

void installFatalHandlers(const FatalHandlerSetup& setup);

} // namespace pq::crash
