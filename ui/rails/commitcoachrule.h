// Whether the rejected rail shows its commit coach ("Commit when you are
// sure"), and its dismissal. The coach shows only while What's-This is off,
// the explainer has been completed, the rail has photos, the coach was never
// dismissed, nothing of the host blocks it, no screen suppresses it, and the
// rail belongs to the review screen or no review screen is up.
//
// A rail keeps one CommitCoachRule: it calls appear() when it comes on
// screen; from then on the rule evaluates again whenever the photo count or
// one of its inputs changes and on every "FirstRunHelpDidChange". The two
// stored flags are read afresh at each evaluation. Dismissing writes the
// coach's key, posts "FirstRunHelpDidChange" (so the coach leaves every
// other rail too) and hides the coach.
//
// In QML the rule uses the help state and defaults store of its engine's
// CommonServices.
//
// Threads: main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace pq::platform {
class DefaultsStore;
}

namespace pq::ui {
class HelpState;
}

namespace pq::ui::rails {

struct CommitCoachInputs {
    bool whatsThisModeActive = false;
    bool reviewScreenVisible = false;
    int photoCount = 0;
    bool blocksCommitCoach = false;
    bool suppressCommitCoach = false;
    bool isStackRankRail = false;
};

// The rule itself, reading "dedupHelpExplainerCompleted" and the commit
// coach's key from `defaults`.
bool shouldShowCommitCoach(const CommitCoachInputs& inputs, const platform::DefaultsStore& defaults);

class CommitCoachRule : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(int photoCount READ photoCount WRITE setPhotoCount NOTIFY photoCountChanged FINAL)
    // The host has a destination sheet or the commit confirmation open.
    Q_PROPERTY(bool blocksCommitCoach READ blocksCommitCoach WRITE setBlocksCommitCoach NOTIFY blocksCommitCoachChanged FINAL)
    // The rail belongs to the stack review screen.
    Q_PROPERTY(bool isStackRankRail READ isStackRankRail WRITE setIsStackRankRail NOTIFY isStackRankRailChanged FINAL)
    // The screen around the rail keeps the coach hidden.
    Q_PROPERTY(bool suppressCommitCoach READ suppressCommitCoach WRITE setSuppressCommitCoach NOTIFY suppressCommitCoachChanged FINAL)
    // The coach shows; false until appear().
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged FINAL)

public:
    explicit CommitCoachRule(QObject* parent = nullptr);
    CommitCoachRule(ui::HelpState& help, platform::DefaultsStore& defaults, QObject* parent = nullptr);
    ~CommitCoachRule() override;

    int photoCount() const { return m_inputs.photoCount; }
    void setPhotoCount(int count);
    bool blocksCommitCoach() const { return m_inputs.blocksCommitCoach; }
    void setBlocksCommitCoach(bool value);
    bool isStackRankRail() const { return m_inputs.isStackRankRail; }
    void setIsStackRankRail(bool value);
    bool suppressCommitCoach() const { return m_inputs.suppressCommitCoach; }
    void setSuppressCommitCoach(bool value);
    bool visible() const { return m_visible; }

    // The rail came on screen: evaluates now and on every later change.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void evaluate();
    // The coach's "Got it".
    Q_INVOKABLE void dismiss();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void photoCountChanged();
    void blocksCommitCoachChanged();
    void isStackRankRailChanged();
    void suppressCommitCoachChanged();
    void visibleChanged();

private:
    void attach(ui::HelpState* help, platform::DefaultsStore* defaults);
    // After an input changed: evaluates once the rail is on screen.
    void inputChanged();
    void setVisible(bool value);

    QPointer<ui::HelpState> m_help;
    platform::DefaultsStore* m_defaults = nullptr;
    QMetaObject::Connection m_observer;
    CommitCoachInputs m_inputs;
    bool m_appeared = false;
    bool m_visible = false;
};

} // namespace pq::ui::rails
