// What the commands that drive a real session share: its environment,
// running the main thread's events until the background scan ends, writing
// the debounced cache save before the process leaves, and the phase names
// they print.
#pragma once

#include <memory>

#include "session/pelloquintsession.h"

namespace pq::platform {
class DefaultsStore;
class PowerMonitor;
} // namespace pq::platform

namespace pq::cli {

// A session's environment in the command-line tool: the given defaults and
// power monitor, the system clock and the shared cloud container monitor.
session::SessionEnvironment sessionEnvironment(platform::DefaultsStore& defaults, platform::PowerMonitor& power);

// Runs until the background scan has ended; with `lift`, the startup cap is
// lifted once it pauses there and the rest of the queue is scanned too.
void runBackgroundScan(session::PelloquintSession& scan, bool lift);
// The debounced cache save would outlive the process: writes it now.
void saveCacheNow(const std::shared_ptr<session::PelloquintSession>& scan);
// Runs the main thread's events until `done` holds.
template <class Done>
void runUntil(Done done);

const char* phaseName(const session::GroupScanPhase& phase);

} // namespace pq::cli

#include <QCoreApplication>

template <class Done>
void pq::cli::runUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}
