// The commands of the review screen's keys, swipes and trackpad scrolls, and
// the mapping of a key press and of a swipe onto them. The screen's input
// host feeds the events it receives; an event that maps to no command passes
// on unchanged.
//
// Threads: pure functions, any thread.
#pragma once

#include <optional>

#include <QObject>
#include <Qt>
#include <QtQml/qqmlregistration.h>

namespace pq::ui::review {

// A namespace of its own for QML, which names the values
// (StackCompareKeyCommand.Reject), never their positions.
namespace KeyCommands {
Q_NAMESPACE
QML_NAMED_ELEMENT(StackCompareKeyCommand)

enum class StackCompareKeyCommand {
    PreviousPhoto,
    NextPhoto,
    SwipePrevious,
    SwipeNext,
    FinishStack,
    // The three ratings.
    Reject,
    Keep,
    Favorite,
    ClearRating,
    GoBack,
    UndoRating,
};
Q_ENUM_NS(StackCompareKeyCommand)

} // namespace KeyCommands

using KeyCommands::StackCompareKeyCommand;

// The keys with which image viewers zoom, beside the pinch: step in and out
// about the middle of the view, back to the fit, and actual size (one pixel
// of the photo on one pixel of the screen) and back.
enum class CompareZoomCommand {
    ZoomIn,
    ZoomOut,
    ZoomToFit,
    ToggleActualSize,
};

// Of Shift, Ctrl and Meta only exactly Ctrl makes Z an undo; Alt, keypad and
// group-switch flags are never looked at. Any other key with Ctrl or Meta
// passes. Return, Enter, Escape and the arrows map with or without Shift; so
// do 1, 2, 3 and X, taken by key code (the keypad's digits too), so that
// layouts that type digits with Shift work.
std::optional<StackCompareKeyCommand> compareKeyCommand(int key, Qt::KeyboardModifiers modifiers);

// Ctrl with = or + (Shift allowed, the keypad's too) zooms in, Ctrl with -
// zooms out, Ctrl+0 fits; Z alone (Shift allowed) toggles actual size. Meta
// and Alt never map. Asked after compareKeyCommand(), which takes Ctrl+Z.
std::optional<CompareZoomCommand> compareZoomCommand(int key, Qt::KeyboardModifiers modifiers);

// A two-finger swipe: mostly vertical (|dx| < |dy|) rates when rateSwipeEnabled
// (dy < 0 reject, dy > 0 keep), otherwise it steps when photoNavEnabled
// (dx < 0 previous, dx > 0 next). Nothing for a switched-off direction or a
// zero delta.
std::optional<StackCompareKeyCommand> swipeCommand(double dx, double dy, bool photoNavEnabled, bool rateSwipeEnabled);

} // namespace pq::ui::review
