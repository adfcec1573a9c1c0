/*
 * Decides by branching alone what a key press or a swipe means; no state is kept between calls. An
 * empty result tells the caller that the event is not taken. In both key functions the modifiers
 * are sorted out first, so the key tables below those checks need no modifier tests of their own.
 */
#include "ui/review/comparekeycommand.h"

#include <cmath>

namespace pq::ui::review {

std::optional<StackCompareKeyCommand> compareKeyCommand(int key, Qt::KeyboardModifiers modifiers)
{
    using C = StackCompareKeyCommand;
    const Qt::KeyboardModifiers significant = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier);
    // Equality rather than a bit test: Ctrl+Shift+Z fails here and is turned away by the next
    // check.
    if (key == Qt::Key_Z && significant == Qt::ControlModifier)
        return C::UndoRating;
    if (significant & (Qt::ControlModifier | Qt::MetaModifier))
        return std::nullopt;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return C::FinishStack;
    case Qt::Key_Escape:
        return C::GoBack;
    case Qt::Key_Left:
        return C::PreviousPhoto;
    case Qt::Key_Right:
        return C::NextPhoto;
    case Qt::Key_Down:
        return C::Reject;
    case Qt::Key_Up:
        return C::Keep;
    case Qt::Key_1:
        return C::Reject;
    case Qt::Key_2:
        return C::Keep;
    case Qt::Key_3:
        return C::Favorite;
    case Qt::Key_X:
        return C::ClearRating;
    default:
        return std::nullopt;
    }
}

std::optional<CompareZoomCommand> compareZoomCommand(int key, Qt::KeyboardModifiers modifiers)
{
    using Z = CompareZoomCommand;
    if (modifiers & (Qt::MetaModifier | Qt::AltModifier))
        return std::nullopt;
    // Ctrl combinations are settled inside this branch, so Ctrl+Z ends in its default and cannot
    // reach the toggle below.
    if (modifiers & Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            return Z::ZoomIn;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            return Z::ZoomOut;
        case Qt::Key_0:
        case Qt::Key_ParenRight:
            return Z::ZoomToFit;
        default:
            return std::nullopt;
        }
    }
    if (key == Qt::Key_Z)
        return Z::ToggleActualSize;
    return std::nullopt;
}

std::optional<StackCompareKeyCommand> swipeCommand(double dx, double dy, bool photoNavEnabled, bool rateSwipeEnabled)
{
    using C = StackCompareKeyCommand;
    // A tie counts as horizontal: (5, -5) steps to the next photo. A vertical swipe with rating
    // off does not fall back to stepping, so (3, -10) then gives nothing.
    if (std::abs(dx) < std::abs(dy)) {
        if (!rateSwipeEnabled || dy == 0)
            return std::nullopt;
        return dy < 0 ? C::Reject : C::Keep;
    }
    if (!photoNavEnabled || dx == 0)
        return std::nullopt;
    return dx < 0 ? C::SwipePrevious : C::SwipeNext;
}

} // namespace pq::ui::review
