#include "ui/review/reviewservices.h"

#include "destinations/photos/photoscommitexecutors.h"
#include "platform/core/clock.h"
#include "platform/core/defaultsstore.h"
#include "session/pelloquintsession.h"
#include "ui/review/storereviewdecisionwriter.h"

namespace pq::ui::review {

namespace {

// Keeps the session alive as long as the writer that writes into its store.
class SessionDecisionWriter final : public ReviewDecisionWriter {
public:
    SessionDecisionWriter(std::shared_ptr<session::PelloquintSession> session, decisions::ReviewDecisionStore& store)
        : m_session(std::move(session))
        , m_writer(store)
    {
    }
    void rate(const sources::DedupAssetRef& asset, decisions::Rating rating) override { m_writer.rate(asset, rating); }
    void clearKeep(const std::string& uri) override { m_writer.clearKeep(uri); }
    void clearReject(const std::string& uri) override { m_writer.clearReject(uri); }
    void persistDecisions(StackCompareModel& model) override { m_writer.persistDecisions(model); }

private:
    std::shared_ptr<session::PelloquintSession> m_session;
    StoreReviewDecisionWriter m_writer;
};

} // namespace

ReviewServices ReviewServices::forSession(std::shared_ptr<session::PelloquintSession> session,
                                          ui::FolderChooser* folderChooser)
{
    ReviewServices services;
    services.folderChooser = folderChooser;
    if (!session)
        return services;
    if (decisions::ReviewDecisionStore* store = session->decisions().store())
        services.decisions = std::make_shared<SessionDecisionWriter>(session, *store);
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

ReviewServices::LibraryFavoriteWriter ReviewServices::favoriteWriterOrLibrary() const
{
    if (favoriteWriter)
        return favoriteWriter;
    return [](std::shared_ptr<sources::PhotosDedupAsset> asset) {
        return pq::destinations::setLibraryFavorite(true, std::move(asset));
    };
}

} // namespace pq::ui::review
