// A browser model with its session as the application makes them, over the
// surroundings of the tests (support/sessionsurroundings.h: in-memory
// defaults, a power monitor on mains, the manual clock) and a catalog the
// caller gives; its session's images come from support/imagesources.h. For
// the browser's test fixture and the benchmarks; nothing here depends on a
// test framework.
//
// Threads: main thread.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QCoreApplication>

#include "platform/core/executors.h"
#include "platform/power/fakepowermonitor.h"
#include "sources/catalog/photosourcecatalog.h"
#include "session/cachesourceid.h"
#include "support/imagesources.h"
#include "support/qtwait.h"
#include "support/scriptedsource.h"
#include "support/sessionsurroundings.h"
#include "ui/common/settings.h"
#include "ui/browser/librarybrowsermodel.h"

namespace pq::ui::browser::test {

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

class BrowserWorld : public pq::test::SessionSurroundings {
public:
    BrowserWorld() { m_power.setPowerSupplies(platform::FakePowerMonitor::desktopOnMains()); }

    // A session over `catalog`, as the composition root makes it. None for
    // `images`: the session decodes folder files itself.
    LibraryBrowserEnvironment environment(const std::shared_ptr<sources::PhotoSourceCatalog>& catalog,
                                          std::optional<session::ImageSource> images = pq::test::noImages())
    {
        return LibraryBrowserEnvironment{
            .session = session::PelloquintSession::make(session::sessionCacheSourceId(), catalog,
                                                        SessionSurroundings::environment()),
            .clock = m_clock,
            .groupBy = m_settings.groupBy(),
            .imageSource = std::move(images)};
    }

    std::shared_ptr<LibraryBrowserModel> makeModel(std::shared_ptr<sources::PhotoSourceCatalog> catalog,
                                                   std::optional<session::ImageSource> images = pq::test::noImages())
    {
        auto env = environment(catalog, std::move(images));
        m_model = LibraryBrowserModel::make(std::move(catalog), std::move(env));
        return m_model;
    }

    // Stops the scan and lets the model go. A pause left sleeping holds its
    // task, and the task the model; a save still running holds the session,
    // which uses this world's clock and folders: the clock moves on until
    // both are gone. False when a task still holds either after a generous
    // wait.
    [[nodiscard]] bool releaseModel()
    {
        if (m_model)
            m_model->pelloquintSession()->resetScan();
        const std::weak_ptr<LibraryBrowserModel> model = m_model;
        const std::weak_ptr<session::PelloquintSession> session =
            m_model ? std::weak_ptr<session::PelloquintSession>(m_model->pelloquintSession())
                    : std::weak_ptr<session::PelloquintSession>();
        m_model.reset();
        const bool released = pq::test::processEventsUntil(
            [&] {
                m_clock.advance(std::chrono::seconds(1));
                return model.expired() && session.expired();
            },
            60000);
        platform::waitForWorkerPools();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return released;
    }

    // Over the world's defaults; its Group By choices are the model's.
    ui::Settings m_settings{*m_defaults, m_clock};
    std::shared_ptr<LibraryBrowserModel> m_model;
};

} // namespace pq::ui::browser::test
