// The state of one open stack on the review screen: the undecided photos (the
// rail) with the focused one (its part StackCompareRail), the rating of every
// decided photo, the kept and rejected photos newest decision first, the zoom
// of the focused photo (its part StackCompareZoom) and a short status line.
// The screen makes one model per stack it shows, calls its operations as the
// user rates, steps, undoes and zooms, and redraws from its properties. Every rating is mirrored onto the photo's analysis
// record; the review-decision store is written only through
// StackCompareConclusion.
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
    using DecidedPhoto = std::pair<std::string, Rating>;

    // Nothing for a stack without members and without recommended photos
    // (there is no photo to put first), or one holding something other than a
    // photo record: the review shows its unavailable state instead.
    static std::unique_ptr<StackCompareModel> make(const kit::DuplicateStack& stack, kit::BrowserListFilter listFilter,
                                                   const std::optional<std::string>& initialFocusURI = std::nullopt);
    ~StackCompareModel() override;

    // Fixed at creation (until removeMembers()).
    const kit::DuplicateStack& stack() const { return m_stack; }
    // Capture order.
    const sources::DedupAssetList& members() const { return m_members; }
    // Null only once removeMembers() took every photo.
    const sources::DedupAssetRef& bestPick() const { return m_bestPick; }
    kit::BrowserListFilter listFilter() const { return m_listFilter; }
    const std::unordered_set<std::string>& recommendedURIs() const { return m_recommendedURIs; }
    // bestPick, then the other members in capture order.
    const sources::DedupAssetList& preferredOrder() const { return m_preferredOrder; }

    // Published state.
    const sources::DedupAssetList& rejectedOrdered() const { return m_rejectedOrdered; }
    const sources::DedupAssetList& keptOrdered() const { return m_keptOrdered; }
    StackCompareRail* rail() const { return m_rail.get(); }
    const Ratings& ratings() const { return m_ratings; }
    std::optional<Rating> rating(const std::string& uri) const;
    StackCenterMode centerMode() const { return m_centerMode; }
    void setCenterMode(StackCenterMode mode);
    StackCompareZoom* zoom() const { return m_zoom.get(); }
    const std::optional<QString>& statusMessage() const { return m_statusMessage; }
    void setStatusMessage(std::optional<QString> message);
    bool isFinished() const { return m_isFinished; }

    // The rating an analysis record carries: hidden wins over favourite; no
    // record, or no favourite flag, is unrated.
    static std::optional<Rating> recordedRating(const sources::DedupAsset& asset);

    // Rating the focused photo (none takes its rating back). animated false
    // leaves no photo focused: the screen slides the photo away first and
    // then calls the rail's focusNextUnrated().
    void rate(std::optional<Rating> rating, bool animated);
    void storeRating(std::optional<Rating> rating, const sources::DedupAssetRef& asset);
    // Takes back the focused photo's rating; nothing at all (no status
    // either) when it has none.
    void clearFocusedRating();
    void restoreRejected(const std::string& uri);
    void restoreKept(const std::string& uri);
    void undo(const RatingUndoEntry& entry);
    void refreshFinished();
    QString decisionSummaryText() const;

    // Concluding the stack.
    // Every member rated, under the "everything" list filter.
    bool allMembersRated() const;
    // Decides every unrated photo once at least one is rated: recommended or
    // favourite photos are kept, the others rejected. The decided
    // photos in capture order.
    std::vector<DecidedPhoto> finishStack();
    // The keepers and the stack's filed decision: StackCompareConclusion.

    // After a commit carried these photos away: they leave the stack, the
    // members, the ratings and both lists, so a later save cannot stage them
    // again.
    void removeMembers(const std::unordered_set<std::string>& uris);
    // Unrated members whose analysis record now carries a rating (written by
    // decisions resolved from another machine) take it and leave the rail.
    void adoptRecordedRatings();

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
                      const std::optional<std::string>& initialFocusURI);

    // Internal steps; the public operations wrap them in one Changes scope.
    void storeRatingImpl(std::optional<Rating> rating, const sources::DedupAssetRef& asset);
    void refreshFinishedImpl();
    void setStatus(std::optional<QString> message);
    void moveToFront(sources::DedupAssetList& list, const sources::DedupAssetRef& asset, unsigned dirty);
    void removeURI(sources::DedupAssetList& list, const std::string& uri, unsigned dirty);
    sources::DedupAssetRef memberWithURI(const std::string& uri) const;
    static std::unordered_set<std::string> uriSet(const sources::DedupAssetList& assets);
    void restore(const std::string& uri, bool rejected);
    void publish();

    kit::DuplicateStack m_stack;
    // The stack's own lists, as given: the stack decision is filed by them.
    sources::DedupAssetList m_stackMembers;
    sources::DedupAssetList m_stackRecommended;
    sources::DedupAssetList m_members;
    sources::DedupAssetRef m_bestPick;
    kit::BrowserListFilter m_listFilter;
    std::unordered_set<std::string> m_recommendedURIs;
    sources::DedupAssetList m_preferredOrder;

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
