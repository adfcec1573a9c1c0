/*
 * Decides whether the stack and rank coaches may show, and clears the help's flags, keeping no
 * state outside the defaults store. Both rules need the explainer completed and the coach's own
 * key unset, so after a reset neither shows until the explainer is completed again.
 */
#include "ui/common/firstrunhelp.h"

#include "platform/core/defaultsstore.h"

namespace pq::ui {

QString rawName(FirstRunHelpCoach coach)
{
    switch (coach) {
    case FirstRunHelpCoach::stack:
        return QStringLiteral("stack");
    case FirstRunHelpCoach::rank:
        return QStringLiteral("rank");
    case FirstRunHelpCoach::commit:
        return QStringLiteral("commit");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

QString coachKey(FirstRunHelpCoach coach)
{
    const QString raw = rawName(coach);
    // For rank, "R" and "ank" make dedupHelpCoachRankDismissed.
    return QLatin1String("dedupHelpCoach") + raw.left(1).toUpper() + raw.mid(1).toLower() + QLatin1String("Dismissed");
}

bool shouldShowStackCoach(bool eligible, bool stackRowShown, bool whatsThisActive, const platform::DefaultsStore& defaults)
{
    if (whatsThisActive || !eligible)
        return false;
    if (!defaults.boolean(explainerCompletedKey))
        return false;
    if (defaults.boolean(coachKey(FirstRunHelpCoach::stack)))
        return false;
    return stackRowShown;
}

bool shouldShowRankCoach(bool suppressed, const platform::DefaultsStore& defaults)
{
    if (suppressed)
        return false;
    if (!defaults.boolean(explainerCompletedKey))
        return false;
    return !defaults.boolean(coachKey(FirstRunHelpCoach::rank));
}

void resetFirstRunHelp(platform::DefaultsStore& defaults, platform::NotificationCenter& centre)
{
    defaults.remove(explainerCompletedKey);
    defaults.remove(destPromptCompletedKey);
    for (FirstRunHelpCoach coach : firstRunHelpCoaches)
        defaults.remove(coachKey(coach));
    // Posted last: receivers re-read the store and must find the keys already gone.
    centre.post(firstRunHelpDidChange);
}

} // namespace pq::ui
