// StackCompareController: rating the focused photo, the undo history and the
// favourite in the photo library.
#include "ui/review/stackcomparecontroller.h"

#include <QPointer>

#include "platform/core/defaultsstore.h"
#include "platform/core/maintask.h"
#include "sources/contracts/photosdedupasset.h"
#include "ui/review/reviewdecisionwriter.h"

namespace pq::ui::review {

void StackCompareController::rateFocusedPhoto(decisions::Rating rating, QSizeF startOffset)
{
    if (!decisions::isRating(rating)) {
        qWarning("StackCompareController::rateFocusedPhoto: %d is no rating", static_cast<int>(rating));
        return;
    }
    const sources::DedupAssetRef photo = m_model->focusedMember();
    if (!photo)
        return;
    // A photo stepped to during a slide is left alone until the slide has
    // ended: the model could not take the rating now, and the decisions and
    // the undo history must not hold one the model lacks.
    if (m_decisionSlide)
        return;
    cancelAutoAdvance();
    recordUndo(photo, rating);

    if (m_model->centerMode() == StackCenterMode::grid) {
        applyRating(rating, photo);
        return;
    }

    writeRating(photo, rating);
    if (m_reduceMotion) {
        m_model->rate(rating, true);
        persistDecisions();
        promptForRejectDestinationIfNeeded();
        if (rating == decisions::Rating::Favorite)
            writeFavoriteToLibraryIfEnabled(photo);
        scheduleAutoAdvanceIfFinished();
        return;
    }

    startDecisionSlide(photo, rating, startOffset);
    // The photo leaves the rail; nothing is focused until the slide ends.
    m_model->rate(rating, false);
    persistDecisions();
    promptForRejectDestinationIfNeeded();
    if (rating == decisions::Rating::Favorite)
        writeFavoriteToLibraryIfEnabled(photo);
    setDecisionSlideProgress(1.0);
    m_decisionSlideEnd.start(slideEndDelay, [this, uri = photo->uri()] { endDecisionSlide(uri); });
}

void StackCompareController::recordUndo(const sources::DedupAssetRef& photo, decisions::Rating rating)
{
    const std::optional<StackQueueItem> item = m_queue->current();
    if (!item)
        return;
    const std::optional<decisions::Rating> previous = m_model->rating(photo->uri());
    if (previous && *previous == rating)
        return;
    m_queue->undoStack().pushRating(RatingUndoEntry{item->id, photo->uri(), previous, rating});
}

void StackCompareController::applyRating(decisions::Rating rating, const sources::DedupAssetRef& photo)
{
    writeRating(photo, rating);
    if (!m_reduceMotion)
        Q_EMIT gridRatingAnimated();
    m_model->rate(rating, true);
    persistDecisions();
    promptForRejectDestinationIfNeeded();
    if (rating == decisions::Rating::Favorite)
        writeFavoriteToLibraryIfEnabled(photo);
    scheduleAutoAdvanceIfFinished();
}

void StackCompareController::writeRating(const sources::DedupAssetRef& photo, decisions::Rating rating)
{
    if (m_services.decisions)
        m_services.decisions->rate(photo, rating);
}

void StackCompareController::persistDecisions()
{
    if (m_services.decisions)
        m_services.decisions->persistDecisions(*m_model);
}

void StackCompareController::writeFavoriteToLibraryIfEnabled(const sources::DedupAssetRef& photo)
{
    if (!m_services.defaultsStore().optionalBoolean(QString::fromLatin1(favoriteWriteKey)).value_or(true))
        return;
    auto libraryPhoto = std::dynamic_pointer_cast<sources::PhotosDedupAsset>(photo);
    if (!libraryPhoto)
        return;
    // The library flag is only ever set: a later keep, reject, clear or
    // undo leaves it.
    QPointer<StackCompareController> self(this);
    platform::startOnMainThread(
        [self, libraryPhoto, write = m_services.favoriteWriterOrLibrary()](std::stop_token) -> QCoro::Task<> {
            bool failed = false;
            try {
                co_await write(libraryPhoto);
            } catch (...) {
                failed = true;
            }
            // The screen may have moved on to another stack meanwhile.
            if (failed && self)
                self->m_model->setStatusMessage(QStringLiteral("Favorite saved in Pelloquintar only"));
        },
        "library favourite");
}

// ---- Undo ----

void StackCompareController::undoLastRating()
{
    const std::optional<RatingUndoEntry> entry = m_queue->undoStack().popRating();
    if (!entry)
        return;
    cancelAutoAdvance();
    clearDecisionSlide();
    setNavDrag(QSizeF(0, 0));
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
    ReviewDecisionWriter* decisions = m_services.decisions.get();
    if (!entry.previousRating) {
        if (decisions) {
            decisions->clearKeep(entry.assetURI);
            decisions->clearReject(entry.assetURI);
        }
        photo->setRating(std::nullopt);
        return;
    }
    const decisions::Rating previous = *entry.previousRating;
    if (decisions)
        decisions->rate(photo, previous);
    // Also for a reject: when the entry belongs to another stack, that
    // stack's next model is seeded from this mark.
    photo->setRating(decisions::storedRating(previous));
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

} // namespace pq::ui::review
