// The review screen as a whole: it owns the review queue for as long as the
// screen is shown and offers the compare screen of the queue's current
// stack, made anew (with a new compare model) whenever another stack
// becomes current and kept while the same one stays. When there is no
// current stack, or its photos are gone from the library data, it offers
// nothing and the screen shows its unavailable state.
//
// It looks again whenever the queue changes and whenever the session
// publishes new scan results.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "kit/browserlistfilter.h"
#include "ui/review/reviewservices.h"
#include "ui/review/stackcomparecontroller.h"
#include "ui/review/stackreviewqueue.h"

namespace pq::ui::review {

class StackReviewController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The review screen's controller is made by the group list.")

    Q_PROPERTY(pq::ui::review::StackReviewQueue* queue READ queueObject CONSTANT FINAL)
    // The compare screen of the current stack; null while unavailable.
    Q_PROPERTY(pq::ui::review::StackCompareController* compare READ compare NOTIFY compareChanged FINAL)
    // The id of the stack the compare screen shows; empty while unavailable.
    Q_PROPERTY(QString compareID READ compareID NOTIFY compareChanged FINAL)
    Q_PROPERTY(bool unavailable READ unavailable NOTIFY compareChanged FINAL)
    // Handed to every compare screen (the theme's setting).
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged FINAL)

public:
    using ResolveStack = StackCompareController::ResolveStack;
    // Makes the compare screen of one stack (a screen with more operations
    // than the rating side, or a test's).
    using CompareFactory = std::function<std::unique_ptr<StackCompareController>(
        std::unique_ptr<StackCompareModel> model, StackReviewQueue& queue, const StackQueueItem& item,
        const ReviewServices& services, const ResolveStack& resolveStack, const std::function<void()>& onFinishedQueue)>;

    StackReviewController(std::unique_ptr<StackReviewQueue> queue, ReviewServices services, ResolveStack resolveStack,
                          std::function<void()> onFinishedQueue, kit::BrowserListFilter listFilter,
                          CompareFactory makeCompare = nullptr, QObject* parent = nullptr);
    ~StackReviewController() override;

    StackReviewQueue& queue() const { return *m_queue; }
    StackCompareController* compare() const { return m_compare; }
    QString compareID() const;
    bool unavailable() const { return m_compare == nullptr; }
    kit::BrowserListFilter listFilter() const { return m_listFilter; }
    const ReviewServices& services() const { return m_services; }

    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);

    // Looks at the current item again: a new one gets a new compare screen,
    // the same one keeps its screen, none or an unresolvable one none.
    void refresh();

    StackReviewQueue* queueObject() const { return m_queue.get(); }

Q_SIGNALS:
    void compareChanged();
    void reduceMotionChanged();

private:
    void setCompare(StackCompareController* compare);
    // Photos gone from the library data leave the queue and the open stack.
    void photosGone(const std::vector<std::string>& uris);

    std::unique_ptr<StackReviewQueue> m_queue;
    ReviewServices m_services;
    ResolveStack m_resolveStack;
    std::function<void()> m_onFinishedQueue;
    kit::BrowserListFilter m_listFilter;
    CompareFactory m_makeCompare;
    bool m_reduceMotion = false;
    // A child of this object; replaced ones are deleted later, since the
    // change may come from inside one of their own operations.
    QPointer<StackCompareController> m_compare;
};

} // namespace pq::ui::review
