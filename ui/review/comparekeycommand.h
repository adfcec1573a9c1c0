// The commands of the review screen's keys, swipes and trackpad scrolls, and
// the mapping of a key press and of a swipe onto them. The screen's input
// host feeds the events it receives; an event that maps to no command passes
// on unchanged.
//
// Threads: pure functions, any thread.
#pragma once

#include <optional>

#include <Qt>

namespace pq::review {

enum class StackCompareKeyCommand {
    previousPhoto,
    nextPhoto,
    swipePrevious,
    swipeNext,
    finishStack,
    rateRemove, // rating -1
    rateMaybe,  // rating 0
    rateKeep,   // rating 1
    clearRating,
    goBack,
    undoRating,
};

// Of Shift, Ctrl and Meta only exactly Ctrl makes Z an undo; Alt, keypad and
// group-switch flags are never looked at. Any other key with Ctrl or Meta
// passes. Return, Enter, Escape and the arrows map with or without Shift; so
// do 1, 2, 3 and X, taken by key code (the keypad's digits too), so that
// layouts that type digits with Shift work.
std::optional<StackCompareKeyCommand> compareKeyCommand(int key, Qt::KeyboardModifiers modifiers);

// A two-finger swipe: mostly vertical (|dx| < |dy|) rates when rateSwipeEnabled
// (dy < 0 reject, dy > 0 keep), otherwise it steps when photoNavEnabled
// (dx < 0 previous, dx > 0 next). Nothing for a switched-off direction or a
// zero delta.
std::optional<StackCompareKeyCommand> swipeCommand(double dx, double dy, bool photoNavEnabled, bool rateSwipeEnabled);

} // namespace pq::review
