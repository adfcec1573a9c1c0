#include "ui/review/stackcomparecontroller.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>
#include <vector>

#include <QPointer>

#include "platform/core/defaultsstore.h"
#include "session/pelloquintsession.h"
#include "ui/common/helpstate.h"
#include "ui/common/settings.h"
#include "ui/rails/decisionrailscontroller.h"
#include "ui/review/stackcompareconclusion.h"

namespace pq::ui::review {

namespace {

// The details' part of the review's services.
CompareDetails::Services detailsServices(const ReviewServices& services)
{
    CompareDetails::Services details;
    details.placeNames = services.placeNames;
    details.desktop = services.desktop;
    details.editing = services.editing;
    details.centre = services.help ? &services.help->centre() : nullptr;
    return details;
}

// Something to move to: another undecided photo, a stack before or after
// this one, or a group still to be taken in.
bool photoNavigationPossible(const StackCompareModel& model, const StackReviewQueue& queue)
{
    return model.rail()->railMembers().size() > 1 || queue.index() > 0 || queue.index() + 1 < queue.count()
        || !queue.pendingGroups().empty();
}

} // namespace

StackCompareController::StackCompareController(std::unique_ptr<StackCompareModel> model, StackReviewQueue& queue,
                                               std::string itemID, ReviewServices services, ResolveStack resolveStack,
                                               std::function<void()> onFinishedQueue, QObject* parent)
    : QObject(parent)
    , m_model(std::move(model))
    , m_details(std::make_unique<CompareDetails>(*m_model, detailsServices(services)))
    , m_queue(&queue)
    , m_itemID(std::move(itemID))
    , m_services(std::move(services))
    , m_review(m_services.reviewParts(), &queue.undoStack())
    , m_resolveStack(std::move(resolveStack))
    , m_onFinishedQueue(std::move(onFinishedQueue))
    , m_decisionSlideEnd(m_services.screenClock())
    , m_autoAdvance(m_services.screenClock())
    , m_presentation(std::make_unique<StackComparePresentation>(this))
    , m_prompt(std::make_unique<StackComparePrompt>(*this))
    , m_center(std::make_unique<StackCompareCenter>(*this))
    , m_screen(std::make_unique<StackCompareScreenState>(*this))
    , m_commands(std::make_unique<StackCompareCommands>(*this))
{
    makeRails();
}

StackCompareController::~StackCompareController()
{
    retire();
    // The rails call into this controller (undo, after a commit): they go
    // while it is whole.
    delete m_rails;
    m_rails = nullptr;
}

void StackCompareController::retire()
{
    m_retired = true;
    m_screen->disappear();
    m_decisionSlideEnd.cancel();
    m_autoAdvance.cancel();
}

// ---- The decision slide ----

void StackCompareController::startDecisionSlide(const sources::DedupAssetRef& photo, decisions::Rating rating,
                                                QSizeF startOffset)
{
    std::optional<QString> image = m_presentation->focusImage(photo->uri());
    // The photo that comes next shows behind the sliding one at once.
    sources::DedupAssetRef upcoming = m_model->rail()->nextUnrated(photo->uri(), true);
    m_decisionSlideEnd.cancel();
    m_presentation->startDecisionSlide(DecisionSlide{photo, DecisionSlide::directionFor(rating), startOffset,
                                                     std::move(image), std::move(upcoming)});
}

void StackCompareController::endDecisionSlide(const std::string& slidURI)
{
    clearDecisionSlide();
    m_model->rail()->focusNextUnrated(slidURI);
    m_model->zoom()->resetZoom(true);
    // The picture of the photo that slid away; the next one's, loaded
    // while it showed behind the slide, stays.
    if (m_presentation->focusImageURI() == QString::fromStdString(slidURI))
        m_presentation->setFocusImage(QString(), QString());
    scheduleAutoAdvanceIfFinished();
}

void StackCompareController::advanceByKey()
{
    // The next stack says that the key only moved on; when the review
    // closes instead, the list it returns to shows that.
    StackReviewQueue* queue = m_queue;
    queue->setPendingStatusMessage(QString::fromUtf8(movedOnByKeyText));
    finishStackAndAdvance();
    queue->setPendingStatusMessage(std::nullopt);
}

void StackCompareController::clearDecisionSlide()
{
    m_decisionSlideEnd.cancel();
    m_presentation->clearDecisionSlide();
}

// ---- Rating ----

void StackCompareController::rateFocusedPhoto(decisions::Rating rating, QSizeF startOffset)
{
    if (!decisions::isRating(rating)) {
        qWarning("StackCompareController::rateFocusedPhoto: %d is no rating", static_cast<int>(rating));
        return;
    }
    const sources::DedupAssetRef photo = m_model->rail()->focusedMember();
    if (!photo)
        return;
    // A photo stepped to during a slide is left alone until the slide has
    // ended: the model could not take the rating now, and the decisions and
    // the undo history must not hold one the model lacks.
    if (m_presentation->decisionSlideActive())
        return;
    // A file gone before the watch told of it is rated never: it leaves,
    // and the screen says why the key did nothing.
    if (dropGoneFiles({photo}))
        return;
    cancelAutoAdvance();
    recordUndo(photo, rating);

    if (m_model->centerMode() == StackCenterMode::grid) {
        applyRating(rating, photo);
        return;
    }

    writeRating(photo, rating);
    if (m_presentation->reduceMotion()) {
        recordRated(photo, rating, true);
        scheduleAutoAdvanceIfFinished();
        return;
    }

    // The next photo shows behind the sliding one, fitted.
    m_model->zoom()->resetZoom();
    startDecisionSlide(photo, rating, startOffset);
    // The photo leaves the rail; nothing is focused until the slide ends.
    recordRated(photo, rating, false);
    m_presentation->setDecisionSlideProgress(1.0);
    m_decisionSlideEnd.start(slideEndDelay, [this, uri = photo->uri()] { endDecisionSlide(uri); });
}

void StackCompareController::recordRated(const sources::DedupAssetRef& photo, decisions::Rating rating,
                                         bool focusNext)
{
    // The store has the rating and, the stack complete, its decision.
    m_model->focusedPhotoRated(focusNext);
    m_prompt->promptForRejectDestinationIfNeeded();
    if (rating == decisions::Rating::Favorite)
        writeFavoriteToLibraryIfEnabled(photo);
}

void StackCompareController::recordUndo(const sources::DedupAssetRef& photo, decisions::Rating rating)
{
    const std::optional<StackQueueItem> item = m_queue->current();
    if (!item)
        return;
    const std::optional<decisions::Rating> previous = m_model->rating(photo->uri());
    if (previous && *previous == rating)
        return;
    m_review.recordRating(RatingUndoEntry{item->id, photo->uri(), previous, rating});
}

void StackCompareController::applyRating(decisions::Rating rating, const sources::DedupAssetRef& photo)
{
    writeRating(photo, rating);
    if (!m_presentation->reduceMotion())
        Q_EMIT m_presentation->gridRatingAnimated();
    recordRated(photo, rating, true);
    scheduleAutoAdvanceIfFinished();
}

// ---- The review service: the screen's one way to the decisions ----

void StackCompareController::writeRating(const sources::DedupAssetRef& photo, decisions::Rating rating)
{
    m_review.rate(photo, rating);
    // A photo of this stack: the stack's decision follows at once.
    if (m_model->member(photo->uri()))
        persistDecisions();
}

void StackCompareController::persistDecisions()
{
    StackCompareConclusion(*m_model).persistDecisions(m_review);
}

void StackCompareController::clearFocusedRating()
{
    const sources::DedupAssetRef photo = m_model->rail()->focusedMember();
    if (!photo)
        return;
    // The rail holds undecided photos, and the focused one when it was
    // decided elsewhere while shown: only then is there something to take
    // back, and only then does the screen say "Cleared".
    const bool decided = m_model->rating(photo->uri()) || m_review.rating(photo->uri());
    if (!decided)
        return;
    m_review.clear(photo);
    m_model->focusedRatingCleared();
}

void StackCompareController::restoreFromRail(const std::string& uri, bool rejected)
{
    // Only what the rail stood for: a keep made elsewhere meanwhile is not
    // taken back with a photo off the Rejected rail, nor the other way round.
    if (rejected)
        m_review.withdrawRejected(uri);
    else
        m_review.withdrawKept(uri);
    if (rejected)
        m_model->restoreRejected(uri);
    else
        m_model->restoreKept(uri);
}

void StackCompareController::writeFavoriteToLibraryIfEnabled(const sources::DedupAssetRef& photo)
{
    // The settings' key and default, read from the review's store.
    constexpr auto setting = ui::Settings::favoriteWritesToLibraryKey;
    if (!m_services.defaultsStore().optionalBoolean(setting.name()).value_or(setting.fallback))
        return;
    QPointer<StackCompareController> self(this);
    m_review.writeFavoriteToLibrary(photo, [self] {
        // The screen may have moved on to another stack meanwhile.
        if (self)
            self->m_model->setStatusMessage(QStringLiteral("Favorite saved in Pelloquintar only"));
    });
}

// ---- Undo ----

void StackCompareController::undoLastRating()
{
    const std::optional<RatingUndoEntry> entry = m_review.takeNewestRating();
    if (!entry)
        return;
    cancelAutoAdvance();
    clearDecisionSlide();
    m_presentation->setNavDrag(QSizeF(0, 0));
    applyUndoEntryToDecisionStore(*entry);

    const std::optional<StackQueueItem> item = m_queue->current();
    if (item && item->id == entry->stackItemID) {
        m_model->undo(*entry);
        return;
    }
    // The rating was given in another stack: open that one on the photo. The
    // review screen replaces this controller when the selection succeeds, so
    // nothing here is touched after it.
    m_queue->setPendingFocusURI(entry->assetURI);
    if (m_queue->select(entry->stackItemID))
        return;
    m_queue->setPendingFocusURI(std::nullopt);
    m_model->setStatusMessage(QStringLiteral("Undone"));
}

void StackCompareController::applyUndoEntryToDecisionStore(const RatingUndoEntry& entry)
{
    const sources::DedupAssetRef photo = assetFor(entry);
    if (!photo)
        return;
    m_review.takeBack(entry, photo);
    // A photo of this stack given its rating back: the stack's decision
    // follows at once.
    if (entry.previousRating && m_model->member(photo->uri()))
        persistDecisions();
}

bool StackCompareController::takeBackFinishingRating()
{
    const bool waiting = m_autoAdvance.isPending() || m_advanceHeld || m_presentation->decisionSlideActive();
    if (!m_model->isFinished() || !waiting)
        return false;
    // The newest rating of the review is the one that finished this stack.
    const std::vector<RatingUndoEntry>& entries = m_queue->undoStack().entries();
    const std::optional<StackQueueItem> item = m_queue->current();
    if (entries.empty() || !item || entries.back().stackItemID != item->id || !m_model->member(entries.back().assetURI))
        return false;
    m_advanceHeld = false;
    undoLastRating();
    m_model->setStatusMessage(QStringLiteral("Cleared"));
    return true;
}

sources::DedupAssetRef StackCompareController::assetFor(const RatingUndoEntry& entry) const
{
    for (const sources::DedupAssetRef& member : m_model->members())
        if (member->uri() == entry.assetURI)
            return member;
    if (!m_resolveStack)
        return nullptr;
    const auto& items = m_queue->items();
    const auto item = std::find_if(items.begin(), items.end(),
                                   [&](const StackQueueItem& i) { return i.id == entry.stackItemID; });
    if (item == items.end())
        return nullptr;
    const std::optional<kit::DuplicateStack> stack = m_resolveStack(*item);
    if (!stack)
        return nullptr;
    for (const kit::AssetRef& member : stack->members()) {
        auto photo = std::dynamic_pointer_cast<sources::DedupAsset>(member);
        if (photo && photo->uri() == entry.assetURI)
            return photo;
    }
    return nullptr;
}

// ---- Finishing ----

void StackCompareController::scheduleAutoAdvanceIfFinished()
{
    if (!m_model->isFinished())
        return;
    if (m_prompt->needsRejectDestinationSetup()) {
        cancelAutoAdvance();
        m_prompt->promptForRejectDestinationIfNeeded();
        return;
    }
    startAutoAdvance();
}

void StackCompareController::startAutoAdvance()
{
    if (railsBusy()) {
        m_advanceHeld = true;
        return;
    }
    const bool was = m_autoAdvance.isPending();
    m_autoAdvance.start(autoAdvanceDelay, [this] { autoAdvanceFired(); });
    if (!was)
        Q_EMIT autoAdvancePendingChanged();
}

void StackCompareController::cancelAutoAdvance()
{
    const bool was = m_autoAdvance.isPending();
    m_autoAdvance.cancel();
    if (was)
        Q_EMIT autoAdvancePendingChanged();
}

void StackCompareController::autoAdvanceFired()
{
    Q_EMIT autoAdvancePendingChanged();
    if (!m_model->isFinished())
        return;
    // The slide schedules again when it ends.
    if (m_presentation->decisionSlideActive())
        return;
    if (m_prompt->needsRejectDestinationSetup()) {
        m_prompt->promptForRejectDestinationIfNeeded();
        return;
    }
    finishStackAndAdvance();
}

void StackCompareController::finishStackAndAdvance()
{
    // The rails' sheet, dialog or commit belongs to this stack.
    if (railsBusy())
        return;
    cancelAutoAdvance();
    if (m_prompt->needsRejectDestinationSetup()) {
        m_prompt->promptForRejectDestinationIfNeeded();
        return;
    }
    // Finishing decides for every photo left, never for one whose file is
    // gone: those leave first, and the screen says so.
    if (dropGoneFiles(m_model->members()))
        return;
    const std::optional<StackQueueItem> item = m_queue->current();
    const session::ReviewService::FinishedStack finished = m_review.finishStack(
        {m_model->members(), m_model->stackMembers(), m_model->stackRecommended(), &m_model->ratings(),
         item ? std::optional(item->id) : std::nullopt});
    if (finished.heldBy) {
        // The whole reason stands on the problem board; the stack stays as it is.
        m_model->setStatusMessage(QString::fromUtf8(nothingRejectedText) + *finished.heldBy);
        return;
    }
    m_model->finishStack();
    // The automatic rejects may need a destination of their own.
    m_prompt->promptForRejectDestinationIfNeeded();
    if (m_prompt->needsRejectDestinationSetup())
        return;
    if (m_queue->advance())
        return;
    // The caller's closure may close the whole review, this screen with it.
    QPointer<StackCompareController> self(this);
    if (m_onFinishedQueue)
        m_onFinishedQueue();
    if (self)
        Q_EMIT self->dismissRequested();
}

// ---- Moving on ----

void StackCompareController::moveToAdjacentStack(int step)
{
    if (m_presentation->decisionSlideActive() || step == 0 || railsBusy())
        return;
    cancelAutoAdvance();
    persistDecisions();
    m_prompt->promptForRejectDestinationIfNeeded();
    m_queue->move(step);
}

void StackCompareController::stepFocus(int step)
{
    const std::optional<bool> wrapping = m_model->rail()->photoStepBehavior(step);
    if (!wrapping) {
        moveToAdjacentStack(step);
        return;
    }
    if (m_model->centerMode() == StackCenterMode::flip)
        m_center->flashCaret(step);
    m_model->rail()->stepFocus(step, *wrapping);
}

void StackCompareController::swipeFocus(int step)
{
    if (m_model->centerMode() == StackCenterMode::flip)
        stepFocus(step);
    else
        moveToAdjacentStack(step);
}

// ---- Opening photos ----

void StackCompareController::openPhoto(const QString& uri)
{
    m_model->rail()->focus(uri.toStdString(), m_model->centerMode() != StackCenterMode::flip);
    Q_EMIT m_presentation->centerModeAnimated();
    m_model->setCenterMode(StackCenterMode::flip);
}

void StackCompareController::openFocusedPhoto()
{
    if (const sources::DedupAssetRef focused = m_model->rail()->focusedMember())
        openPhoto(QString::fromStdString(focused->uri()));
}

// ---- The photo drag ----

void StackCompareController::photoDragChanged(QSizeF translation)
{
    if (m_presentation->decisionSlideActive() || m_model->zoom()->scale() > dragZoomLimit
        || m_model->centerMode() == StackCenterMode::grid)
        return;
    // The photo follows vertical drags only.
    if (std::abs(translation.height()) >= std::abs(translation.width()))
        m_presentation->setNavDrag(QSizeF(0, translation.height()));
    else
        m_presentation->setNavDrag(QSizeF(0, 0));
}

void StackCompareController::photoDragEnded(QSizeF translation)
{
    if (m_presentation->decisionSlideActive() || m_model->zoom()->scale() > dragZoomLimit) {
        m_presentation->springBackNavDrag();
        return;
    }
    const double dx = translation.width();
    const double dy = translation.height();
    if (std::abs(dx) > std::abs(dy)) {
        if (std::abs(dx) >= dragActionDistance && photoNavigationPossible(*m_model, *m_queue))
            swipeFocus(dx > 0 ? -1 : 1);
    } else if (m_model->centerMode() == StackCenterMode::flip) {
        if (dy >= dragActionDistance)
            rateFocusedPhoto(decisions::Rating::Reject, m_presentation->navDrag());
        else if (dy <= -dragActionDistance)
            rateFocusedPhoto(decisions::Rating::Keep, m_presentation->navDrag());
    }
    m_presentation->springBackNavDrag();
}

// ---- Photos that leave ----

bool StackCompareController::dropGoneFiles(const sources::DedupAssetList& photos)
{
    // Only a review over the session's library data has files to lose.
    if (!m_services.session)
        return false;
    std::unordered_set<std::string> gone;
    for (const sources::DedupAssetRef& photo : photos)
        if (photo && m_details->isFileGone(QString::fromStdString(photo->uri())))
            gone.insert(photo->uri());
    if (gone.empty())
        return false;
    m_services.session->dropGoneFiles(gone);
    return true;
}

void StackCompareController::photosGone(const std::unordered_set<std::string>& uris)
{
    if (m_retired || uris.empty())
        return;
    const sources::DedupAssetRef focused = m_model->rail()->focusedMember();
    const bool focusedGone = focused && uris.contains(focused->uri());
    const std::optional<DecisionSlide>& slide = m_presentation->decisionSlide();
    if (slide && slide->asset && uris.contains(slide->asset->uri()))
        clearDecisionSlide();
    const bool shown = std::any_of(m_model->members().begin(), m_model->members().end(),
                                   [&](const sources::DedupAssetRef& member) { return uris.contains(member->uri()); });
    m_model->removeMembers(uris);
    if (m_refreshRailsScope)
        m_refreshRailsScope();
    if (!shown)
        return;
    if (m_model->members().empty()) {
        // Nothing is left to decide here: the review goes on without it.
        if (!railsBusy())
            finishStackAndAdvance();
        return;
    }
    if (focusedGone || !m_model->statusMessage())
        m_model->setStatusMessage(QString::fromUtf8(photoGoneText));
    scheduleAutoAdvanceIfFinished();
}

// ---- The decision rails ----

void StackCompareController::makeRails()
{
    if (!m_services.session)
        return;
    m_rails = new rails::DecisionRailsController(
        rails::DecisionRailsServices{m_services.session, &m_services.defaultsStore(), m_services.folderChooser,
                                     m_services.statistics},
        this);
    rails::DecisionRailsController* railsController = m_rails;
    StackCompareModel* model = m_model.get();
    railsController->setDarkRails(true);
    railsController->setOnUndo(
        [this](const sources::DedupAssetRef& photo) { m_commands->restoreRejectedFromRail(QString::fromStdString(photo->uri())); });
    railsController->setOnUndoKeep(
        [this](const sources::DedupAssetRef& photo) { m_commands->restoreKeptFromRail(QString::fromStdString(photo->uri())); });
    railsController->setOnCommitted([this] { return railsCommitted(); });

    // The group the review is in: its decisions stay on the rails from one
    // stack to the next; the open stack's come live from the model.
    // Read at each change: photos gone leave the queue's groups. The queue
    // keeps the group's scope, so a stack of a large group does not make it
    // again.
    const auto scope = [railsController, model, queue = m_queue] {
        std::vector<std::string> members;
        members.reserve(model->members().size());
        for (const sources::DedupAssetRef& photo : model->members())
            members.push_back(photo->uri());
        railsController->setScope(queue->currentGroupScope(members));
        railsController->setLiveMembers(std::move(members));
    };
    const auto rejected = [railsController, model] { railsController->setLiveRejected(model->rejectedOrdered()); };
    const auto kept = [railsController, model] { railsController->setLiveKept(model->keptOrdered()); };
    const auto ratings = [railsController, model] {
        railsController->setLiveKeptRatings(
            rails::DecisionRailsController::RatingMap(model->ratings().begin(), model->ratings().end()));
    };
    m_refreshRailsScope = scope;
    scope();
    ratings();
    rejected();
    kept();
    connect(model, &StackCompareModel::membersChanged, railsController, scope);
    // The ratings first: a photo arriving on the Kept rail shows its badge.
    connect(model, &StackCompareModel::ratingsChanged, railsController, ratings);
    connect(model, &StackCompareModel::rejectedOrderedChanged, railsController, rejected);
    connect(model, &StackCompareModel::keptOrderedChanged, railsController, kept);
    connect(railsController, &rails::DecisionRailsController::isBusyChanged, this,
            &StackCompareController::railsBusyChanged);
}

bool StackCompareController::railsBusy() const
{
    return m_rails && m_rails->isBusy();
}

void StackCompareController::railsBusyChanged()
{
    // Decisions changed meanwhile show once the rails are idle: a commit
    // closes its photos' decisions before they leave the stack.
    m_model->holdDecisions(m_rails->isBusy());
    if (m_rails->isBusy()) {
        // A commit request (or any sheet) stops the stack from leaving under
        // it; the advance comes back once the rails are idle.
        if (m_autoAdvance.isPending()) {
            cancelAutoAdvance();
            m_advanceHeld = true;
        }
        return;
    }
    // Every photo of the stack was committed: nothing is left to show here.
    if (m_model->members().empty()) {
        m_advanceHeld = false;
        finishStackAndAdvance();
        return;
    }
    if (std::exchange(m_advanceHeld, false))
        scheduleAutoAdvanceIfFinished();
}

QCoro::Task<> StackCompareController::railsCommitted()
{
    if (!m_rails || !m_rails->commitFlow()->commitSummary())
        co_return;
    const std::vector<std::string>& uris = m_rails->commitFlow()->commitSummary()->assetURIs;
    const std::unordered_set<std::string> committed(uris.begin(), uris.end());
    // Undoing a rating of a photo that is gone would bring back nothing.
    for (const std::string& uri : committed)
        m_review.forgetRatings(uri);
    m_model->removeMembers(committed);
    co_return;
}

} // namespace pq::ui::review
