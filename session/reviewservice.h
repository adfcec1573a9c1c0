// Deciding in the review and on its rails: rating and withdrawing a photo,
// taking ratings back one at a time across the stacks of a review (the
// review's undo history stands behind it), finishing a stack by accepting
// its recommendation (for the review and the command line alike), the hold
// on rejecting while decisions are not all known, and marking a favourite in
// the photo library. The screens turn input into these calls and show what
// the decision store publishes (its reader()); they write no decision
// themselves.
//
// A value over the session's parts: cheap to make, one per screen, each
// sharing the store and, for a review, the review's history.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <QString>

#include <qcoro/qcorotask.h>

#include "decisions/rating.h"
#include "decisions/stackfinishing.h"
#include "decisions/stackoutcome.h"
#include "session/ratingundostack.h"
#include "sources/contracts/dedupasset.h"

namespace pq::sources {
class PhotosDedupAsset;
}

namespace pq::decisions {
class ReviewDecisionPersistence;
class ReviewDecisionReader;
class ReviewDecisionStore;
} // namespace pq::decisions

namespace pq::session {

class PelloquintSession;

class ReviewService {
public:
    // Marks a library photo as favourite in the photo library; throws when
    // that fails.
    using LibraryFavoriteWriter = std::function<QCoro::Task<void>(std::shared_ptr<sources::PhotosDedupAsset>)>;

    struct Parts {
        // None: every photo stays undecided, nothing is written.
        decisions::ReviewDecisionStore* decisions = nullptr;
        // None: rejecting never waits.
        const decisions::ReviewDecisionPersistence* persistence = nullptr;
        // None: the photo library's own call.
        LibraryFavoriteWriter favoriteWriter{};
    };

    // The session's store and persistence.
    static Parts partsOf(const PelloquintSession& session);

    // `history`: the review's undo history (none: nothing can be taken back).
    explicit ReviewService(Parts parts, RatingUndoStack* history = nullptr);

    // What the screens show of the decisions; none without a store.
    const decisions::ReviewDecisionReader* reader() const;
    std::optional<decisions::Rating> rating(const std::string& uri) const;

    // Records the rating.
    void rate(const sources::DedupAssetRef& photo, decisions::Rating rating);
    // Withdraws the photo's rating; whether it had one.
    bool clear(const sources::DedupAssetRef& photo);
    // Takes a photo off a rail: only what the rail stood for (a keep made
    // meanwhile is not withdrawn with a photo off the Rejected rail, nor the
    // other way round). Whether the photo was there.
    bool withdrawRejected(const std::string& uri);
    bool withdrawKept(const std::string& uri);
    // Files the stack's decision once every member is rated; whether one was
    // filed.
    bool concludeStack(const sources::DedupAssetList& members, const sources::DedupAssetList& recommended);
    // What finishing the stack decides by the one rule of accepting its
    // recommendation (decisions::finishingDecisions()): a decision for each
    // member not yet decided, in `members` order. `shown`: the ratings the
    // review shows of the stack, which then say what is decided; a stack
    // with none was not touched and finishing it decides nothing. Without
    // them, the decisions in the store (the command line).
    std::vector<decisions::FinishingDecision> finishingDecisions(const sources::DedupAssetList& members,
                                                                 const std::unordered_set<std::string>& recommendedURIs,
                                                                 const decisions::StackRatings* shown = nullptr) const;
    // A stack to finish by accepting its recommendation.
    struct StackToFinish {
        // The photos finishing decides for, in the order it rates them.
        sources::DedupAssetList members;
        // The stack whose decision is filed: its members (the review may
        // show fewer under its list filter) and its recommendation.
        sources::DedupAssetList stackMembers;
        sources::DedupAssetList recommended;
        // The ratings the review shows (see finishingDecisions()); none: the
        // store's decisions.
        const decisions::StackRatings* shown = nullptr;
        // The review's queue item the ratings go into the undo history
        // under; none: they are not recorded.
        std::optional<std::string> historyItemID;
    };
    struct FinishedStack {
        // The ratings given, in member order.
        std::vector<decisions::FinishingDecision> decided;
        // Set when finishing would reject what was not recommended while the
        // decisions are not all known (decisionDependentHoldTitle()):
        // nothing was rated or filed.
        std::optional<QString> heldBy;
    };
    // Finishes the stack, for the review and the command line alike: every
    // member not yet decided is rated by finishingDecisions(), the stack's
    // decision filed after each rating as after any rating of the review
    // (once, when none was given), and the ratings recorded in the history.
    FinishedStack finishStack(const StackToFinish& stack);
    // The command line's: the whole stack, by the store's decisions. The
    // ratings given, in member order.
    std::vector<decisions::FinishingDecision> finishStack(const sources::DedupAssetList& members,
                                                          const sources::DedupAssetList& recommended);

    // Why rejecting what was not recommended waits (the problem's title);
    // none when it need not.
    std::optional<QString> decisionDependentHoldTitle() const;

    // A library photo rated favourite, where the settings ask for it: marks
    // it favourite in the library too (only ever set; a later keep, reject, clear or undo
    // leaves it). `onFailed` runs on the main thread when that failed.
    void writeFavoriteToLibrary(const sources::DedupAssetRef& photo, std::function<void()> onFailed) const;

    // The undo history.
    RatingUndoStack* history() const { return m_history; }
    // A rating given in a stack of the review, to be taken back later.
    void recordRating(RatingUndoEntry entry);
    // The newest rating, taken off the history; none when it is empty.
    std::optional<RatingUndoEntry> takeNewestRating();
    // Gives the entry's photo the rating it had before the entry.
    void takeBack(const RatingUndoEntry& entry, const sources::DedupAssetRef& photo);
    // Forgets the ratings of a photo taken back elsewhere (a rail, a file
    // gone).
    void forgetRatings(const std::string& uri);

private:
    Parts m_parts;
    RatingUndoStack* m_history = nullptr;
};

} // namespace pq::session
