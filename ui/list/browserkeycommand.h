// The list's keyboard commands: the arrow and page keys move the selected
// row, Return opens it and Escape leaves the level. Every other key press,
// and every key held with Ctrl, Alt or Meta, is no command and passes on.
//
// Threads: pure function, any thread.
#pragma once

#include <optional>

#include <Qt>

namespace pq::ui::list {

enum class BrowserKeyCommand {
    moveUp,
    moveDown,
    movePageUp,
    movePageDown,
    activate,
    goBack,
};

// Shift and the keypad flag are not looked at (Shift-Down still moves).
// Escape is a command only while `canGoBack`.
std::optional<BrowserKeyCommand> browserKeyCommand(int key, Qt::KeyboardModifiers modifiers, bool canGoBack);

} // namespace pq::ui::list
