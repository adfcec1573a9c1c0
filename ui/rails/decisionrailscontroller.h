// What a decision rails host stands on: the kept and rejected photos of
// one scope, the undo of single decisions, the rails' sheets, and the
// commit of the rejected photos (its own object, `commitFlow`).
// ScopedDecisionRailsHost (QML) lays the rails and sheets out over it; every
// state a test needs lives here or in the commit flow.
//
// A screen makes one per host and feeds it:
//   - the list levels: setScopeAssets(pool) and setOnCommitted(reload); the
//     rails then show the decision store's photos of that scope and undo
//     goes to the store;
//   - the review screen: the group the review is in as scope (the uris of
//     its photos, setScopeURIs), the live lists and ratings of the open
//     stack's model (setLiveRejected/Kept/KeptRatings) for the stack's own
//     photos (setLiveMembers), the store's decisions for the rest of the
//     group after them, its own undo (setOnUndo/setOnUndoKeep) and dark
//     rails. So the rails keep the group's decisions from one stack to the
//     next, a single photo of the group included.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "decisions/rating.h"
#include "decisions/reviewdecisionreader.h"
#include "platform/core/latestwork.h"
#include "sources/contracts/dedupasset.h"
#include "ui/rails/decisionassetlistmodel.h"
#include "ui/rails/decisionrailsservices.h"
#include "ui/rails/railscommitflow.h"
#include "ui/rails/railsscope.h"
#include "ui/rails/rejectdestinationtexts.h"

namespace pq::platform {
class DefaultsStore;
}


namespace pq::ui::rails {

class DecisionRailsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A screen makes it over its session and scope.")

    Q_PROPERTY(pq::ui::rails::DecisionAssetListModel* rejectedAssets READ rejectedAssets CONSTANT FINAL)
    Q_PROPERTY(pq::ui::rails::DecisionAssetListModel* keptAssets READ keptAssets CONSTANT FINAL)
    Q_PROPERTY(pq::ui::rails::RejectDestinationTexts* destinationTexts READ destinationTexts CONSTANT FINAL)
    Q_PROPERTY(QString scopeNoun READ scopeNoun CONSTANT FINAL)
    // The Kept rail's What's-This: kept photos stay where they live.
    Q_PROPERTY(QString keptWhatsThisText READ keptWhatsThisText NOTIFY keptWhatsThisTextChanged FINAL)
    // The rails are dark whatever the window's appearance.
    Q_PROPERTY(bool darkRails READ darkRails WRITE setDarkRails NOTIFY darkRailsChanged FINAL)
    // The host serves the review screen (it was given live lists).
    Q_PROPERTY(bool isStackRankRail READ isStackRankRail NOTIFY liveListsChanged FINAL)
    Q_PROPERTY(bool isCommitting READ isCommitting NOTIFY isCommittingChanged FINAL)
    // Undo waits while a commit runs: a photo restored meanwhile could still
    // be sent away by a destination already called.
    Q_PROPERTY(bool undoEnabled READ undoEnabled NOTIFY isCommittingChanged FINAL)

    Q_PROPERTY(bool showRejectedSheet READ showRejectedSheet WRITE setShowRejectedSheet NOTIFY showRejectedSheetChanged FINAL)
    Q_PROPERTY(bool showKeptSheet READ showKeptSheet WRITE setShowKeptSheet NOTIFY showKeptSheetChanged FINAL)
    // The setup sheets, the confirmation and the summary of the commit.
    Q_PROPERTY(pq::ui::rails::RailsCommitFlow* commitFlow READ commitFlow CONSTANT FINAL)
    // A sheet, a dialog or this host's commit is up: the screen keeps still.
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged FINAL)

public:
    using AssetAction = std::function<void(const sources::DedupAssetRef&)>;
    using CommittedAction = RailsCommitFlow::CommittedAction;
    using RatingMap = std::unordered_map<std::string, decisions::Rating>;

    explicit DecisionRailsController(DecisionRailsServices services, QObject* parent = nullptr);
    ~DecisionRailsController() override;

    // ---- Inputs.
    // The photos of the scope; the store's lists are shown for these only.
    void setScopeAssets(const sources::DedupAssetList& assets);
    void setScopeAssets(std::shared_ptr<const sources::DedupAssetList> assets);
    // The same by the photos' uris.
    void setScopeURIs(std::vector<std::string> uris);
    // The same, made elsewhere and shared: the same scope again changes nothing.
    void setScope(std::shared_ptr<const RailsScope> scope);
    // The scope's uris as last given; empty without a scope.
    std::vector<std::string> scopeURIs() const { return m_namedScope ? m_namedScope->uris() : std::vector<std::string>{}; }
    // The photos the live lists speak for. Given (with live lists): the
    // store's decisions of the scope's other photos follow the live ones.
    void setLiveMembers(std::optional<std::vector<std::string>> uris);
    // Awaited after a successful commit, before the summary shows.
    void setOnCommitted(CommittedAction action) { m_commitFlow->setOnCommitted(std::move(action)); }
    // Given: shown instead of the store's lists, photos outside the scope too.
    void setLiveRejected(std::optional<sources::DedupAssetList> assets);
    void setLiveKept(std::optional<sources::DedupAssetList> assets);
    // Given: the only ratings of the kept photos (the store is not asked).
    void setLiveKeptRatings(std::optional<RatingMap> ratings);
    // Given: undo calls only these; the store and the photo are left alone.
    void setOnUndo(AssetAction action) { m_onUndo = std::move(action); }
    void setOnUndoKeep(AssetAction action) { m_onUndoKeep = std::move(action); }

    // ---- Lists.
    DecisionAssetListModel* rejectedAssets() const { return m_rejected; }
    DecisionAssetListModel* keptAssets() const { return m_kept; }
    RejectDestinationTexts* destinationTexts() const { return m_texts; }
    QString scopeNoun() const { return QStringLiteral("group"); }
    QString keptWhatsThisText() const;
    std::optional<decisions::Rating> keptRating(const std::string& uri) const;

    bool darkRails() const { return m_darkRails; }
    void setDarkRails(bool value);
    bool isStackRankRail() const { return m_liveRejected.has_value(); }
    bool isCommitting() const;
    bool undoEnabled() const { return !isCommitting(); }

    Q_INVOKABLE void undoReject(const QString& uri);
    Q_INVOKABLE void undoKeep(const QString& uri);

    // ---- Sheets and dialogs.
    bool showRejectedSheet() const { return m_showRejectedSheet; }
    void setShowRejectedSheet(bool value);
    bool showKeptSheet() const { return m_showKeptSheet; }
    void setShowKeptSheet(bool value);
    RailsCommitFlow* commitFlow() const { return m_commitFlow; }
    bool isBusy() const;
    // A list is being laid out on a worker; its rows land in a later turn.
    bool isRefreshing() const { return m_keptBuild.has_value() || m_rejectedBuild.has_value(); }

Q_SIGNALS:
    void darkRailsChanged();
    void liveListsChanged();
    void isCommittingChanged();
    void showRejectedSheetChanged();
    void showKeptSheetChanged();
    void isBusyChanged();
    void keptWhatsThisTextChanged();

private:
    const decisions::ReviewDecisionReader* store() const;
    void refreshRejected();
    void refreshKept();
    // A change of the store's orders: the named photos move in the list by
    // rows, found in proportion to the change; a change of all of them, or
    // a list of the screen's own, is built whole.
    void rejectedOrderChanged(const decisions::ReviewDecisionReader::ChangedPhotos& changes);
    void keptOrderChanged(const decisions::ReviewDecisionReader::ChangedPhotos& changes);
    // The store's photos of the scope among `uris` into `list` as they
    // stand; answers the entries that left or were replaced.
    std::vector<DecisionAssetListModel::Entry> applyStoreChanges(DecisionAssetListModel& list,
                                                                 const std::vector<std::string>& uris, bool kept);
    void announceKeptFolderPhotos();
    // A whole order the store handed with a list made on a worker
    // (`changes.base`): the scope's rows are laid out on a worker, and the
    // photos named since follow from the store once they land.
    void buildFromBase(bool kept, const decisions::ReviewDecisionReader::ChangedPhotos& changes);
    struct Built;
    void takeBuilt(bool kept, Built built);
    // The store's photos of the scope that the live lists do not speak for.
    sources::DedupAssetList beyondLive(sources::DedupAssetList stored) const;
    bool speaksForLive(const std::string& uri) const;
    // Sends isBusy when it differs from what was sent.
    void announceState();
    // Whether the photos kept, else the scope's, are a folder's.
    bool keepsFolderPhotos() const;

    DecisionRailsServices m_services;
    platform::DefaultsStore& m_defaults;
    DecisionAssetListModel* m_rejected;
    DecisionAssetListModel* m_kept;
    RejectDestinationTexts* m_texts;
    RailsCommitFlow* m_commitFlow = nullptr;

    // The scope's uris, made when a list is filtered by them.
    const std::unordered_set<std::string_view>& scope();

    // The scope's photos, which keep alive the uris m_scope views: a
    // library root's 50,000 uris are not copied on every change of scope.
    std::shared_ptr<const sources::DedupAssetList> m_scopeAssets;
    // Or the scope it was given by name.
    std::shared_ptr<const RailsScope> m_namedScope;
    // Made from m_scopeAssets on first use: a folder's hundred thousand
    // uris are hashed only when there are decisions to filter, not at every
    // batch of its load.
    std::optional<std::unordered_set<std::string_view>> m_scope;
    std::optional<std::unordered_set<std::string>> m_liveMembers;
    std::optional<sources::DedupAssetList> m_liveRejected;
    std::optional<sources::DedupAssetList> m_liveKept;
    std::optional<RatingMap> m_liveKeptRatings;
    AssetAction m_onUndo;
    AssetAction m_onUndoKeep;
    bool m_darkRails = false;

    bool m_showRejectedSheet = false;
    bool m_showKeptSheet = false;
    bool m_announcedBusy = false;
    bool m_keptFolderPhotos = false;
    // The kept photos that are not a folder's, so that a change of a few
    // does not look at them all.
    std::size_t m_keptElsewhere = 0;
    // A list being laid out on a worker: the photos named since its base
    // was made.
    struct Build {
        std::unordered_set<std::string> named;
    };
    std::optional<Build> m_keptBuild;
    std::optional<Build> m_rejectedBuild;
    // The workers' lists; a newer one, or a list read whole, drops the
    // older. Last, so that they go before what their answers use.
    platform::LatestWork m_keptBuilding;
    platform::LatestWork m_rejectedBuilding;
};

} // namespace pq::ui::rails
