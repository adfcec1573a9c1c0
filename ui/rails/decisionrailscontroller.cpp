// DecisionRailsController: the lists of the rails, their ratings and the
// undo of single decisions. The commit flow is in decisionrailscommit.cpp.
#include "ui/rails/decisionrailscontroller.h"

#include "decisions/reviewdecisionstore.h"
#include "platform/core/defaultsstore.h"
#include "session/pelloquintsession.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/sourceids.h"

namespace pq::ui::rails {

DecisionRailsController::DecisionRailsController(DecisionRailsServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_defaults(*m_services.defaults)
    , m_rejected(new DecisionAssetListModel(this))
    , m_kept(new DecisionAssetListModel(this))
    , m_texts(new RejectDestinationTexts(m_defaults, this))
{
    Q_ASSERT(m_services.defaults);
    m_texts->setAssets(m_rejected);
    if (m_services.session)
        m_texts->setCatalog(m_services.session->photoSourceCatalog());

    // The confirmation's words depend on the count and the destinations;
    // the texts object tells when a destination or the sources change.
    connect(m_rejected, &DecisionAssetListModel::listChanged, this, &DecisionRailsController::commitTextsChanged);
    connect(m_texts, &RejectDestinationTexts::textsChanged, this, &DecisionRailsController::commitTextsChanged);
    connect(&m_defaults, &platform::DefaultsStore::valueChanged, this, [this](const QString& key) {
        if (key.startsWith(QLatin1String("rejectDestination.")))
            Q_EMIT commitTextsChanged();
    });

    if (auto* decisions = store()) {
        connect(decisions, &decisions::ReviewDecisionStore::pendingDeleteOrderChanged, this,
                &DecisionRailsController::refreshRejected);
        // A keep turned favourite moves the photo to the front: the same
        // signal carries rating changes.
        connect(decisions, &decisions::ReviewDecisionStore::pendingKeepOrderChanged, this,
                &DecisionRailsController::refreshKept);
    }
    if (m_services.session) {
        connect(m_services.session.get(), &session::PelloquintSession::isCommittingChanged, this,
                &DecisionRailsController::isCommittingChanged);
    }
    refreshRejected();
    refreshKept();
}

DecisionRailsController::~DecisionRailsController() = default;

decisions::ReviewDecisionStore* DecisionRailsController::store() const
{
    return m_services.session ? m_services.session->decisions() : nullptr;
}

void DecisionRailsController::setScopeAssets(const sources::DedupAssetList& assets)
{
    setScopeAssets(std::make_shared<const sources::DedupAssetList>(assets));
}

void DecisionRailsController::setScopeAssets(std::shared_ptr<const sources::DedupAssetList> assets)
{
    if (!assets)
        assets = std::make_shared<const sources::DedupAssetList>();
    if (assets == m_scopeAssets)
        return;
    decisions::ReviewDecisionStore::URIViewSet scope;
    scope.reserve(assets->size());
    for (const auto& asset : *assets) {
        if (asset)
            scope.insert(asset->uri());
    }
    const bool same = scope == m_scope;
    // The views point into the new photos from here on, also when the uris
    // are the same.
    m_scopeAssets = std::move(assets);
    m_scope = std::move(scope);
    if (same)
        return;
    refreshRejected();
    refreshKept();
}

void DecisionRailsController::setLiveRejected(std::optional<sources::DedupAssetList> assets)
{
    const bool wasLive = m_liveRejected.has_value();
    m_liveRejected = std::move(assets);
    refreshRejected();
    if (wasLive != m_liveRejected.has_value())
        Q_EMIT liveListsChanged();
}

void DecisionRailsController::setLiveKept(std::optional<sources::DedupAssetList> assets)
{
    m_liveKept = std::move(assets);
    refreshKept();
}

void DecisionRailsController::setLiveKeptRatings(std::optional<RatingMap> ratings)
{
    m_liveKeptRatings = std::move(ratings);
    refreshKept();
}

void DecisionRailsController::refreshRejected()
{
    if (m_liveRejected) {
        m_rejected->setAssets(*m_liveRejected);
    } else if (auto* decisions = store()) {
        m_rejected->setAssets(decisions->rejectedAssets(m_scope));
    } else {
        m_rejected->setAssets({});
    }
}

void DecisionRailsController::refreshKept()
{
    // The list model reads the stored numbers.
    const auto rating = [this](const std::string& uri) { return decisions::storedRating(keptRating(uri)); };
    if (m_liveKept) {
        m_kept->setAssets(*m_liveKept, rating);
    } else if (auto* decisions = store()) {
        m_kept->setAssets(decisions->keptAssets(m_scope), rating);
    } else {
        m_kept->setAssets({});
    }
}

std::optional<decisions::Rating> DecisionRailsController::keptRating(const std::string& uri) const
{
    if (m_liveKeptRatings) {
        const auto it = m_liveKeptRatings->find(uri);
        return it == m_liveKeptRatings->end() ? std::nullopt : std::optional(it->second);
    }
    if (auto* decisions = store()) {
        const auto it = decisions->keepRatings().find(uri);
        if (it != decisions->keepRatings().end())
            return it->second;
    }
    return std::nullopt;
}

pq::destinations::CommitSources DecisionRailsController::catalogSources() const
{
    pq::destinations::CommitSources sources;
    if (!m_services.session || !m_services.session->photoSourceCatalog())
        return sources;
    for (const auto& source : m_services.session->photoSourceCatalog()->instances())
        sources.push_back(source.get());
    return sources;
}

pq::destinations::CommitDestinations DecisionRailsController::commitDestinations() const
{
    if (!m_services.session || !m_services.session->photoSourceCatalog())
        return {};
    const pq::destinations::CommitSources sources = catalogSources();
    return pq::destinations::rejectDestinations(m_rejected->assets(), &sources);
}

void DecisionRailsController::setDarkRails(bool value)
{
    if (value == m_darkRails)
        return;
    m_darkRails = value;
    Q_EMIT darkRailsChanged();
}

bool DecisionRailsController::isCommitting() const
{
    return m_services.session && m_services.session->isCommitting();
}

void DecisionRailsController::undoReject(const QString& uri)
{
    if (isCommitting())
        return;
    const sources::DedupAssetRef asset = m_rejected->asset(uri);
    if (m_onUndo) {
        if (asset)
            m_onUndo(asset);
        return;
    }
    auto* decisions = store();
    if (!decisions)
        return;
    // The store takes the mark off the photo's record.
    decisions->clearReject(uri.toStdString());
}

void DecisionRailsController::undoKeep(const QString& uri)
{
    if (isCommitting())
        return;
    const sources::DedupAssetRef asset = m_kept->asset(uri);
    if (m_onUndoKeep) {
        if (asset)
            m_onUndoKeep(asset);
        return;
    }
    auto* decisions = store();
    if (!decisions)
        return;
    decisions->clearKeep(uri.toStdString());
}

void DecisionRailsController::setShowRejectedSheet(bool value)
{
    if (value == m_showRejectedSheet)
        return;
    m_showRejectedSheet = value;
    Q_EMIT showRejectedSheetChanged();
    announceState();
}

void DecisionRailsController::setShowKeptSheet(bool value)
{
    if (value == m_showKeptSheet)
        return;
    m_showKeptSheet = value;
    Q_EMIT showKeptSheetChanged();
    announceState();
}

bool DecisionRailsController::isBusy() const
{
    return m_showRejectedSheet || m_showKeptSheet || m_showCommitConfirm || m_showCommitSummary
        || m_destSetup.has_value() || m_commitRunning || m_confirmQueued;
}

void DecisionRailsController::announceState()
{
    if (blocksCommitCoach() != m_announcedBlocks) {
        m_announcedBlocks = blocksCommitCoach();
        Q_EMIT blocksCommitCoachChanged();
    }
    if (isBusy() != m_announcedBusy) {
        m_announcedBusy = isBusy();
        Q_EMIT isBusyChanged();
    }
}

} // namespace pq::ui::rails
