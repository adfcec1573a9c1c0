/*
 * Keeps the inputs of a review and builds the queue and the controller from them on the first call
 * of controller(), which holds on to the result for later calls. The small forwarding methods give
 * a neutral answer where a callback was not supplied: no items, not decided, no stack, nothing
 * done.
 */
#include "ui/review/reviewhandoff.h"

#include "ui/review/stackreviewcontroller.h"

namespace pq::ui::review {

ReviewHandOff::ReviewHandOff(Inputs inputs, QObject* parent) : QObject(parent), m_inputs(std::move(inputs)) {}

ReviewHandOff::~ReviewHandOff() = default;

std::vector<StackQueueItem> ReviewHandOff::continuationItems(const StackQueueContinuationGroup& group) const
{
    return m_inputs.continuationItems ? m_inputs.continuationItems(group) : std::vector<StackQueueItem>{};
}

bool ReviewHandOff::isDecided(const StackQueueItem& item) const
{
    return m_inputs.isDecided ? m_inputs.isDecided(item) : false;
}

std::optional<kit::DuplicateStack> ReviewHandOff::resolveStack(const StackQueueItem& item) const
{
    return m_inputs.resolveStack ? m_inputs.resolveStack(item) : std::nullopt;
}

void ReviewHandOff::finishQueue() const
{
    if (m_inputs.onFinishedQueue)
        m_inputs.onFinishedQueue();
}

std::unique_ptr<StackReviewQueue> ReviewHandOff::makeQueue() const
{
    auto queue = std::make_unique<StackReviewQueue>(m_inputs.items, m_inputs.startID, m_inputs.pendingGroups,
                                                    m_inputs.continuationItems, m_inputs.isDecided);
    if (!m_inputs.groupMemberURIs.empty())
        queue->setOwnGroupMembers(m_inputs.groupMemberURIs);
    return queue;
}

StackReviewController* ReviewHandOff::controller()
{
    if (!m_controller) {
        ReviewServices services =
            m_inputs.services ? *m_inputs.services : ReviewServices::forSession(m_inputs.session);
        // Supplied services may come without a session; the inputs' session then fills in, in this
        // local copy only.
        if (!services.session)
            services.session = m_inputs.session;
        m_controller = new StackReviewController(makeQueue(), std::move(services), m_inputs.resolveStack,
                                                 m_inputs.onFinishedQueue, m_inputs.listFilter, nullptr, this);
    }
    return m_controller;
}

void ReviewHandOff::photosChanged()
{
    // Before the first controller() call there is nothing to refresh, and a change does not create
    // the controller.
    if (m_controller)
        m_controller->refresh();
}

QString ReviewHandOff::listFilterRaw() const
{
    // The length is passed along because a string_view need not end in a null character.
    const std::string_view raw = kit::rawValue(m_inputs.listFilter);
    return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

} // namespace pq::ui::review
