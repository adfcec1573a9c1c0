// Source changes of the library browser: once a scope is loaded its source
// is watched; changes are merged and applied together sourceChangeDebounce
// after the last one, in place up to inPlaceChangeLimit entries, else by
// reloading the scope. One application runs at a time: a change arriving
// meanwhile waits, its debounce starting when the running one ends, so no
// application starts from a list another is about to replace. Also the
// file-name backfill of photo-library assets and the catch-up when the
// application becomes active.
//
// Photos that leave the scope take one way, whoever moved them: those the
// watch sees go, and those a commit moved (the session tells of them, also
// of a commit cut short that the next start settles) are applied in place
// without waiting. An application shows what it changed in one turn: the
// photos, the tree or the axis' groups announced with the photos that left
// and joined (one change the session's queue and the catalog take), and the
// sidebar's counts.
//
// Every folder root is watched besides (observeFolderRoots()): a root whose
// files changed, shown or not, has its sidebar row counted again from a new
// walk, one root at a time, while the selected scope's own changes move the
// counts of its root in the turn the list shows them.
//
// It reads and sets the scope through its public members, and starts its
// tasks, reads the closed flag, the clock, the generation's scope key, the
// scope's source and the reject filter through the ScopeSourcesHost the
// scope hands it.
//
// Threads: a main-thread QObject owned by the model, which it never
// outlives. Its tasks, the debounced application included, are started
// through the host: they hold the model weakly until they begin (the
// debounce's wait included), then strongly while they run, as the model's
// own do, so its coroutines reach the model only while it is held. A
// source's changes reach it through the model held weakly.
#pragma once

#include <cstddef>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_set>
#include <vector>

#include <QObject>
#include <QPromise>
#include <QString>

#include <qcoro/qcorotask.h>

#include "platform/core/clock.h"
#include "platform/core/maintask.h"
#include "sources/contracts/dedupasset.h"
#include "sources/contracts/photosourcechange.h"
#include "session/scope/scopehost.h"

namespace pq::session {

class LibraryScope;

class SourceChangeWatcher final : public QObject {
    Q_OBJECT

public:
    SourceChangeWatcher(LibraryScope& model, ScopeSourcesHost& host);

    // Watches the selected scope's source.
    void observeSourceChanges();
    // Stops the pending application and all watching of the scope (the
    // folder roots stay watched).
    void cancelSourceChangeTask();
    // Watches every folder root for the sidebar's counts; called again
    // after the outline was read, it follows the roots added and removed.
    void observeFolderRoots();
    void stopObservingFolderRoots();
    // A folder root's files changed: its row is counted again.
    void folderRootChanged(const QString& rootId);
    // Merges a change and restarts the wait before it is applied.
    void enqueueSourceChange(const sources::PhotoSourceChange& change);
    // Applies merged changes: in place up to inPlaceChangeLimit entries,
    // else by reloading the scope. The removals in `moved` are photos a
    // commit moved: they leave in place however many they are, the
    // session's groups with them.
    QCoro::Task<> applySourceChange(sources::PhotoSourceChange change, std::unordered_set<std::string> moved = {});
    QCoro::Task<> reloadScope();
    // Reloads the outline of the selected scope's source: its counts follow
    // the change just applied.
    QCoro::Task<> refreshOutlineCounts();
    // Photos a commit moved (the session's photosLeft): the folder walks
    // that held them are stale, and those of the scope leave it now.
    void photosLeft(const std::vector<std::string>& uris);
    // Returns once no change waits or is applied: the photos a commit moved
    // have left the scope by then (the rails await it before the summary).
    QCoro::Task<> settle();
    // The names photos were imported with, read off the main thread and
    // assigned here.
    QCoro::Task<> backfillOriginalFilenames(std::shared_ptr<const sources::DedupAssetList> assets);
    // The application became active or its power state changed.
    void handleAppBecameActive();
    const sources::PhotoSourceChange& pendingSourceChange() const { return m_pendingSourceChange; }
    bool hasSourceChangeTask() const { return m_sourceChangeTask.isValid() && !m_sourceChangeTask.isFinished(); }
    bool isApplyingSourceChange() const { return m_isApplyingSourceChange; }
    static constexpr platform::Duration sourceChangeDebounce = std::chrono::milliseconds(400);
    static constexpr std::size_t inPlaceChangeLimit = 200;

Q_SIGNALS:
    // Progress of changes, for logs and the headless browser: a change
    // applied in place or by a reload.
    void sourceChangeApplied(qsizetype inserted, qsizetype removed, qsizetype updated);
    void sourceChangeReloaded();

private:
    // `moved`: the photos of its removals a commit moved.
    QCoro::Task<> applyInPlace(sources::PhotoSourceChange change, std::unordered_set<std::string> moved);
    QCoro::Task<> runSourceChange(sources::PhotoSourceChange change, std::unordered_set<std::string> moved);
    // After the debounce, or at the next turn when `atOnce`.
    void scheduleSourceChange(bool atOnce = false);
    // The change as far as it changes the scope: removals of photos it
    // holds, updates of photos it holds, insertions of photos it does not.
    sources::PhotoSourceChange effectiveChange(sources::PhotoSourceChange change) const;
    // The sidebar's counts, in the turn the photos change.
    void adjustOutlineCounts(const sources::DedupAssetList& left, const sources::DedupAssetList& joined);
    // No application runs, and no commit's photos wait for one.
    bool isSettled() const;
    // Lets those waiting in settle() go once it is.
    void releaseSettled();
    // Counts the changed roots again until none is left.
    QCoro::Task<> recountFolderRoots();

    LibraryScope& m_model;
    ScopeSourcesHost& m_host;
    sources::PhotoSourceChange m_pendingSourceChange;
    platform::TaskHandle m_sourceChangeTask;
    // One application at a time: a change arriving meanwhile waits for it.
    bool m_isApplyingSourceChange = false;
    // The removals of the pending change a commit made: the change is
    // applied without the debounce, and they go with it.
    std::unordered_set<std::string> m_pendingMoved;
    // Those waiting in settle().
    std::vector<std::shared_ptr<QPromise<void>>> m_settleWaiters;
    // Roots whose files changed and are not counted again yet; one count
    // runs at a time.
    std::set<QString> m_changedRoots;
    platform::TaskHandle m_recountTask;
};

} // namespace pq::session
