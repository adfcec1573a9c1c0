/*
 * Sorts out one key press with a modifier mask and then a switch, keeping no state between calls.
 */
#include "ui/list/browserkeycommand.h"

namespace pq::ui::list {

std::optional<BrowserKeyCommand> browserKeyCommand(int key, Qt::KeyboardModifiers modifiers, bool canGoBack)
{
    // Tested before the key, so Ctrl-Down gives nothing, while Shift-Down has no bit in the mask
    // and reaches the switch as moveDown.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    switch (key) {
    case Qt::Key_Up:
        return BrowserKeyCommand::moveUp;
    case Qt::Key_Down:
        return BrowserKeyCommand::moveDown;
    case Qt::Key_PageUp:
        return BrowserKeyCommand::movePageUp;
    case Qt::Key_PageDown:
        return BrowserKeyCommand::movePageDown;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return BrowserKeyCommand::activate;
    case Qt::Key_Escape:
        if (canGoBack)
            return BrowserKeyCommand::goBack;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace pq::ui::list
