#include "ui/review/reviewservices.h"

#include "destinations/photos/photoscommitexecutors.h"
#include "platform/core/clock.h"
#include "platform/core/defaultsstore.h"
#include "session/pelloquintsession.h"

namespace pq::ui::review {

ReviewServices ReviewServices::forSession(std::shared_ptr<session::PelloquintSession> session,
                                          ui::FolderChooser* folderChooser)
{
    ReviewServices services;
    services.folderChooser = folderChooser;
    if (!session)
        return services;
    services.decisions = session->decisions().store();
    services.persistence = session->decisions().persistence();
    services.catalog = session->photoSourceCatalog();
    services.defaults = &session->defaults();
    services.session = std::move(session);
    return services;
}

platform::DefaultsStore& ReviewServices::defaultsStore() const
{
    Q_ASSERT(defaults);
    return *defaults;
}

platform::Clock& ReviewServices::clockOrSystem() const
{
    return clock ? *clock : platform::Clock::system();
}

const decisions::ReviewDecisionPersistence* ReviewServices::persistenceOrSession() const
{
    if (persistence)
        return persistence;
    return session ? session->decisions().persistence() : nullptr;
}

ReviewServices::LibraryFavoriteWriter ReviewServices::favoriteWriterOrLibrary() const
{
    if (favoriteWriter)
        return favoriteWriter;
    return [](std::shared_ptr<sources::PhotosDedupAsset> asset) {
        // No library given: there is none to mark.
        return pq::destinations::setLibraryFavorite(true, std::move(asset), nullptr);
    };
}

} // namespace pq::ui::review
