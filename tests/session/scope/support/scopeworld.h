// A library scope (or the window's model over it) with its session as the
// application makes them, over the
// surroundings of the tests (support/sessionsurroundings.h: in-memory
// defaults, a power monitor on mains, the manual clock) and a catalog the
// caller gives; its session's images come from support/imagesources.h. For
// the scope's and the browser's test fixtures and the benchmarks; nothing here depends on a
// test framework.
//
// Threads: main thread.
#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <QCoreApplication>

#include "platform/core/executors.h"
#include "platform/power/fakepowermonitor.h"
#include "sources/catalog/photosourcecatalog.h"
#include "session/cachesourceid.h"
#include "support/imagesources.h"
#include "support/qtwait.h"
#include "support/scriptedsource.h"
#include "support/sessionsurroundings.h"
#include "session/groupbypreferences.h"
#include "session/scope/libraryscope.h"

namespace pq::session::scopetest {

// The photo library of a scripted world: authorised, its rejects going to a
// configured destination that keeps everything in view; a load nobody
// scripted is an empty library.
inline std::shared_ptr<pq::test::ScriptedSource> scriptedLibrary()
{
    auto source = std::make_shared<pq::test::ScriptedSource>(QString(sources::photosSourceId), QStringLiteral("Recently Deleted"));
    source->name = QStringLiteral("Scripted");
    source->marker = sources::SourcePreferenceMarker::photosFavorite;
    source->destination.configured = true;
    source->loads.emptyWhenUnscripted = true;
    source->publishAuthorization(sources::PhotoAuthorizationState::authorized);
    return source;
}

// The Group By choices alone, where no settings object holds them.
class GroupByOnly {
public:
    GroupByOnly(platform::DefaultsStore& defaults, platform::Clock& clock) : m_groupBy(defaults, clock) {}
    GroupByPreferences& groupBy() { return m_groupBy; }

private:
    GroupByPreferences m_groupBy;
};

// `Scope` is LibraryScope or a type made like it; `Preferences` holds the
// Group By choices the scope follows (groupBy()).
template <class Scope, class Preferences = GroupByOnly>
class BasicScopeWorld : public pq::test::SessionSurroundings {
public:
    BasicScopeWorld() { m_power.setPowerSupplies(platform::FakePowerMonitor::desktopOnMains()); }

    // A session over `catalog`, as the composition root makes it. None for
    // `images`: the session decodes folder files itself.
    LibraryScopeEnvironment environment(const std::shared_ptr<sources::PhotoSourceCatalog>& catalog,
                                          std::optional<ImageSource> images = pq::test::noImages())
    {
        auto session = PelloquintSession::make(sessionCacheSourceId(), catalog, SessionSurroundings::environment());
        m_sessions.push_back(session);
        return LibraryScopeEnvironment{
            .session = std::move(session),
            .clock = m_clock,
            .groupBy = m_settings.groupBy(),
            .imageSource = std::move(images)};
    }

    std::shared_ptr<Scope> makeModel(std::shared_ptr<sources::PhotoSourceCatalog> catalog,
                                                   std::optional<ImageSource> images = pq::test::noImages())
    {
        auto env = environment(catalog, std::move(images));
        m_model = Scope::make(std::move(catalog), std::move(env));
        return m_model;
    }

    // Stops the scan and lets the model go. A pause left sleeping holds its
    // task, and the task the model; a save or an analysis still running holds
    // its session, which uses this world's clock, power monitor and folders:
    // the clock moves on until the model and every session made here are
    // gone, the sessions of models a test let go of itself included. False
    // when a task still holds one after a generous wait.
    [[nodiscard]] bool releaseModel()
    {
        if (m_model)
            m_model->pelloquintSession()->resetScan();
        const std::weak_ptr<Scope> model = m_model;
        m_model.reset();
        const bool released = pq::test::processEventsUntil(
            [&] {
                m_clock.advance(std::chrono::seconds(1));
                return model.expired() && std::ranges::all_of(m_sessions, [](const auto& s) { return s.expired(); });
            },
            60000);
        platform::waitForWorkerPools();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return released;
    }

    // Over the world's defaults; its Group By choices are the model's.
    Preferences m_settings{*m_defaults, m_clock};
    std::shared_ptr<Scope> m_model;
    // Every session made here, to be waited for before the world goes.
    std::vector<std::weak_ptr<PelloquintSession>> m_sessions;
};

using ScopeWorld = BasicScopeWorld<LibraryScope>;

} // namespace pq::session::scopetest
