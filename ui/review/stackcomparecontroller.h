// The controller of one compare screen: the screen of the review queue's
// current stack, made anew whenever another stack becomes current. It owns
// the stack's compare model and drives it: a rating is written into the
// review decisions at once, recorded in the queue's shared undo history,
// and in single-photo mode carries the photo out of the picture with the
// decision slide before the next photo is focused. It also writes a
// favourite into the photo library when the user wants that, puts undone
// ratings back into the decisions, and asks for a reject destination as
// soon as a rejected photo's source has none.
//
// It is also the screen's state and its command dispatcher: the stack's
// title, when swipes and scrolls may step or rate, the rank coach and the
// help flags it shares with the rest of the window, the pictures and place
// names the view keys on, and one operation per key, swipe or scroll
// command, plus the undos from the toolbar and from the decision rails.
//
// Finishing and moving on, the photo drag and stepping live in
// stackcomparenavigation.cpp; the ones the dispatcher calls are virtual so a
// test can record them. All delayed steps run on the services' clock.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "decisions/rating.h"
#include "kit/reviewplan.h"
#include "sources/contracts/dedupasset.h"
#include "sources/contracts/rejectdestinationrequest.h"
#include "ui/common/delayedaction.h"
#include "ui/common/helpstate.h"
#include "ui/destinations/rejectdestinationsetupcontroller.h"
#include "ui/destinations/rejectdestinationsetupslot.h"
#include "ui/review/comparedetails.h"
#include "ui/review/comparekeycommand.h"
#include "ui/review/decisionslide.h"
#include "ui/review/ratingundoentry.h"
#include "ui/review/reviewservices.h"
#include "ui/review/stackcomparemodel.h"
#include "ui/review/stackqueueitem.h"
#include "ui/review/stackreviewqueue.h"

namespace pq::decisions {
class ReviewDecisionStore;
}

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
    Q_PROPERTY(pq::ui::review::RatingUndoStack* undoStack READ undoStackObject CONSTANT FINAL)
    Q_PROPERTY(pq::ui::review::CompareDetails* details READ details CONSTANT FINAL)
    // The queue item this screen shows.
    Q_PROPERTY(QString stackItemID READ stackItemIDText CONSTANT FINAL)
    // Ratings change the picture at once instead of sliding and animating.
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged FINAL)

    // The decision slide; the other slide properties mean nothing while
    // decisionSlideActive is false.
    Q_PROPERTY(bool decisionSlideActive READ decisionSlideActive NOTIFY decisionSlideChanged FINAL)
    Q_PROPERTY(QString decisionSlideURI READ decisionSlideURI NOTIFY decisionSlideChanged FINAL)
    Q_PROPERTY(bool decisionSlideDown READ decisionSlideDown NOTIFY decisionSlideChanged FINAL)
    Q_PROPERTY(QSizeF decisionSlideStartOffset READ decisionSlideStartOffset NOTIFY decisionSlideChanged FINAL)
    // The pane's picture when it had loaded the photo, else its thumbnail.
    Q_PROPERTY(QString decisionSlideImageSource READ decisionSlideImageSource NOTIFY decisionSlideChanged FINAL)
    // 0 when a slide starts, 1 right after: the view animates towards it
    // with an ease-in of slideAnimationMs.
    Q_PROPERTY(double decisionSlideProgress READ decisionSlideProgress WRITE setDecisionSlideProgress NOTIFY
                   decisionSlideProgressChanged FINAL)
    Q_PROPERTY(int slideAnimationMs READ slideAnimationMs CONSTANT FINAL)

    // The photo's offset under a vertical drag.
    Q_PROPERTY(QSizeF navDrag READ navDrag WRITE setNavDrag NOTIFY navDragChanged FINAL)
    // The picture the focused photo's pane last loaded, and that photo's
    // uri (setFocusImage); empty when none.
    Q_PROPERTY(QString focusImageURI READ focusImageURI NOTIFY focusImageChanged FINAL)
    Q_PROPERTY(QString focusImageSource READ focusImageSource NOTIFY focusImageChanged FINAL)

    // The reject-destination setup sheet is up for this source.
    Q_PROPERTY(bool destinationSetupShown READ destinationSetupShown NOTIFY destSetupChanged FINAL)
    Q_PROPERTY(QString destinationSetupSourceId READ destinationSetupSourceId NOTIFY destSetupChanged FINAL)
    // The setup sheet's own controller, fresh for each request; null when
    // the source is not in the catalog (or no folder chooser was given): the
    // sheet then has no content.
    Q_PROPERTY(pq::ui::destinations::RejectDestinationSetupController* destinationSetup READ destinationSetup NOTIFY
                   destSetupChanged FINAL)

    // The page header: the stack's kind, and its decision summary with the
    // continuation group's title.
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged FINAL)
    // Somewhere to go: another undecided photo, or a stack before or after.
    Q_PROPERTY(bool hasNavigationTargets READ hasNavigationTargets NOTIFY navigationChanged FINAL)
    // The arrows show (none during a slide): in the grid they need a stack
    // before or after, one photo at a time hasNavigationTargets.
    Q_PROPERTY(bool navigationArrowsShown READ navigationArrowsShown NOTIFY navigationChanged FINAL)
    // Swipes and trackpad scrolls step (photoNavEnabled) or rate
    // (rateSwipeEnabled); keys work whatever these say.
    Q_PROPERTY(bool photoNavEnabled READ photoNavEnabled NOTIFY inputSwitchesChanged FINAL)
    Q_PROPERTY(bool rateSwipeEnabled READ rateSwipeEnabled NOTIFY inputSwitchesChanged FINAL)
    // The help: the rank coach, the screen's copy of the What's-This mode,
    // and whether the rails keep their commit coach hidden.
    Q_PROPERTY(pq::ui::HelpState* helpState READ helpState WRITE setHelpState NOTIFY helpChanged FINAL)
    Q_PROPERTY(bool showRankCoach READ showRankCoach NOTIFY helpChanged FINAL)
    Q_PROPERTY(bool whatsThisActive READ whatsThisActive NOTIFY helpChanged FINAL)
    Q_PROPERTY(bool suppressCommitCoach READ suppressCommitCoach NOTIFY helpChanged FINAL)
    // Bumped when a photo of the stack was edited elsewhere (its pictures
    // load again) and when place names arrived.
    Q_PROPERTY(int editedContentToken READ editedContentToken NOTIFY editedContentTokenChanged FINAL)
    Q_PROPERTY(int placeNamesToken READ placeNamesToken NOTIFY placeNamesTokenChanged FINAL)
    // "library", "folder", or empty when no photo is focused.
    Q_PROPERTY(QString focusedPhotoSource READ focusedPhotoSource NOTIFY focusedPhotoSourceChanged FINAL)

public:
    // The stack of a queue item from the current library data; none when
    // its photos are gone.
    using ResolveStack = std::function<std::optional<kit::DuplicateStack>(const StackQueueItem&)>;

    static constexpr const char* favoriteWriteKey = "libraryFavoriteWriteToLibrary";
    static constexpr platform::Duration slideEndDelay = std::chrono::milliseconds(200);
    static constexpr int slideAnimationDurationMs = 175;
    static constexpr int gridRatingAnimationMs = 200;
    // Above this zoom swipes and trackpad scrolls leave the photo alone.
    static constexpr double swipeMaxScale = 1.05;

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
    const ResolveStack& resolveStack() const { return m_resolveStack; }
    const std::function<void()>& onFinishedQueue() const { return m_onFinishedQueue; }

    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);

    // ---- Rating (every path writes the decisions before the model changes).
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
    void applyUndoEntryToDecisionStore(const RatingUndoEntry& entry);
    // The photo of an entry: among this stack's photos, else among those of
    // the entry's own stack.
    sources::DedupAssetRef assetFor(const RatingUndoEntry& entry) const;

    // ---- The decision slide.
    const std::optional<DecisionSlide>& decisionSlide() const { return m_decisionSlide; }
    bool decisionSlideActive() const { return m_decisionSlide.has_value(); }
    QString decisionSlideURI() const;
    bool decisionSlideDown() const;
    QSizeF decisionSlideStartOffset() const;
    QString decisionSlideImageSource() const;
    double decisionSlideProgress() const { return m_decisionSlideProgress; }
    void setDecisionSlideProgress(double progress);
    int slideAnimationMs() const { return slideAnimationDurationMs; }
    // Where the sliding photo stands and how opaque it is, in an area of
    // that height.
    Q_INVOKABLE double slideOffsetY(double progress, double areaHeight) const;
    Q_INVOKABLE double slideOpacity(double progress) const { return DecisionSlide::opacity(progress); }

    QSizeF navDrag() const { return m_navDrag; }
    void setNavDrag(QSizeF drag);
    // The pane's picture of the focused photo, once loaded; empty clears it.
    Q_INVOKABLE void setFocusImage(const QString& uri, const QString& source);
    QString focusImageURI() const { return m_focusImageURI; }
    QString focusImageSource() const { return m_focusImageSource; }
    // The pane's picture of that photo, or none.
    std::optional<QString> focusImage(const std::string& uri) const;

    // ---- The reject-destination prompt.
    const std::optional<pq::destinations::RejectDestinationRequest>& destSetup() const { return m_destSetup; }
    bool destinationSetupShown() const { return m_destSetup.has_value(); }
    QString destinationSetupSourceId() const { return m_destSetup ? m_destSetup->id : QString(); }
    ui::destinations::RejectDestinationSetupController* destinationSetup() const { return m_destinationSetup.controller(); }
    // Opens the setup sheet for the first source of the rejected photos,
    // the photo library first, whose destination is not chosen yet.
    Q_INVOKABLE void promptForRejectDestinationIfNeeded();
    Q_INVOKABLE bool needsRejectDestinationSetup() const;
    Q_INVOKABLE void destinationSetupSaved();
    Q_INVOKABLE void destinationSetupCancelled();

    // ---- Commands: every key, swipe and trackpad command ends here; QML
    // may pass any number, and one that names no command does nothing.
    Q_INVOKABLE void performCommand(pq::ui::review::KeyCommands::StackCompareKeyCommand command);
    // A rating key: rates the focused photo, or, while a rated photo still
    // slides away or the finished stack waits to move on, only hurries that
    // step (the press never lands on a photo the screen did not show).
    void rateKey(decisions::Rating rating);
    // Takes the focused photo's rating back (no undo entry) and saves.
    Q_INVOKABLE void clearRating();
    // Escape: ends the What's-This mode, else back to the grid, else away.
    Q_INVOKABLE void goBack();
    // The Back button: away from the review, whatever the mode.
    Q_INVOKABLE void leave();
    // Zoom back to fit, then the grid; nothing for a one-photo stack.
    Q_INVOKABLE void showGrid();
    Q_INVOKABLE void toggleCenterMode();
    Q_INVOKABLE void zoomToSubject();
    Q_INVOKABLE void resetZoom();
    // The user took a photo back off the Rejected or the Kept rail: its
    // undo entries go, it is undecided again and focused.
    Q_INVOKABLE void restoreRejectedFromRail(const QString& uri);
    Q_INVOKABLE void restoreKeptFromRail(const QString& uri);

    // ---- The screen coming and going, help, outside changes.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    bool appeared() const { return m_appeared; }
    Q_INVOKABLE void refreshHelpState();
    Q_INVOKABLE void dismissRankCoach();
    // Copies cached place names onto the photos.
    Q_INVOKABLE void applyPlaceNames();
    // "Pelloquintar.AssetContentDidChange": a photo was edited elsewhere.
    void assetContentChanged(const QVariantMap& payload);
    // Decisions merged in from elsewhere take their photos off the rail.
    void observeDecisionStore(decisions::ReviewDecisionStore* store);

    QString title() const;
    QString subtitle() const;
    bool hasNavigationTargets() const;
    bool queueHasNeighbours() const;
    bool navigationArrowsShown() const;
    bool photoNavEnabled() const;
    bool rateSwipeEnabled() const;
    ui::HelpState* helpState() const;
    void setHelpState(ui::HelpState* state);
    bool showRankCoach() const { return m_showRankCoach; }
    bool whatsThisActive() const { return m_whatsThisActive; }
    bool suppressCommitCoach() const { return m_showRankCoach || m_destSetup.has_value(); }
    int editedContentToken() const { return m_editedContentToken; }
    int placeNamesToken() const { return m_placeNamesToken; }
    QString focusedPhotoSource() const;

    // ---- The photo drag and the auto-advance (stackcomparenavigation.cpp).
    // Once every photo is rated: waits, then finishes the stack and moves on.
    virtual void scheduleAutoAdvanceIfFinished();
    // The photo-navigation drag: its translation while it moves, and at its
    // end.
    Q_INVOKABLE virtual void photoDragChanged(QSizeF translation);
    Q_INVOKABLE virtual void photoDragEnded(QSizeF translation);

    // The pending auto-advance, run on the services' clock.
    ui::DelayedAction& autoAdvance() { return m_autoAdvance; }
    void cancelAutoAdvance();

    // The screen is going away: nothing delayed runs any more, and no
    // command is taken.
    void retire();
    bool isRetired() const { return m_retired; }

    // For QML.
    StackCompareModel* modelObject() const { return m_model.get(); }
    CompareDetails* details() const { return m_details.get(); }
    StackReviewQueue* queueObject() const { return m_queue; }
    RatingUndoStack* undoStackObject() const { return &m_queue->undoStack(); }
    QString stackItemIDText() const { return QString::fromStdString(m_itemID); }

Q_SIGNALS:
    void reduceMotionChanged();
    void decisionSlideChanged();
    void decisionSlideProgressChanged();
    void navDragChanged();
    void focusImageChanged();
    void destSetupChanged();
    void subtitleChanged();
    void navigationChanged();
    void inputSwitchesChanged();
    void helpChanged();
    void editedContentTokenChanged();
    void placeNamesTokenChanged();
    void focusedPhotoSourceChanged();
    // The screen asks to be closed (Escape in the grid, on one photo, or
    // when the review has no stack left).
    void dismissRequested();
    // Sent just before the centre mode changes when the view should animate
    // the switch (ease-in-out, 0.15 s); a pinch switches at once.
    void centerModeAnimated();
    // A grid rating is about to change the grid: the view animates the
    // change with an ease-in-out of gridRatingAnimationMs.
    void gridRatingAnimated();

protected:
    // The rating into the decisions.
    void writeRating(const sources::DedupAssetRef& photo, decisions::Rating rating);
    void persistDecisions();
    void clearDecisionSlide();

private:
    void startDecisionSlide(const sources::DedupAssetRef& photo, decisions::Rating rating, QSizeF startOffset);
    void endDecisionSlide(const std::string& slidURI);
    void setDestSetup(std::optional<pq::destinations::RejectDestinationRequest> request);
    void connectScreenState();
    void restoreFromRail(const QString& uri, bool rejected);
    void focusedPhotoChanged();
    void setHelpFlags(bool showRankCoach, bool whatsThisActive);
    void observeHelp();

    std::unique_ptr<StackCompareModel> m_model;
    // After the model: the details read it.
    std::unique_ptr<CompareDetails> m_details;
    StackReviewQueue* m_queue;
    std::string m_itemID;
    ReviewServices m_services;
    ResolveStack m_resolveStack;
    std::function<void()> m_onFinishedQueue;
    bool m_reduceMotion = false;
    bool m_retired = false;

    std::optional<DecisionSlide> m_decisionSlide;
    double m_decisionSlideProgress = 0.0;
    ui::DelayedAction m_decisionSlideEnd;
    ui::DelayedAction m_autoAdvance;
    QSizeF m_navDrag{0, 0};
    QString m_focusImageURI;
    QString m_focusImageSource;
    std::optional<pq::destinations::RejectDestinationRequest> m_destSetup;
    ui::destinations::RejectDestinationSetupSlot m_destinationSetup;

    QPointer<ui::HelpState> m_help;
    bool m_appeared = false;
    bool m_showRankCoach = false;
    bool m_whatsThisActive = false;
    int m_editedContentToken = 0;
    int m_placeNamesToken = 0;
    // What the screen observes while it is shown.
    std::vector<QMetaObject::Connection> m_shownObservers;

    // ---- Finishing a stack and moving on, and the centre area
    // (stackcomparenavigation.cpp).
    Q_PROPERTY(int caretFlashDelta READ caretFlashDelta NOTIFY caretFlashDeltaChanged FINAL)
    Q_PROPERTY(int caretFlashInMs READ caretFlashInMs CONSTANT FINAL)
    Q_PROPERTY(int caretFlashOutMs READ caretFlashOutMs CONSTANT FINAL)
    // The Previous and Next buttons step between stacks, not photos.
    Q_PROPERTY(bool navigatesByStack READ navigatesByStack NOTIFY navigationChanged FINAL)
    // canNavigate(-1) and canNavigate(1).
    Q_PROPERTY(bool canNavigatePrevious READ canNavigatePrevious NOTIFY navigationChanged FINAL)
    Q_PROPERTY(bool canNavigateNext READ canNavigateNext NOTIFY navigationChanged FINAL)
    Q_PROPERTY(bool autoAdvancePending READ autoAdvancePending NOTIFY autoAdvancePendingChanged FINAL)
    // The caption of the panel shown while a finished stack waits.
    Q_PROPERTY(QString decisionStatusCaption READ decisionStatusCaption NOTIFY decisionStatusChanged FINAL)
    // What the centre area shows over its grid layer: "pane" (the focused
    // photo), "statusPanel", "none" or "canvas" (a plain fill).
    Q_PROPERTY(QString centerPhotoLayer READ centerPhotoLayerName NOTIFY centerLayersChanged FINAL)
    Q_PROPERTY(bool gridLayerShown READ gridLayerShown NOTIFY centerLayersChanged FINAL)
    Q_PROPERTY(bool singlePhotoPlateShown READ singlePhotoPlateShown NOTIFY centerLayersChanged FINAL)
    // The recommended photo's uri; empty when none.
    Q_PROPERTY(QString bestPickURI READ bestPickURI NOTIFY bestPickChanged FINAL)

public:
    static constexpr platform::Duration autoAdvanceDelay = std::chrono::milliseconds(450);
    static constexpr platform::Duration caretFlashDuration = std::chrono::milliseconds(300);
    static constexpr int caretFlashInDurationMs = 80;
    static constexpr int caretFlashOutDurationMs = 250;
    // How far a released drag must have gone to step or rate.
    static constexpr double dragActionDistance = 64.0;
    // Above this zoom a drag neither steps nor rates.
    static constexpr double dragZoomLimit = 1.05;

    // Virtual so a test can record what the dispatcher calls.
    Q_INVOKABLE virtual void finishStackAndAdvance();
    Q_INVOKABLE void moveToAdjacentStack(int step);
    Q_INVOKABLE virtual void stepFocus(int step);
    Q_INVOKABLE virtual void swipeFocus(int step);
    // The Previous and Next buttons.
    Q_INVOKABLE void navigate(int step) { swipeFocus(step); }
    Q_INVOKABLE void flashCaret(int step);
    // A grid tile: focuses the photo and shows it alone.
    Q_INVOKABLE virtual void openPhoto(const QString& uri);
    Q_INVOKABLE void openFocusedPhoto();
    // "grid" or "flip".
    Q_INVOKABLE void setCenterMode(const QString& mode);
    // A pinch began on the photo area: the grid gives way to the photo.
    Q_INVOKABLE void handlePinchStarted();
    bool navigatesByStack() const;
    Q_INVOKABLE bool canNavigate(int step) const;
    bool canNavigatePrevious() const { return canNavigate(-1); }
    bool canNavigateNext() const { return canNavigate(1); }
    int caretFlashDelta() const { return m_caretFlashDelta; }
    int caretFlashInMs() const { return caretFlashInDurationMs; }
    int caretFlashOutMs() const { return caretFlashOutDurationMs; }
    bool autoAdvancePending() const { return m_autoAdvance.isPending(); }
    QString decisionStatusCaption() const;
    QString centerPhotoLayerName() const;
    bool gridLayerShown() const;
    bool singlePhotoPlateShown() const;
    QString bestPickURI() const;

Q_SIGNALS:
    void caretFlashDeltaChanged();
    void autoAdvancePendingChanged();
    void decisionStatusChanged();
    void centerLayersChanged();
    void bestPickChanged();
    // The drag was let go: the view springs the photo back (response 0.28 s,
    // damping 0.86) as navDrag returns to zero.
    void navDragReleased();

private:
    void startAutoAdvance();
    void autoAdvanceFired();
    void setCaretFlashDelta(int delta);
    void springBackNavDrag();

    ui::DelayedAction m_caretFlashEnd{m_services.clockOrSystem()};
    int m_caretFlashDelta = 0;
    // Connects the change signals the properties above follow; made after
    // the model and the queue, so the constructor needs no step of its own.
    bool connectNavigationSignals();
    bool m_navigationSignalsConnected = connectNavigationSignals();

    // ---- The decision rails around the content (stackcomparerails.cpp).
    // This stack's kept and rejected photos as the model has them, undone
    // through this screen, and the commit of the rejected ones; null without
    // a session. While the rails are busy (a sheet, a dialog or a commit is
    // up) the screen keeps its stack: a pending auto-advance waits and starts
    // again once they are idle; finishing and stack moves do nothing.
    Q_PROPERTY(pq::ui::rails::DecisionRailsController* rails READ rails CONSTANT FINAL)
    Q_MOC_INCLUDE("ui/rails/decisionrailscontroller.h")

public:
    rails::DecisionRailsController* rails() const { return m_rails; }
    bool railsBusy() const;

private:
    void makeRails();
    void railsBusyChanged();
    // After a commit: the committed photos leave the stack, so that a later
    // save cannot stage them again.
    QCoro::Task<> railsCommitted();

    rails::DecisionRailsController* m_rails = nullptr;
    // An auto-advance waits for the rails to be idle.
    bool m_advanceHeld = false;
};

} // namespace pq::ui::review
