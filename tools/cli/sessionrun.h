// What the commands that drive a real session share: its environment,
// running the main thread's events until the background scan ends, writing
// the debounced cache save before the process leaves, and the phase names
// they print.
#pragma once

#include <memory>

#include "session/pelloquintsession.h"
#include "storage/cloud/syncedfolder.h"

namespace pq::platform {
class DefaultsStore;
class PowerMonitor;
} // namespace pq::platform

namespace pq::photolibrary {
class PhotoLibrary;
} // namespace pq::photolibrary

namespace pq::stats {
class CleanupStatsStore;
} // namespace pq::stats

namespace pq::storage {
class StoreProblems;
}

namespace pq::app {
class Composition;
}

namespace pq::cli {

// The command's object graph (app/composition): over the given settings and
// power monitor and the system clock; commits recorded in the statistics
// only when asked.
std::unique_ptr<app::Composition> commandGraph(platform::DefaultsStore& settings, platform::PowerMonitor& power,
                                              bool recordStatistics = false);

// The synced folder of the commands that make their stores without a graph,
// resolved as a command's graph resolves it (its settings are in memory).
storage::SyncedFolder commandSyncedFolder();

// Runs until the background scan has ended; with `lift`, the startup cap is
// lifted once it pauses there and the rest of the queue is scanned too.
void runBackgroundScan(session::PelloquintSession& scan, bool lift);
// The debounced cache save would outlive the process: writes it now.
void saveCacheNow(const std::shared_ptr<session::PelloquintSession>& scan);
// Loads the review decisions the window (or an earlier run) stored and
// resolves them to the photos; returns once they are applied.
void hydrateDecisions(session::PelloquintSession& scan, const sources::DedupAssetList& photos);
// Before the process leaves: the decisions, the dedup cache and its cloud
// copy are written now and the statistics' saves (when given) awaited; what
// went wrong with the stored files is printed to standard error, each line
// after "pelloquintar-cli <command>: ". Gives `status`, or 1 when a stored
// file is left unread or unsaved.
int finishStores(const std::shared_ptr<session::PelloquintSession>& scan, stats::CleanupStatsStore* statistics,
                 const storage::StoreProblems& problems, const char* command, int status);
// Attaches the catalog's analysis records to the photos that lack one (a
// group restored from the dedup cache brings none): afterwards a photo
// without a record is one nothing could be decoded from.
void attachAnalysisRecords(session::PelloquintSession& scan, const sources::DedupAssetList& photos);
// Runs the main thread's events until `done` holds, asleep while no event
// comes. `done` is checked each time the loop has handled what was pending,
// so it must turn true through something that happens on the main thread
// (an event, a timer, a continuation that resumes there).
template <class Done>
void runUntil(Done done);

const char* phaseName(const session::GroupScanPhase& phase);

// Library photos through the library's image request, fitted into a square
// of the asked size; any other photo, or a request the library refuses,
// gives no image.
session::ImageSource libraryImages(std::shared_ptr<photolibrary::PhotoLibrary> library);

// One JSON line per group of the session's queue, in its order:
// {"id": …, "phase": …, "stacks": [{"kind": …, "members": [{"uri": …, "path": …, "analysed": bool,
//  "decision": null|"rejected"|"kept"|"favorite"}], "recommended": […]}]}
void printGroupLines(const session::PelloquintSession& scan);

} // namespace pq::cli

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QObject>

template <class Done>
void pq::cli::runUntil(Done done)
{
    if (done())
        return;
    QEventLoop loop;
    // The dispatcher announces each time it is about to sleep, after it has
    // handled every pending event: the moment to look, without a timer.
    const QMetaObject::Connection check = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
            if (done())
                loop.quit();
        });
    loop.exec();
    QObject::disconnect(check);
}
