/*
 * Pins down how key presses, swipes and pixel-precise scroll events turn into review commands.
 * Three tables feed compareKeyCommand, compareZoomCommand and swipeCommand one input at a time and
 * compare the optional result, where nullopt means that the input raises no command. The scroll
 * tests drive one PreciseScrollInterpreter on a manual clock, and its sums and consumed flag carry
 * over from event to event, so the order of the calls within a test matters. Each test gets a
 * fresh fixture, so nothing carries over between tests.
 */
#include "ui/review/comparekeycommand.h"
#include "ui/review/precisescrollinterpreter.h"

#include <chrono>

#include <gtest/gtest.h>

#include "platform/core/manualclock.h"

namespace pq::ui::review {
namespace {

using C = StackCompareKeyCommand;
using namespace std::chrono_literals;

// Modifiers decide as much as the key does. Ctrl+Z tolerates Alt and the keypad flag but not Shift
// or Meta, while the other commands in the table come without Ctrl or Meta and tolerate Shift, Alt
// or the keypad flag where a row shows it.
TEST(CompareKeyCommand, Table)
{
    // A default-constructed QFlags has no bit set, so this stands for no modifier at all.
    const Qt::KeyboardModifiers none;
    const auto ctrl = Qt::ControlModifier;
    const auto alt = Qt::AltModifier;
    const auto shift = Qt::ShiftModifier;
    const auto meta = Qt::MetaModifier;
    const auto keypad = Qt::KeypadModifier;
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<C> expected;
    };
    const Case cases[] = {
        {"Ctrl+Z", Qt::Key_Z, ctrl, C::UndoRating},
        {"Ctrl+Alt+Z", Qt::Key_Z, ctrl | alt, C::UndoRating},
        {"Ctrl+Z on the keypad flag", Qt::Key_Z, ctrl | keypad, C::UndoRating},
        {"Ctrl+Shift+Z", Qt::Key_Z, ctrl | shift, std::nullopt},
        {"Meta+Z", Qt::Key_Z, meta, std::nullopt},
        {"Ctrl+Meta+Z", Qt::Key_Z, ctrl | meta, std::nullopt},
        {"Z", Qt::Key_Z, none, std::nullopt},
        {"Ctrl+1", Qt::Key_1, ctrl, std::nullopt},
        {"Meta+Left", Qt::Key_Left, meta, std::nullopt},
        {"Return", Qt::Key_Return, none, C::FinishStack},
        {"Shift+Return", Qt::Key_Return, shift, C::FinishStack},
        {"keypad Enter", Qt::Key_Enter, keypad, C::FinishStack},
        {"Escape", Qt::Key_Escape, none, C::GoBack},
        {"Shift+Escape", Qt::Key_Escape, shift, C::GoBack},
        {"Left", Qt::Key_Left, none, C::PreviousPhoto},
        {"Shift+Right", Qt::Key_Right, shift, C::NextPhoto},
        {"Down", Qt::Key_Down, keypad, C::Reject},
        {"Alt+Up", Qt::Key_Up, alt, C::Keep},
        {"1", Qt::Key_1, none, C::Reject},
        {"keypad 2", Qt::Key_2, keypad, C::Keep},
        {"3 typed with Shift", Qt::Key_3, shift, C::Favorite},
        {"x", Qt::Key_X, none, C::ClearRating},
        {"Shift+X", Qt::Key_X, shift, C::ClearRating},
        {"! (Shift+1 on a US layout)", Qt::Key_Exclam, shift, std::nullopt},
        {"4", Qt::Key_4, none, std::nullopt},
        {"Space", Qt::Key_Space, none, std::nullopt},
        {"Tab", Qt::Key_Tab, none, std::nullopt},
        {"Shift alone", Qt::Key_Shift, shift, std::nullopt},
    };
    // The row's name goes into the failure message, and EXPECT lets the remaining rows run after a
    // mismatch.
    for (const Case& c : cases)
        EXPECT_EQ(compareKeyCommand(c.key, c.modifiers), c.expected) << c.name;
}

// The =, +, - and 0 keys zoom only together with Ctrl, and Alt or Meta on top turns Ctrl+= off. Z
// is the reverse: it toggles the size without Ctrl, with or without Shift, which fits the key
// table above, where plain Z gives nothing.
TEST(CompareZoomCommand, Table)
{
    using Z = CompareZoomCommand;
    const Qt::KeyboardModifiers none;
    const auto ctrl = Qt::ControlModifier;
    const auto alt = Qt::AltModifier;
    const auto shift = Qt::ShiftModifier;
    const auto meta = Qt::MetaModifier;
    const auto keypad = Qt::KeypadModifier;
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<Z> expected;
    };
    const Case cases[] = {
        {"Ctrl+=", Qt::Key_Equal, ctrl, Z::ZoomIn},
        {"Ctrl++ (Shift+= on a US layout)", Qt::Key_Plus, ctrl | shift, Z::ZoomIn},
        {"Ctrl and keypad +", Qt::Key_Plus, ctrl | keypad, Z::ZoomIn},
        {"Ctrl+-", Qt::Key_Minus, ctrl, Z::ZoomOut},
        {"Ctrl and keypad -", Qt::Key_Minus, ctrl | keypad, Z::ZoomOut},
        {"Ctrl+0", Qt::Key_0, ctrl, Z::ZoomToFit},
        {"Ctrl and keypad 0", Qt::Key_0, ctrl | keypad, Z::ZoomToFit},
        {"Z", Qt::Key_Z, none, Z::ToggleActualSize},
        {"Shift+Z", Qt::Key_Z, shift, Z::ToggleActualSize},
        {"= alone", Qt::Key_Equal, none, std::nullopt},
        {"- alone", Qt::Key_Minus, none, std::nullopt},
        {"0 alone", Qt::Key_0, none, std::nullopt},
        {"Meta+=", Qt::Key_Equal, meta, std::nullopt},
        {"Ctrl+Alt+=", Qt::Key_Equal, ctrl | alt, std::nullopt},
        {"Alt+Z", Qt::Key_Z, alt, std::nullopt},
        {"Meta+Z", Qt::Key_Z, meta, std::nullopt},
        {"Ctrl+1", Qt::Key_1, ctrl, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compareZoomCommand(c.key, c.modifiers), c.expected) << c.name;
    // The rating keys and Ctrl+Z stay the key table's.
    EXPECT_EQ(compareKeyCommand(Qt::Key_Z, ctrl), C::UndoRating);
    // An optional tests false when it is empty, so Ctrl+= must not raise a rating command beside
    // its zoom.
    EXPECT_FALSE(compareKeyCommand(Qt::Key_Equal, ctrl));
}

// The larger of the two movements picks the axis, then nav must allow a horizontal command and
// rate a vertical one. The signs run opposite to the interpreter's sums further down: here dx -1
// means previous, there a sum of +24 does.
TEST(SwipeCommand, Table)
{
    struct Case {
        double dx, dy;
        bool nav, rate;
        std::optional<C> expected;
    };
    // In the last row 2 outweighs 0.5, so the swipe is vertical and rates although navigation is
    // off.
    const Case cases[] = {
        {-1, 0, true, true, C::SwipePrevious},
        {1, 0, true, true, C::SwipeNext},
        {0, -1, true, true, C::Reject},
        {0, 1, true, true, C::Keep},
        {1, 1, true, true, C::SwipeNext}, // a tie counts as horizontal
        {-1, 0, false, true, std::nullopt},
        {0, 1, true, false, std::nullopt},
        {0, 0, true, true, std::nullopt},
        {0.5, -2, false, true, C::Reject},
    };
    for (const Case& c : cases)
        EXPECT_EQ(swipeCommand(c.dx, c.dy, c.nav, c.rate), c.expected)
            << c.dx << "," << c.dy << " nav " << c.nav << " rate " << c.rate;
}

class PreciseScrollTest : public ::testing::Test {
protected:
    using Outcome = PreciseScrollInterpreter::Outcome;
    // The first field says whether the event was swallowed, the second which command it raised.
    // Swallowed without a command means that the movement is still being summed or that its
    // gesture has already raised one.
    static constexpr Outcome consumed{true, std::nullopt};
    static constexpr Outcome passed{false, std::nullopt};

    // Deltas as the finger moves: the interpreter negates them unless the
    // event says they are inverted.
    Outcome scroll(double fingerX, double fingerY, Qt::ScrollPhase phase = Qt::ScrollUpdate, bool nav = true,
                   bool rate = true)
    {
        // The two negations cancel out, so scroll(10, 0) sends a delta of -10 and adds +10 to
        // accumX().
        return interpreter.handle({QPointF(-fingerX, -fingerY), phase, false}, nav, rate);
    }

    // Declared before the interpreter, which is constructed with it: members are initialised in
    // the order of declaration.
    platform::ManualClock clock;
    PreciseScrollInterpreter interpreter{clock};
};

TEST_F(PreciseScrollTest, TwentyThreePointsAreSwallowedAndTheTwentyFourthRaisesOneCommand)
{
    EXPECT_EQ(scroll(10, 0, Qt::ScrollBegin), consumed);
    EXPECT_EQ(scroll(13, 0), consumed);
    // 10 + 13 = 23 is one short of the threshold, and the next point reaches 24, which already
    // counts.
    EXPECT_EQ(interpreter.accumX(), 23);
    EXPECT_EQ(scroll(1, 0), (Outcome{true, C::SwipePrevious}));
    EXPECT_EQ(interpreter.accumX(), 0);
    EXPECT_TRUE(interpreter.gestureConsumed());
}

TEST_F(PreciseScrollTest, OneCommandPerGestureUntilItEnds)
{
    EXPECT_EQ(scroll(-30, 0, Qt::ScrollBegin), (Outcome{true, C::SwipeNext}));
    for (int i = 0; i < 5; ++i) {
        clock.advance(1s); // long pauses inside a gesture do not re-arm
        EXPECT_EQ(scroll(-30, 0), consumed);
    }
    // The end of the gesture has no movement, so it passes, but it still clears the consumed flag.
    EXPECT_EQ(scroll(0, 0, Qt::ScrollEnd), passed);
    EXPECT_FALSE(interpreter.gestureConsumed());
    // The momentum after the fingers lift may raise one more.
    EXPECT_EQ(scroll(-30, 0, Qt::ScrollMomentum), (Outcome{true, C::SwipeNext}));
    EXPECT_EQ(scroll(-30, 0, Qt::ScrollMomentum), consumed);
    // A new gesture starts afresh, sums included.
    EXPECT_EQ(scroll(0, 20, Qt::ScrollBegin), consumed);
    // Only the new gesture's 20 + 10 = 30 counts here. A finger moving down rejects, one moving up
    // keeps.
    EXPECT_EQ(scroll(0, 10), (Outcome{true, C::Reject}));
}

TEST_F(PreciseScrollTest, WithoutPhasesAPauseOfFourTenthsReArms)
{
    EXPECT_EQ(scroll(0, -30, Qt::NoScrollPhase), (Outcome{true, C::Keep}));
    clock.advance(399ms);
    EXPECT_EQ(scroll(0, -30, Qt::NoScrollPhase), consumed);
    clock.advance(399ms); // each swallowed event restarts the pause
    EXPECT_EQ(scroll(0, -30, Qt::NoScrollPhase), consumed);
    // The pause is measured from the last swallowed event and 400 ms exactly is enough. The step
    // before came 798 ms after the command and was still swallowed.
    clock.advance(400ms);
    EXPECT_EQ(scroll(0, -30, Qt::NoScrollPhase), (Outcome{true, C::Keep}));
}

TEST_F(PreciseScrollTest, EventsThatPass)
{
    // A mouse wheel has no pixel delta.
    EXPECT_EQ(interpreter.handle({QPointF(), Qt::NoScrollPhase, false}, true, true), passed);
    // Too small a movement to be taken for a swipe, even with both directions on.
    EXPECT_EQ(scroll(0.2, -0.2), passed);
    EXPECT_EQ(scroll(30, 0, Qt::ScrollUpdate, false, false), passed);
    // Mostly vertical with rating off stays an ordinary scroll...
    EXPECT_EQ(scroll(10, 12.5, Qt::ScrollUpdate, true, false), passed);
    // 12.5 is 1.25 times 10, over the limit of 1.2, and the event leaves nothing behind in the
    // vertical sum.
    EXPECT_EQ(interpreter.accumY(), 0);
    // ...while 1.2 times the horizontal movement still counts.
    EXPECT_EQ(scroll(10, 12, Qt::ScrollUpdate, true, false), consumed);
}

TEST_F(PreciseScrollTest, InvertedDeltasAreTakenAsDelivered)
{
    EXPECT_EQ(interpreter.handle({QPointF(30, 0), Qt::ScrollBegin, true}, true, true),
              (Outcome{true, C::SwipePrevious}));
    // Without the inverted flag the 30 is negated to -30, a finger moving up. ScrollBegin lets it
    // raise a command right after the one above.
    EXPECT_EQ(interpreter.handle({QPointF(0, 30), Qt::ScrollBegin, false}, true, true),
              (Outcome{true, C::Keep}));
}

TEST_F(PreciseScrollTest, ASwitchedOffDirectionPassesAndForgetsAClearSum)
{
    // Navigation off: a clearly horizontal movement passes and its sum goes.
    EXPECT_EQ(scroll(30, 5, Qt::ScrollBegin, false, true), passed);
    // 5 * 1.5 = 7.5 is below 30, so the horizontal sum is dropped while the vertical one stays.
    EXPECT_EQ(interpreter.accumX(), 0);
    EXPECT_EQ(interpreter.accumY(), 5);
    // A diagonal one passes as well but keeps its sum (20 * 1.5 is not below
    // 24), and once the movement turns vertical it rates.
    EXPECT_EQ(scroll(24, 20, Qt::ScrollBegin, false, true), passed);
    EXPECT_EQ(interpreter.accumX(), 24);
    // The sums are now 24 across and 20 + 10 = 30 down, so the vertical one leads and is past the
    // threshold.
    EXPECT_EQ(scroll(0, 10, Qt::ScrollUpdate, false, true), (Outcome{true, C::Reject}));

    // Rating off: vertical up to twice the horizontal still steps...
    EXPECT_EQ(scroll(12, 14, Qt::ScrollBegin, true, false), consumed);
    // The sums reach 24 and 28. 28 is less than twice 24, so the movement still steps although the
    // vertical sum is larger.
    EXPECT_EQ(scroll(12, 14, Qt::ScrollUpdate, true, false), (Outcome{true, C::SwipePrevious}));
    // ...while a sum that became clearly vertical passes and is forgotten.
    EXPECT_EQ(scroll(10, 12, Qt::ScrollBegin, true, false), consumed);
    // The event alone is within 1.2, but the sums become 10 - 10 = 0 across and 12 + 12 = 24 down.
    EXPECT_EQ(scroll(-10, 12, Qt::ScrollUpdate, true, false), passed);
    EXPECT_EQ(interpreter.accumY(), 0);
    EXPECT_EQ(scroll(10, 12, Qt::ScrollUpdate, true, false), consumed);
}

TEST_F(PreciseScrollTest, ResetClearsTheGesture)
{
    EXPECT_EQ(scroll(30, 0, Qt::ScrollBegin), (Outcome{true, C::SwipePrevious}));
    EXPECT_EQ(scroll(10, 0), consumed);
    interpreter.reset();
    EXPECT_FALSE(interpreter.gestureConsumed());
    // A ScrollUpdate does not re-arm by itself, so it is reset() that lets this event raise a
    // command.
    EXPECT_EQ(scroll(30, 0), (Outcome{true, C::SwipePrevious}));
}

} // namespace
} // namespace pq::ui::review
