// The controller of one compare screen: the screen of the review queue's
// current stack, made anew whenever another stack becomes current. It owns
// the stack's compare model and drives it: a rating is written into the
// review-decision store at once (the model shows what the store holds),
// recorded in the queue's shared undo history, and in single-photo mode
// carries the photo out of the picture with the decision slide before the
// next photo is focused. It also writes a favourite into the photo library
// when the user wants that, puts undone, cleared and restored ratings back
// into the store, and asks for a reject destination as soon as a rejected
// photo's source has none.
//
// It also finishes the stack and moves on, steps between photos and stacks,
// takes the photo drag, and keeps the decision rails around the content.
// Its parts, each made by it and shown to QML as a constant property: the
// presentation (the decision slide, the drag offset, the focused photo's
// picture), the reject-destination prompt, the screen's state (titles,
// input switches, help), the centre area's state, and the command
// dispatcher. The operations the dispatcher calls are virtual so a test can
// record them. All delayed steps run on the services' clock.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "decisions/rating.h"
#include "kit/reviewplan.h"
#include "session/reviewservice.h"
#include "sources/contracts/dedupasset.h"
#include "ui/common/delayedaction.h"
#include "ui/review/comparedetails.h"
#include "ui/review/decisionslide.h"
#include "ui/review/ratingundoentry.h"
#include "ui/review/reviewservices.h"
#include "ui/review/stackcomparecenter.h"
#include "ui/review/stackcomparecommands.h"
#include "ui/review/stackcomparemodel.h"
#include "ui/review/stackcomparepresentation.h"
#include "ui/review/stackcompareprompt.h"
#include "ui/review/stackcomparescreenstate.h"
#include "ui/review/stackqueueitem.h"
#include "ui/review/stackreviewqueue.h"

namespace pq::ui::rails {
class DecisionRailsController;
}

namespace pq::ui::review {

class StackCompareController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A compare screen's controller is made by the review screen.")

    Q_PROPERTY(pq::ui::review::StackCompareModel* model READ modelObject CONSTANT FINAL)
    Q_PROPERTY(pq::ui::review::StackReviewQueue* queue READ queueObject CONSTANT FINAL)
    Q_PROPERTY(pq::session::RatingUndoStack* undoStack READ undoStackObject CONSTANT FINAL)
    Q_PROPERTY(pq::ui::review::CompareDetails* details READ details CONSTANT FINAL)
    // The queue item this screen shows.
    Q_PROPERTY(QString stackItemID READ stackItemIDText CONSTANT FINAL)
    // The screen's parts.
    Q_PROPERTY(pq::ui::review::StackComparePresentation* presentation READ presentation CONSTANT FINAL)
    Q_PROPERTY(pq::ui::review::StackComparePrompt* prompt READ prompt CONSTANT FINAL)
    Q_PROPERTY(pq::ui::review::StackCompareScreenState* screen READ screen CONSTANT FINAL)
    Q_PROPERTY(pq::ui::review::StackCompareCenter* center READ center CONSTANT FINAL)
    Q_PROPERTY(pq::ui::review::StackCompareCommands* commands READ commands CONSTANT FINAL)
    Q_PROPERTY(bool autoAdvancePending READ autoAdvancePending NOTIFY autoAdvancePendingChanged FINAL)

public:
    // The stack of a queue item from the current library data; none when
    // its photos are gone.
    using ResolveStack = std::function<std::optional<kit::DuplicateStack>(const StackQueueItem&)>;

    static constexpr platform::Duration slideEndDelay = std::chrono::milliseconds(200);
    static constexpr int slideAnimationDurationMs = StackComparePresentation::slideAnimationDurationMs;
    static constexpr int gridRatingAnimationMs = 200;
    // Above this zoom swipes and trackpad scrolls leave the photo alone.
    static constexpr double swipeMaxScale = StackCompareScreenState::swipeMaxScale;
    static constexpr platform::Duration autoAdvanceDelay = std::chrono::milliseconds(450);
    static constexpr platform::Duration caretFlashDuration = StackCompareCenter::caretFlashDuration;
    static constexpr int caretFlashInDurationMs = StackCompareCenter::caretFlashInDurationMs;
    static constexpr int caretFlashOutDurationMs = StackCompareCenter::caretFlashOutDurationMs;
    // How far a released drag must have gone to step or rate.
    static constexpr double dragActionDistance = 64.0;
    // Above this zoom a drag neither steps nor rates.
    static constexpr double dragZoomLimit = 1.05;
    // What the next stack shows when a rating key only opened it.
    static constexpr const char* movedOnByKeyText = "Next stack · that key rated nothing";
    // A rating key for a finished stack while the sheet that asks where
    // rejects go waits to open.
    static constexpr const char* ratedNothingBeforePromptText = "Choose where rejects go first · that key rated nothing";
    // Before the reason, when finishing would reject what was not
    // recommended while the decisions are not all known.
    static constexpr const char* nothingRejectedText = "Nothing rejected · ";

    // `queue` must outlive the controller; `itemID` is the id of the queue
    // item whose stack the model shows.
    StackCompareController(std::unique_ptr<StackCompareModel> model, StackReviewQueue& queue, std::string itemID,
                           ReviewServices services, ResolveStack resolveStack, std::function<void()> onFinishedQueue,
                           QObject* parent = nullptr);
    ~StackCompareController() override;

    StackCompareModel& model() const { return *m_model; }
    StackReviewQueue& queue() const { return *m_queue; }
    const std::string& stackItemID() const { return m_itemID; }
    const ReviewServices& services() const { return m_services; }
    session::ReviewService& review() { return m_review; }
    const ResolveStack& resolveStack() const { return m_resolveStack; }
    const std::function<void()>& onFinishedQueue() const { return m_onFinishedQueue; }

    StackComparePresentation* presentation() const { return m_presentation.get(); }
    StackComparePrompt* prompt() const { return m_prompt.get(); }
    StackCompareScreenState* screen() const { return m_screen.get(); }
    StackCompareCenter* center() const { return m_center.get(); }
    StackCompareCommands* commands() const { return m_commands.get(); }

    // ---- Rating (every path writes the store before the model shows it).
    // Rates the focused photo; `startOffset`
    // is where the slide starts (the drag's offset, or zero). Nothing without
    // a focused photo, and nothing while a slide runs: a photo focused during
    // the slide keeps its state until the slide has ended.
    Q_INVOKABLE void rateFocusedPhoto(pq::decisions::Rating rating, QSizeF startOffset = QSizeF(0, 0));
    // Pushes an undo entry for the current queue item unless the photo
    // already has this rating.
    void recordUndo(const sources::DedupAssetRef& photo, decisions::Rating rating);
    // The grid's path of a rating.
    void applyRating(decisions::Rating rating, const sources::DedupAssetRef& photo);
    // Marks a library photo as favourite in the photo library when the user
    // wants that; a failure only shows in the model's status line.
    void writeFavoriteToLibraryIfEnabled(const sources::DedupAssetRef& photo);

    // ---- Undo.
    // Takes back the newest rating of the review, in this stack or, by
    // selecting it, in the stack it was given in.
    Q_INVOKABLE void undoLastRating();
    // Through the review service: the entry's photo gets its rating back.
    void applyUndoEntryToDecisionStore(const RatingUndoEntry& entry);
    // Clear Rating right after the stack's last rating (its photo still
    // sliding away, or the finished stack waiting to move on): that rating
    // is taken back as an undo would, and the stack stays. False when it is
    // not that moment.
    bool takeBackFinishingRating();
    // The photo of an entry: among this stack's photos, else among those of
    // the entry's own stack.
    sources::DedupAssetRef assetFor(const RatingUndoEntry& entry) const;

    // ---- The photo drag and the auto-advance.
    // Once every photo is rated: waits, then finishes the stack and moves on.
    virtual void scheduleAutoAdvanceIfFinished();
    // The photo-navigation drag: its translation while it moves, and at its
    // end.
    Q_INVOKABLE virtual void photoDragChanged(QSizeF translation);
    Q_INVOKABLE virtual void photoDragEnded(QSizeF translation);

    // The pending auto-advance, run on the services' clock.
    ui::DelayedAction& autoAdvance() { return m_autoAdvance; }
    bool autoAdvancePending() const { return m_autoAdvance.isPending(); }
    void cancelAutoAdvance();

    // ---- Finishing a stack and moving on; virtual so a test can record
    // what the dispatcher calls.
    Q_INVOKABLE virtual void finishStackAndAdvance();
    Q_INVOKABLE void moveToAdjacentStack(int step);
    Q_INVOKABLE virtual void stepFocus(int step);
    Q_INVOKABLE virtual void swipeFocus(int step);
    // The Previous and Next buttons.
    Q_INVOKABLE void navigate(int step) { swipeFocus(step); }
    // A grid tile: focuses the photo and shows it alone.
    Q_INVOKABLE virtual void openPhoto(const QString& uri);
    Q_INVOKABLE void openFocusedPhoto();

    // Photos gone from the library data (a commit here or by another
    // process, a file moved or deleted outside): they leave the stack, its
    // rails and its undo history in this turn; a stack left empty moves on.
    void photosGone(const std::unordered_set<std::string>& uris);
    // What the screen says when a photo it showed is gone.
    static constexpr const char* photoGoneText = "That photo\u2019s file is gone \u00B7 moved or deleted outside Pelloquintar";

    // The screen is going away: nothing delayed runs any more, and no
    // command is taken.
    void retire();
    bool isRetired() const { return m_retired; }

    // For QML.
    StackCompareModel* modelObject() const { return m_model.get(); }
    CompareDetails* details() const { return m_details.get(); }
    StackReviewQueue* queueObject() const { return m_queue; }
    session::RatingUndoStack* undoStackObject() const { return &m_queue->undoStack(); }
    QString stackItemIDText() const { return QString::fromStdString(m_itemID); }

    // ---- The decision rails around the content.
    // This stack's kept and rejected photos as the model has them, undone
    // through this screen, and the commit of the rejected ones; null without
    // a session. While the rails are busy (a sheet, a dialog or a commit is
    // up) the screen keeps its stack: a pending auto-advance waits and starts
    // again once they are idle; finishing and stack moves do nothing; the
    // decisions changed elsewhere meanwhile show once they are idle.
    Q_PROPERTY(pq::ui::rails::DecisionRailsController* rails READ rails CONSTANT FINAL)
    Q_MOC_INCLUDE("ui/rails/decisionrailscontroller.h")

public:
    rails::DecisionRailsController* rails() const { return m_rails; }
    bool railsBusy() const;

Q_SIGNALS:
    void autoAdvancePendingChanged();
    // The screen asks to be closed (Escape in the grid, on one photo, or
    // when the review has no stack left).
    void dismissRequested();

protected:
    // The screen decides through the review service (review()): a rating,
    // its withdrawal, and the stack's conclusion, which the store files from
    // the ratings it holds once every photo is rated. The model follows the
    // store and shows each change.
    // The rating, and for a photo of this stack the stack's conclusion.
    void writeRating(const sources::DedupAssetRef& photo, decisions::Rating rating);
    void persistDecisions();
    // Clear Rating: withdraws the focused photo's rating, when it has one.
    void clearFocusedRating();
    // A photo taken back off the Rejected (Kept) rail.
    void restoreFromRail(const std::string& uri, bool rejected);
    // The model takes the rating (focusing the next photo or not), the store
    // saves it, and the destination prompt and the library's heart follow.
    void recordRated(const sources::DedupAssetRef& photo, decisions::Rating rating, bool focusNext);
    void clearDecisionSlide();

private:
    // The parts reach the slide's end and the drag's reset.
    friend class StackCompareCommands;
    friend class StackCompareScreenState;

    void startDecisionSlide(const sources::DedupAssetRef& photo, decisions::Rating rating, QSizeF startOffset);
    void endDecisionSlide(const std::string& slidURI);
    // A key pressed while the finished stack waits: the next stack opens at
    // once and shows that the key rated nothing.
    void advanceByKey();
    void startAutoAdvance();
    void autoAdvanceFired();
    // Of these photos, those whose files are gone leave everything (through
    // the session, so every view lets them go); whether there were any.
    bool dropGoneFiles(const sources::DedupAssetList& photos);
    void makeRails();
    void railsBusyChanged();
    // After a commit: the committed photos leave the stack, so that a later
    // save cannot stage them again.
    QCoro::Task<> railsCommitted();

    std::unique_ptr<StackCompareModel> m_model;
    // After the model: the details read it.
    std::unique_ptr<CompareDetails> m_details;
    StackReviewQueue* m_queue;
    std::string m_itemID;
    ReviewServices m_services;
    // Over the services' store and the queue's undo history.
    session::ReviewService m_review;
    ResolveStack m_resolveStack;
    std::function<void()> m_onFinishedQueue;
    bool m_retired = false;

    ui::DelayedAction m_decisionSlideEnd;
    ui::DelayedAction m_autoAdvance;

    // Made in this order: each reads the ones before it.
    std::unique_ptr<StackComparePresentation> m_presentation;
    std::unique_ptr<StackComparePrompt> m_prompt;
    std::unique_ptr<StackCompareCenter> m_center;
    std::unique_ptr<StackCompareScreenState> m_screen;
    std::unique_ptr<StackCompareCommands> m_commands;

    rails::DecisionRailsController* m_rails = nullptr;
    // Gives the rails the photos of the review's group and of the stack.
    std::function<void()> m_refreshRailsScope;
    // An auto-advance waits for the rails to be idle.
    bool m_advanceHeld = false;
};

} // namespace pq::ui::review
