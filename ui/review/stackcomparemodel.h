// The state of one open stack on the review screen: the undecided photos (the
// rail) with the focused one (its part StackCompareRail), the rating of every
// decided photo, the kept and rejected photos newest decision first, the zoom
// of the focused photo (its part StackCompareZoom) and a short status line.
// The screen makes one model per stack it shows, and redraws from its
// properties.
//
// The ratings are the review-decision store's: the model reads them there at
// creation and follows the store's change signals, so a decision made
// elsewhere (by another machine or the command line, once the store has
// loaded it; on the list's rails) shows at once; a photo decided elsewhere
// while it is focused stays in view with its rating. The model never writes the store: the screen's controller
// rates, withdraws and concludes there, and then calls the operation of the
// model that shows what it did (focusedPhotoRated(), undo(), …).
//
// Operations change the state completely first and then send the change
// signals of what really changed, its parts' included (StackCompareChanges);
// animations are the view's business.
//
// Threads: main thread only, torn down there too.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "decisions/rating.h"
#include "kit/browserlistfilter.h"
#include "kit/reviewplan.h"
#include "sources/contracts/dedupasset.h"
#include "ui/review/ratingundoentry.h"
#include "ui/review/stackcentermode.h"
#include "ui/review/stackcomparechanges.h"
#include "ui/review/stackcomparerail.h"
#include "ui/review/stackcomparezoom.h"

namespace pq::decisions {
class ReviewDecisionReader;
}

namespace pq::ui::review {

class StackCompareModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A compare model is made by the review screen.")
    Q_PROPERTY(QStringList members READ memberURIs NOTIFY membersChanged FINAL)
    Q_PROPERTY(QStringList rejectedOrdered READ rejectedURIs NOTIFY rejectedOrderedChanged FINAL)
    Q_PROPERTY(QStringList keptOrdered READ keptURIs NOTIFY keptOrderedChanged FINAL)
    Q_PROPERTY(pq::ui::review::StackCompareRail* rail READ rail CONSTANT FINAL)
    // uri -> Rating for every rated member.
    Q_PROPERTY(QVariantMap ratings READ ratingsMap NOTIFY ratingsChanged FINAL)
    // "grid" or "flip".
    Q_PROPERTY(QString centerMode READ centerModeRaw WRITE setCenterModeRaw NOTIFY centerModeChanged FINAL)
    Q_PROPERTY(pq::ui::review::StackCompareZoom* zoom READ zoom CONSTANT FINAL)
    // Empty when there is none; writing an empty text clears it.
    Q_PROPERTY(QString statusMessage READ statusMessageText WRITE setStatusMessageText NOTIFY statusMessageChanged FINAL)
    Q_PROPERTY(bool isFinished READ isFinished NOTIFY isFinishedChanged FINAL)
    Q_PROPERTY(bool allMembersRated READ allMembersRated NOTIFY allMembersRatedChanged FINAL)
    Q_PROPERTY(QString decisionSummaryText READ decisionSummaryText NOTIFY decisionSummaryTextChanged FINAL)

public:
    using Rating = decisions::Rating;
    using Ratings = std::unordered_map<std::string, Rating>;

    // Nothing for a stack without members and without recommended photos
    // (there is no photo to put first), or one holding something other than a
    // photo record: the review shows its unavailable state instead. Without a
    // store every photo stays undecided; the store must outlive the model.
    static std::unique_ptr<StackCompareModel> make(const kit::DuplicateStack& stack, kit::BrowserListFilter listFilter,
                                                   const decisions::ReviewDecisionReader* decisions,
                                                   const std::optional<std::string>& initialFocusURI = std::nullopt);
    ~StackCompareModel() override;

    // Fixed at creation (until removeMembers()).
    const kit::DuplicateStack& stack() const { return m_stack; }
    // The stack's own lists as photo records, as given: the stack's decision
    // is filed by them.
    const sources::DedupAssetList& stackMembers() const { return m_stackMembers; }
    const sources::DedupAssetList& stackRecommended() const { return m_stackRecommended; }
    // Capture order.
    const sources::DedupAssetList& members() const { return m_members; }
    // The member with this uri, or null.
    sources::DedupAssetRef member(const std::string& uri) const;
    // Null only once removeMembers() took every photo.
    const sources::DedupAssetRef& bestPick() const { return m_bestPick; }
    kit::BrowserListFilter listFilter() const { return m_listFilter; }
    const std::unordered_set<std::string>& recommendedURIs() const { return m_recommendedURIs; }
    // bestPick, then the other members in capture order.
    const sources::DedupAssetList& preferredOrder() const { return m_preferredOrder; }
    // Where the ratings are read; none without a store.
    const decisions::ReviewDecisionReader* decisionStore() const;

    // Published state.
    const sources::DedupAssetList& rejectedOrdered() const { return m_rejectedOrdered; }
    const sources::DedupAssetList& keptOrdered() const { return m_keptOrdered; }
    StackCompareRail* rail() const { return m_rail.get(); }
    // The store's ratings of the members, as last taken: after each
    // operation, and at each change signal of the store.
    const Ratings& ratings() const { return m_ratings; }
    std::optional<Rating> rating(const std::string& uri) const;
    StackCenterMode centerMode() const { return m_centerMode; }
    void setCenterMode(StackCenterMode mode);
    StackCompareZoom* zoom() const { return m_zoom.get(); }
    const std::optional<QString>& statusMessage() const { return m_statusMessage; }
    void setStatusMessage(std::optional<QString> message);
    bool isFinished() const { return m_isFinished; }

    // What the controller wrote into the store, shown. Each takes the
    // photo's rating from the store.
    // The focused photo was rated (or its rating withdrawn): it moves to the
    // front of its list. animated false leaves no photo focused: the screen
    // slides the photo away first and then calls the rail's
    // focusNextUnrated().
    void focusedPhotoRated(bool animated);
    // The focused photo's rating was withdrawn (Clear Rating): it stays
    // focused and the status says so. Nothing at all (no status either)
    // without a focused photo.
    void focusedRatingCleared();
    // A photo shown rejected (kept) was taken back off its rail: it is
    // focused and the status says so. Nothing for a photo not shown so.
    void restoreRejected(const std::string& uri);
    void restoreKept(const std::string& uri);
    // The entry's photo went back to its rating before: it shows in its
    // list, or, undecided, on the rail and focused; the status says so.
    void undo(const RatingUndoEntry& entry);
    void refreshFinished();
    QString decisionSummaryText() const;

    // Concluding the stack.
    // Every member rated, under the "everything" list filter.
    bool allMembersRated() const;
    // The finishing decisions (the review service's finishingDecisions()
    // over members(), recommendedURIs() and ratings()) were written: the
    // photos take them, each to the front of its list.
    void finishStack();
    // The keepers and the stack's filed decision: StackCompareConclusion.

    // After a commit carried these photos away: they leave the stack, the
    // members, the ratings and both lists, so a later save cannot stage them
    // again.
    void removeMembers(const std::unordered_set<std::string>& uris);
    // While held, the store's changes wait (a commit closes the decisions of
    // its photos before they leave the stack); released, they show.
    void holdDecisions(bool held);

    // For QML.
    QStringList memberURIs() const;
    QStringList rejectedURIs() const;
    QStringList keptURIs() const;
    QVariantMap ratingsMap() const;
    QString centerModeRaw() const;
    void setCenterModeRaw(const QString& raw);
    QString statusMessageText() const;
    void setStatusMessageText(const QString& text);

Q_SIGNALS:
    void membersChanged();
    void rejectedOrderedChanged();
    void keptOrderedChanged();
    void ratingsChanged();
    void centerModeChanged();
    void statusMessageChanged();
    void isFinishedChanged();
    void allMembersRatedChanged();
    void decisionSummaryTextChanged();

private:
    using Changes = StackCompareChanges::Scope;

    StackCompareModel(kit::DuplicateStack stack, sources::DedupAssetList members, sources::DedupAssetList stackMembers,
                      sources::DedupAssetList stackRecommended, kit::BrowserListFilter listFilter,
                      const decisions::ReviewDecisionReader* decisions, const std::optional<std::string>& initialFocusURI);

    // The store's rating of a photo; none without a store.
    std::optional<Rating> decidedRating(const std::string& uri) const;
    // Takes the store's rating of one photo, into its list (to the front
    // when it changed, or when `toFront`); whether the rating changed.
    bool takeRating(const sources::DedupAssetRef& photo, bool toFront);
    // Every member takes the store's rating; the focused photo stays on the
    // rail even when it is decided now.
    void followDecisions();
    // Internal steps; the public operations wrap them in one Changes scope.
    void refreshFinishedImpl();
    void setStatus(std::optional<QString> message);
    void moveToFront(sources::DedupAssetList& list, const sources::DedupAssetRef& asset, unsigned dirty);
    void removeURI(sources::DedupAssetList& list, const std::string& uri, unsigned dirty);
    static std::unordered_set<std::string> uriSet(const sources::DedupAssetList& assets);
    void restore(const std::string& uri, bool rejected);
    void publish();

    kit::DuplicateStack m_stack;
    sources::DedupAssetList m_stackMembers;
    sources::DedupAssetList m_stackRecommended;
    sources::DedupAssetList m_members;
    sources::DedupAssetRef m_bestPick;
    kit::BrowserListFilter m_listFilter;
    std::unordered_set<std::string> m_recommendedURIs;
    sources::DedupAssetList m_preferredOrder;
    QPointer<const decisions::ReviewDecisionReader> m_decisions;
    bool m_decisionsHeld = false;
    bool m_decisionsChangedWhileHeld = false;

    sources::DedupAssetList m_rejectedOrdered;
    sources::DedupAssetList m_keptOrdered;
    Ratings m_ratings;
    StackCenterMode m_centerMode = StackCenterMode::flip;
    std::optional<QString> m_statusMessage;
    bool m_isFinished = false;

    // What observers last saw of the derived values.
    QString m_publishedFocusedURI;
    QString m_publishedSummary;
    bool m_publishedAllRated = false;
    StackCompareChanges m_changes{[this] { publish(); }};
    std::unique_ptr<StackCompareZoom> m_zoom;
    std::unique_ptr<StackCompareRail> m_rail;
};

} // namespace pq::ui::review
