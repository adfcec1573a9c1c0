/*
 * Turns the queue's current item into a compare screen. refresh() resolves the item to a stack,
 * builds a model and a controller for it and passes that to setCompare(), which swaps the screens
 * and announces the change. Queue changes and new scan results both lead to refresh(), so it has
 * to bear being called again for a stack already open. Photos that disappear take another path,
 * through photosGone(), which trims the queue and the open screen in place.
 */
#include "ui/review/stackreviewcontroller.h"

#include <unordered_set>

#include "session/pelloquintsession.h"

namespace pq::ui::review {

StackReviewController::StackReviewController(std::unique_ptr<StackReviewQueue> queue, ReviewServices services,
                                             ResolveStack resolveStack, std::function<void()> onFinishedQueue,
                                             kit::BrowserListFilter listFilter, CompareFactory makeCompare,
                                             QObject* parent)
    : QObject(parent)
    , m_queue(std::move(queue))
    , m_services(std::move(services))
    , m_resolveStack(std::move(resolveStack))
    , m_onFinishedQueue(std::move(onFinishedQueue))
    , m_listFilter(listFilter)
    , m_makeCompare(std::move(makeCompare))
{
    // A missing queue becomes an empty one, so the rest of the class can use m_queue without a
    // null check.
    if (!m_queue)
        m_queue = std::make_unique<StackReviewQueue>(std::vector<StackQueueItem>{});
    connect(m_queue.get(), &StackReviewQueue::currentChanged, this, &StackReviewController::refresh);
    if (session::PelloquintSession* session = m_services.session.get()) {
        connect(session, &session::PelloquintSession::groupScansChanged, this, &StackReviewController::refresh);
        connect(session, &session::PelloquintSession::photosGone, this, &StackReviewController::photosGone);
    }
    // The connections only report later changes, so the item that is current already needs this
    // call.
    refresh();
}

// Left to the QObject destructor, the children would be deleted only after the members, m_queue
// among them, were gone.
StackReviewController::~StackReviewController()
{
    // Compare screens refer to the queue: they go first, replaced ones
    // still waiting for their deletion too.
    qDeleteAll(findChildren<StackCompareController*>(QString(), Qt::FindDirectChildrenOnly));
}

QString StackReviewController::compareID() const
{
    return m_compare ? m_compare->stackItemIDText() : QString();
}

void StackReviewController::setReduceMotion(bool reduce)
{
    if (m_reduceMotion == reduce)
        return;
    m_reduceMotion = reduce;
    if (m_compare)
        m_compare->presentation()->setReduceMotion(reduce);
    Q_EMIT reduceMotionChanged();
}

void StackReviewController::refresh()
{
    const std::optional<StackQueueItem> item = m_queue->current();
    if (!item) {
        setCompare(nullptr);
        return;
    }
    // Resolved before the check for the same stack, so an open screen also goes away once its
    // stack can no longer be resolved.
    const std::optional<kit::DuplicateStack> stack = m_resolveStack ? m_resolveStack(*item) : std::nullopt;
    if (!stack) {
        setCompare(nullptr);
        return;
    }
    // The same stack keeps its screen and model, whatever the library data
    // now say about it.
    if (m_compare && m_compare->stackItemID() == item->id)
        return;

    // The pending focus is only read here and is cleared after the last failure return below, so a
    // failed attempt leaves it in place for the next refresh.
    std::unique_ptr<StackCompareModel> model =
        StackCompareModel::make(*stack, m_listFilter, session::ReviewService(m_services.reviewParts()).reader(),
                                m_queue->pendingFocusURI());
    if (!model) {
        setCompare(nullptr);
        return;
    }
    std::unique_ptr<StackCompareController> compare =
        m_makeCompare ? m_makeCompare(std::move(model), *m_queue, *item, m_services, m_resolveStack, m_onFinishedQueue)
                      : std::make_unique<StackCompareController>(std::move(model), *m_queue, item->id, m_services,
                                                                 m_resolveStack, m_onFinishedQueue);
    // A factory may return null, which counts as unavailable.
    if (!compare) {
        setCompare(nullptr);
        return;
    }
    compare->presentation()->setReduceMotion(m_reduceMotion);
    // The hand-over is taken: the photo is focused in the new model.
    m_queue->setPendingFocusURI(std::nullopt);
    // Cleared in the queue as it is handed over, so the message shows on one screen only.
    if (std::optional<QString> status = m_queue->pendingStatusMessage()) {
        m_queue->setPendingStatusMessage(std::nullopt);
        compare->model().setStatusMessage(std::move(status));
    }
    // Ownership passes to this object before the unique_ptr lets go. The destructor finds the
    // screens as direct children, so the parent must be set.
    compare->setParent(this);
    setCompare(compare.release());
}

void StackReviewController::photosGone(const std::vector<std::string>& uris)
{
    const std::unordered_set<std::string> gone(uris.begin(), uris.end());
    // The queue is trimmed first, so the open screen already meets the shortened lists when it
    // handles the same photos.
    m_queue->dropPhotos(gone);
    if (m_compare)
        m_compare->photosGone(gone);
}

void StackReviewController::setCompare(StackCompareController* compare)
{
    // Also covers null after null, so repeated failures to find a stack emit nothing.
    if (m_compare == compare)
        return;
    StackCompareController* previous = m_compare;
    // The old screen is retired while it is still the current one, and its deletion is asked for
    // after compareChanged(), so listeners can move to the new screen while the old object still
    // exists.
    if (previous)
        previous->retire();
    m_compare = compare;
    Q_EMIT compareChanged();
    if (previous)
        previous->deleteLater();
}

} // namespace pq::ui::review
