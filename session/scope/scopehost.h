// What the library scope hands its parts besides its public members: the
// few things a part needs of it that nobody else may touch. The scope
// implements both interfaces privately and passes each part the narrower
// one it needs at construction: RootRegrouping a ScopeHost, ScopeLoader and
// SourceChangeWatcher a ScopeSourcesHost. What a part reads or writes of the
// published state it reaches through the scope's public getters and setters;
// what it changes of the groups it announces (announce()), and the session
// that follows the scope takes it from there.
//
// Threads: main thread; the scope implements them and outlives its parts.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include <qcoro/qcorotask.h>

#include "platform/core/clock.h"
#include "platform/core/maintask.h"
#include "session/scopechange.h"

namespace pq::sources {
class PhotoSource;
class PhotoLibraryScope;
} // namespace pq::sources

namespace pq::session {

class LibraryScope;
class RejectFilter;

class ScopeHost {
public:
    // A task's body, handed the scope it holds strongly while it runs.
    using TaskBody = std::function<QCoro::Task<>(std::shared_ptr<LibraryScope>, std::stop_token)>;

    // Starts `body` from the main thread's event loop; until it begins the
    // task holds the scope weakly (gone or cancelled: it never runs).
    platform::TaskHandle startTask(TaskBody body, const char* what = "browser task")
    {
        return startScopeTask(std::move(body), what, platform::Duration::zero());
    }
    // The same after `pause` on the scope's clock, holding the scope weakly
    // all the while.
    platform::TaskHandle startTaskAfter(platform::Duration pause, TaskBody body, const char* what)
    {
        return startScopeTask(std::move(body), what, pause);
    }

    // Tells the session that follows the scope of a change to its groups
    // or photos: the one way the parts reach the queue and the catalog's
    // axis groups.
    virtual void announce(ScopeChange change) = 0;
    // The window went (LibraryScope::close()): nothing starts again.
    virtual bool isClosed() const = 0;
    // Times the parts' pauses.
    virtual platform::Clock& clock() const = 0;
    // The scope key of the current generation: work started under a
    // generation stores its results under it, never under a scope selected
    // after it began.
    virtual const std::string& generationScopeID() const = 0;

protected:
    ~ScopeHost() = default;

private:
    virtual platform::TaskHandle startScopeTask(TaskBody body, const char* what, platform::Duration pause) = 0;
};

// The parts that load a scope or follow its changes also reach its sources
// and the filter every batch passes.
class ScopeSourcesHost : public ScopeHost {
public:
    // The source a scope's photos come from; none in a catalog without it.
    virtual sources::PhotoSource* sourceForScope(const sources::PhotoLibraryScope& scope) const = 0;
    virtual sources::PhotoSource* folderSource() const = 0;
    virtual const RejectFilter& rejectFilter() const = 0;

protected:
    ~ScopeSourcesHost() = default;
};

} // namespace pq::session
