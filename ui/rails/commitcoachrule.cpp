/*
 * Decides from a rail's inputs, the live help state and two stored flags whether the commit coach
 * shows, and tells listeners only when the answer changes. Setters and help notifications both
 * lead to evaluate(), which decides through shouldShowCommitCoach() and publishes through
 * setVisible(). Until appear() has run, the setters store and announce their values but evaluate
 * nothing. Without an attached help state the coach stays hidden.
 */
#include "ui/rails/commitcoachrule.h"

#include <QQmlEngine>

#include "platform/core/defaultsstore.h"
#include "platform/core/notificationcenter.h"
#include "ui/common/commonservices.h"
#include "ui/common/defaults.h"
#include "ui/common/firstrunhelp.h"
#include "ui/common/helpstate.h"

namespace pq::ui::rails {

bool shouldShowCommitCoach(const CommitCoachInputs& inputs, const platform::DefaultsStore& defaults)
{
    if (inputs.whatsThisModeActive)
        return false;
    if (!defaults.boolean(ui::explainerCompletedKey))
        return false;
    if (inputs.photoCount <= 0 || defaults.boolean(ui::coachKey(ui::FirstRunHelpCoach::commit)))
        return false;
    if (inputs.blocksCommitCoach || inputs.suppressCommitCoach)
        return false;
    // While the review screen is up, only a rail with isStackRankRail set passes; while it is
    // down, both kinds do.
    return inputs.isStackRankRail || !inputs.reviewScreenVisible;
}

CommitCoachRule::CommitCoachRule(QObject* parent)
    : QObject(parent)
{
}

CommitCoachRule::CommitCoachRule(ui::HelpState& help, platform::DefaultsStore& defaults, QObject* parent)
    : QObject(parent)
{
    attach(&help, &defaults);
}

CommitCoachRule::~CommitCoachRule() = default;

void CommitCoachRule::componentComplete()
{
    // An object built with its help state and store is attached already; one built by QML gets
    // them here.
    if (m_help)
        return;
    auto* services = ui::CommonServices::of(qmlEngine(this));
    if (!services) {
        qWarning("CommitCoachRule: no services installed on this QML engine");
        return;
    }
    attach(&services->helpState(), &services->defaults().store());
}

void CommitCoachRule::attach(ui::HelpState* help, platform::DefaultsStore* defaults)
{
    m_help = help;
    m_defaults = defaults;
    // Drops the earlier subscription first, so that attaching again leaves one observer.
    QObject::disconnect(m_observer);
    m_observer = help->centre().observe(ui::firstRunHelpDidChange, this, [this](const QVariantMap&) {
        if (m_appeared)
            evaluate();
    });
}

void CommitCoachRule::appear()
{
    m_appeared = true;
    evaluate();
}

void CommitCoachRule::evaluate()
{
    if (!m_help || !m_defaults) {
        setVisible(false);
        return;
    }
    // Works on a copy: the two help-state fields are read live for each evaluation, and m_inputs
    // keeps just what the setters stored.
    CommitCoachInputs inputs = m_inputs;
    inputs.whatsThisModeActive = m_help->whatsThisModeActive();
    inputs.reviewScreenVisible = m_help->reviewScreenVisible();
    setVisible(shouldShowCommitCoach(inputs, *m_defaults));
}

void CommitCoachRule::dismiss()
{
    // Stored before the post, because the rules that evaluate on that notification read this flag.
    if (m_defaults)
        m_defaults->setBool(ui::coachKey(ui::FirstRunHelpCoach::commit), true);
    if (m_help)
        m_help->centre().post(ui::firstRunHelpDidChange);
    // Hides the coach even when there is no help state to post through.
    setVisible(false);
}

void CommitCoachRule::inputChanged()
{
    if (m_appeared)
        evaluate();
}

void CommitCoachRule::setVisible(bool value)
{
    if (value == m_visible)
        return;
    m_visible = value;
    Q_EMIT visibleChanged();
}

void CommitCoachRule::setPhotoCount(int count)
{
    if (count == m_inputs.photoCount)
        return;
    m_inputs.photoCount = count;
    Q_EMIT photoCountChanged();
    inputChanged();
}

void CommitCoachRule::setBlocksCommitCoach(bool value)
{
    if (value == m_inputs.blocksCommitCoach)
        return;
    m_inputs.blocksCommitCoach = value;
    Q_EMIT blocksCommitCoachChanged();
    inputChanged();
}

void CommitCoachRule::setIsStackRankRail(bool value)
{
    if (value == m_inputs.isStackRankRail)
        return;
    m_inputs.isStackRankRail = value;
    Q_EMIT isStackRankRailChanged();
    inputChanged();
}

void CommitCoachRule::setSuppressCommitCoach(bool value)
{
    if (value == m_inputs.suppressCommitCoach)
        return;
    m_inputs.suppressCommitCoach = value;
    Q_EMIT suppressCommitCoachChanged();
    inputChanged();
}

} // namespace pq::ui::rails
