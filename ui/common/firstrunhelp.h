// The first-run help's stored state: the five per-device flags in the
// user-defaults store (Booleans, absent reading false), the three coach tips
// and how their keys are built, the rules that let the stack and rank
// coaches show, the reset behind "Reset Help Tips", and the names of the two
// notifications that drive the help. The in-memory flags (the What's-This
// mode, the review screen's visibility) are HelpState's.
//
// Threads: main thread only.
#pragma once

#include <array>

#include <QLatin1String>
#include <QString>

#include "platform/core/notificationcenter.h"

namespace pq::platform {
class DefaultsStore;
}

namespace pq::ui {

// Posted with no payload right after any change of the help state: a key
// below written or removed, the What's-This mode, HelpState's screen flags.
// It carries no detail; every receiver re-reads all the state it shows.
inline constexpr QLatin1String firstRunHelpDidChange("FirstRunHelpDidChange");
// Asks the browser window to open the explainer now.
inline constexpr QLatin1String firstRunHelpOpenExplainer("FirstRunHelpOpenExplainer");

// The explainer sheet has been closed once.
inline constexpr QLatin1String explainerCompletedKey("dedupHelpExplainerCompleted");
// The reject-destination prompt after the explainer has been closed.
inline constexpr QLatin1String destPromptCompletedKey("dedupHelpDestPromptCompleted");

// The one-time coach cards, in the order the reset removes their keys.
enum class FirstRunHelpCoach { stack, rank, commit };
inline constexpr std::array<FirstRunHelpCoach, 3> firstRunHelpCoaches{FirstRunHelpCoach::stack, FirstRunHelpCoach::rank,
                                                                      FirstRunHelpCoach::commit};

// "stack", "rank", "commit".
QString rawName(FirstRunHelpCoach coach);
// The key recording that the coach was dismissed: "dedupHelpCoach", the raw
// name with its first letter upper case and the rest lower case,
// "Dismissed" ("dedupHelpCoachStackDismissed"). Every reader and writer of a
// coach key builds it here.
QString coachKey(FirstRunHelpCoach coach);

// Whether the group list's stack coach may show. `eligible` is the list's
// own precondition (at its root with nothing pushed); `stackRowShown`
// whether any row it shows is a stack. Reads the store on every call.
bool shouldShowStackCoach(bool eligible, bool stackRowShown, bool whatsThisActive, const platform::DefaultsStore& defaults);
// Whether the review screen's rank coach may show; the screen passes the
// What's-This mode as `suppressed`.
bool shouldShowRankCoach(bool suppressed, const platform::DefaultsStore& defaults);

// Removes the explainer and prompt keys and the three coach keys, in that
// order, then posts firstRunHelpDidChange, also when none was stored.
void resetFirstRunHelp(platform::DefaultsStore& defaults, platform::NotificationCenter& centre);

} // namespace pq::ui
