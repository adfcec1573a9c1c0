/*
 * Gathers what a review screen needs from one session and passes parts of it on. forSession() sets
 * only what the session and the given folder chooser supply; the other fields keep their defaults.
 * The accessors below read the filled struct.
 */
#include "ui/review/reviewservices.h"

#include "platform/core/clock.h"
#include "platform/core/defaultsstore.h"
#include "session/pelloquintsession.h"

namespace pq::ui::review {

ReviewServices ReviewServices::forSession(std::shared_ptr<session::PelloquintSession> session,
                                          ui::FolderChooser* folderChooser)
{
    ReviewServices services;
    services.folderChooser = folderChooser;
    // Without a session only the folder chooser is set, so defaults and clock must be supplied
    // before defaultsStore() or screenClock() is called.
    if (!session)
        return services;
    services.decisions = session->decisions().store();
    services.persistence = session->decisions().persistence();
    services.catalog = session->photoSourceCatalog();
    services.defaults = &session->defaults();
    services.clock = &session->clock();
    // Moved last, because the lines above still read through the pointer, which is empty after the
    // move.
    services.session = std::move(session);
    return services;
}

platform::DefaultsStore& ReviewServices::defaultsStore() const
{
    Q_ASSERT(defaults);
    return *defaults;
}

platform::Clock& ReviewServices::screenClock() const
{
    Q_ASSERT(clock);
    return *clock;
}

const decisions::ReviewDecisionPersistence* ReviewServices::persistenceOrSession() const
{
    if (persistence)
        return persistence;
    return session ? session->decisions().persistence() : nullptr;
}

session::ReviewService::Parts ReviewServices::reviewParts() const
{
    session::ReviewService::Parts parts;
    parts.decisions = decisions;
    parts.persistence = persistenceOrSession();
    parts.favoriteWriter = favoriteWriter;
    return parts;
}

} // namespace pq::ui::review
