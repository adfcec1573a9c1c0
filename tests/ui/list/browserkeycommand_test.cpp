/*
 * Checks the mapping from a key press to a list command as a table: each row gives a key, its
 * modifiers and whether the level can be left, with the command expected. One parameterised test
 * body runs once per row, so covering another key means adding a row, not a test. The rows share
 * no state and may run in any order.
 */
#include "ui/list/browserkeycommand.h"

#include <gtest/gtest.h>

using pq::ui::list::BrowserKeyCommand;
using pq::ui::list::browserKeyCommand;

namespace {

// Rows are filled by position, so reordering these fields means reordering the values in every
// row.
struct KeyCase {
    int key;
    Qt::KeyboardModifiers modifiers;
    // The rows for keys that are never commands set this to true, so their empty result cannot be
    // put down to a level that can't be left.
    bool canGoBack;
    // Empty means the key is no command here and is left to pass.
    std::optional<BrowserKeyCommand> expected;
};

class BrowserKeyCommandTable : public testing::TestWithParam<KeyCase> {};

TEST_P(BrowserKeyCommandTable, MapsKeyToCommand)
{
    const KeyCase& c = GetParam();
    // Two optionals are equal when both are empty or both hold the same command, so one comparison
    // covers both outcomes. The streamed values identify the failing row.
    EXPECT_EQ(browserKeyCommand(c.key, c.modifiers, c.canGoBack), c.expected)
        << "key " << c.key << " modifiers " << c.modifiers.toInt() << " canGoBack " << c.canGoBack;
}

constexpr auto none = Qt::NoModifier;
constexpr auto passes = std::nullopt;

// GoogleTest numbers the cases by position from 0: case 6 is Escape with canGoBack true, giving
// goBack, and case 10 the same key with false, giving nothing. A row inserted earlier shifts the
// later numbers, which matters to filters that use them.
INSTANTIATE_TEST_SUITE_P(
    Keys, BrowserKeyCommandTable,
    testing::Values(
        // The commands.
        KeyCase{Qt::Key_Up, none, false, BrowserKeyCommand::moveUp},
        KeyCase{Qt::Key_Down, none, false, BrowserKeyCommand::moveDown},
        KeyCase{Qt::Key_PageUp, none, false, BrowserKeyCommand::movePageUp},
        KeyCase{Qt::Key_PageDown, none, false, BrowserKeyCommand::movePageDown},
        KeyCase{Qt::Key_Return, none, false, BrowserKeyCommand::activate},
        KeyCase{Qt::Key_Enter, Qt::KeypadModifier, false, BrowserKeyCommand::activate},
        KeyCase{Qt::Key_Escape, none, true, BrowserKeyCommand::goBack},
        // Shift and the keypad flag are not looked at.
        KeyCase{Qt::Key_Down, Qt::ShiftModifier, false, BrowserKeyCommand::moveDown},
        KeyCase{Qt::Key_Up, Qt::KeypadModifier, false, BrowserKeyCommand::moveUp},
        KeyCase{Qt::Key_Escape, Qt::ShiftModifier, true, BrowserKeyCommand::goBack},
        // Escape only while the level can be left.
        KeyCase{Qt::Key_Escape, none, false, passes},
        // With Ctrl, Alt or Meta every key passes.
        KeyCase{Qt::Key_Up, Qt::ControlModifier, false, passes},
        KeyCase{Qt::Key_Down, Qt::AltModifier, false, passes},
        KeyCase{Qt::Key_PageDown, Qt::MetaModifier, false, passes},
        KeyCase{Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, false, passes},
        KeyCase{Qt::Key_Escape, Qt::AltModifier, true, passes},
        KeyCase{Qt::Key_Escape, Qt::MetaModifier, true, passes},
        // Keys that are never commands.
        KeyCase{Qt::Key_Left, none, true, passes}, KeyCase{Qt::Key_Right, none, true, passes},
        KeyCase{Qt::Key_Home, none, true, passes}, KeyCase{Qt::Key_End, none, true, passes},
        KeyCase{Qt::Key_A, none, true, passes}, KeyCase{Qt::Key_J, none, true, passes},
        KeyCase{Qt::Key_0, none, true, passes}, KeyCase{Qt::Key_9, none, true, passes},
        KeyCase{Qt::Key_Space, none, true, passes}, KeyCase{Qt::Key_Tab, none, true, passes}));

} // namespace
