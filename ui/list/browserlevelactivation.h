// What opening a row of a level does: a group drills into a child level,
// is analysed or opens its stacks for review; a stack or single photo opens
// the review. The pushed target is the destination the activation then
// owns (a child level or the review hand-off), shown instead of the level
// until it is popped; the review calls back for the groups after its own.
// Its level owns it.
//
// Threads: a main-thread QObject, like its level.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "kit/browserrow.h"
#include "kit/reviewplan.h"
#include "ui/list/browsernavtarget.h"
#include "ui/review/reviewhandoff.h"
#include "ui/review/stackqueueitem.h"

namespace pq::session {
class PlanStackIndex;
}

namespace pq::ui::list {

class BrowserLevelModel;

class BrowserLevelActivation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A level's activation is made by its level.")
    Q_MOC_INCLUDE("ui/list/browserlevelmodel.h")

    // The pushed target and the destination the level owns.
    Q_PROPERTY(bool isPushed READ isPushed NOTIFY navTargetChanged FINAL)
    // "", "group" or "stack".
    Q_PROPERTY(QString navTargetKind READ navTargetKind NOTIFY navTargetChanged FINAL)
    Q_PROPERTY(QString navTargetIdentity READ navTargetIdentity NOTIFY navTargetChanged FINAL)
    Q_PROPERTY(pq::ui::list::BrowserLevelModel* childLevel READ childLevel NOTIFY navTargetChanged FINAL)
    Q_PROPERTY(pq::ui::review::ReviewHandOff* reviewHandOff READ reviewHandOff NOTIFY navTargetChanged FINAL)
    Q_PROPERTY(QString lastPushedRowID READ lastPushedRowIDText NOTIFY lastPushedRowIDChanged FINAL)

public:
    using Row = kit::BrowserRow;

    // A child of the level.
    explicit BrowserLevelActivation(BrowserLevelModel& level);
    ~BrowserLevelActivation() override;

    // The keyboard's activate command on a row of the list.
    void activate(const Row& row);
    Q_INVOKABLE void activateRowID(const QString& rowID);
    void activateGroup(const Row& group, bool analyzeNow, bool treatAsAnalyze);
    // A click on a group row's button: analyse now when pending (2 or more
    // photos), treat as analyse in a leaf level or for a row of the whole pool.
    Q_INVOKABLE void activateGroupRowID(const QString& rowID);
    // A click on a stack or single-photo row: pushes its stack directly.
    Q_INVOKABLE void openStackRowID(const QString& rowID);
    bool rowSpansWholePool(const Row& row) const;
    Q_INVOKABLE bool rowSpansWholePool(const QString& rowID) const;
    // Opening the group analyses it rather than drilling in (the subtitle's
    // wording).
    Q_INVOKABLE bool treatsGroupActivationAsAnalyze(const QString& rowID) const;
    void push(const BrowserNavTarget& target);
    // Pops whatever is pushed (the review's end, a child's back action).
    Q_INVOKABLE void finishReviewQueue();
    const std::optional<BrowserNavTarget>& navTarget() const { return m_navTarget; }
    bool isPushed() const { return m_navTarget.has_value(); }
    QString navTargetKind() const;
    QString navTargetIdentity() const;
    BrowserLevelModel* childLevel() const { return m_childLevel; }
    review::ReviewHandOff* reviewHandOff() const { return m_reviewHandOff; }
    const std::optional<std::string>& lastPushedRowID() const { return m_lastPushedRowID; }
    QString lastPushedRowIDText() const { return QString::fromStdString(m_lastPushedRowID.value_or(std::string())); }

    // ---- What the review calls back.
    std::vector<review::StackQueueContinuationGroup> continuationGroups(const std::string& afterRowID) const;
    std::vector<review::StackQueueItem> continuationItems(const review::StackQueueContinuationGroup& group) const;
    bool isStackItemDecided(const review::StackQueueItem& item) const;
    std::optional<kit::DuplicateStack> resolveStack(const review::StackQueueItem& item) const;
    std::optional<std::string> groupID(const Row& row) const;
    Q_INVOKABLE QString groupIDForRowID(const QString& rowID) const;
    // The analyse action of a pending group row and the rescan action.
    Q_INVOKABLE void rescanRowID(const QString& rowID);

Q_SIGNALS:
    void navTargetChanged();
    void lastPushedRowIDChanged();

private:
    void setNavTarget(std::optional<BrowserNavTarget> target);
    void makeDestination();
    void dropDestination();
    void rescanGroup(const Row& row, const std::string& groupID);

    BrowserLevelModel& m_level;
    std::optional<BrowserNavTarget> m_navTarget;
    std::optional<std::string> m_lastPushedRowID;
    // The destination of the pushed target (children of the level).
    BrowserLevelModel* m_childLevel = nullptr;
    review::ReviewHandOff* m_reviewHandOff = nullptr;
    // Raised by every push and pop: the second half of a re-push runs only
    // while it is unchanged.
    std::uint64_t m_pushToken = 0;
    // Stacks of the published plans by member set, for resolveStack.
    std::unique_ptr<session::PlanStackIndex> m_planStacks;
};

} // namespace pq::ui::list
