// What a level of the group list hands the stack review when a stack is
// opened: the queue's items and the id to start on, the groups listed after
// the opened row to continue into, the three functions of the level that
// the queue and the screen call back (a continuation group's items, whether
// an item is decided, the stack of an item), the action that closes the
// review when the queue runs out, the session and the list filter. The
// level owns it for as long as the review is pushed; the review screen
// builds its queue and controller from it once, when first shown.
//
// The functions read the level when they are called (its state then, not
// at the push); once the level is gone they answer no items, false and no
// stack, and the finish action does nothing.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "kit/browserlistfilter.h"
#include "kit/reviewplan.h"
#include "ui/review/reviewservices.h"
#include "ui/review/stackqueueitem.h"
#include "ui/review/stackreviewcontroller.h"
#include "ui/review/stackreviewqueue.h"

namespace pq::session {
class PelloquintSession;
}

namespace pq::ui::review {

class ReviewHandOff : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A review hand-off is made by the group list.")
    Q_PROPERTY(QString startID READ startIDText CONSTANT FINAL)
    Q_PROPERTY(int itemCount READ itemCount CONSTANT FINAL)
    Q_PROPERTY(QString listFilter READ listFilterRaw CONSTANT FINAL)
    // The review screen's controller, made on first read and kept until the
    // hand-off goes.
    Q_PROPERTY(pq::ui::review::StackReviewController* controller READ controller CONSTANT FINAL)

public:
    using ContinuationItems = StackReviewQueue::ContinuationItems;
    using IsDecided = StackReviewQueue::IsDecided;
    using ResolveStack = std::function<std::optional<kit::DuplicateStack>(const StackQueueItem&)>;

    struct Inputs {
        std::vector<StackQueueItem> items;
        std::string startID;
        std::vector<StackQueueContinuationGroup> pendingGroups;
        // The photos of the level the review is opened from, decided ones
        // too: the rails' group while the review is in the level's items.
        std::vector<std::string> groupMemberURIs;
        ContinuationItems continuationItems;
        IsDecided isDecided;
        ResolveStack resolveStack;
        std::function<void()> onFinishedQueue;
        kit::BrowserListFilter listFilter = kit::BrowserListFilter::unranked;
        std::shared_ptr<session::PelloquintSession> session;
        // None: the session's services (ReviewServices::forSession).
        std::optional<ReviewServices> services;
    };

    explicit ReviewHandOff(Inputs inputs, QObject* parent = nullptr);
    ~ReviewHandOff() override;

    const Inputs& inputs() const { return m_inputs; }
    const std::vector<StackQueueItem>& items() const { return m_inputs.items; }
    const std::string& startID() const { return m_inputs.startID; }
    const std::vector<StackQueueContinuationGroup>& pendingGroups() const { return m_inputs.pendingGroups; }
    kit::BrowserListFilter listFilter() const { return m_inputs.listFilter; }
    const std::shared_ptr<session::PelloquintSession>& session() const { return m_inputs.session; }

    // The functions handed over; each safe to call after the level went.
    std::vector<StackQueueItem> continuationItems(const StackQueueContinuationGroup& group) const;
    bool isDecided(const StackQueueItem& item) const;
    std::optional<kit::DuplicateStack> resolveStack(const StackQueueItem& item) const;
    Q_INVOKABLE void finishQueue() const;
    // The level's loaded photos changed: the review resolves its current
    // stack again, so a stack whose photos are gone shows as unavailable.
    void photosChanged();

    // A new queue over the inputs: the items, the start id, the pending
    // groups and the two queue functions.
    std::unique_ptr<StackReviewQueue> makeQueue() const;
    StackReviewController* controller();

    QString startIDText() const { return QString::fromStdString(m_inputs.startID); }
    int itemCount() const { return static_cast<int>(m_inputs.items.size()); }
    QString listFilterRaw() const;

private:
    Inputs m_inputs;
    StackReviewController* m_controller = nullptr;
};

} // namespace pq::ui::review
