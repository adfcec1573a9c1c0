/*
 * Copies what the key hosts need out of a Qt key event, so the result does not depend on the
 * event's lifetime.
 */
#include "ui/common/keypress.h"

#include <QKeyEvent>

namespace pq::ui {

KeyPress KeyPress::from(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    KeyPress key;
    key.key = event.key();
    key.text = event.text();
    // Ctrl+Shift+A sets command and shift, so isPlain() is false; Shift+A alone stays plain.
    key.command = modifiers.testFlag(Qt::ControlModifier);
    key.option = modifiers.testFlag(Qt::AltModifier);
    key.control = modifiers.testFlag(Qt::MetaModifier);
    key.shift = modifiers.testFlag(Qt::ShiftModifier);
    key.autoRepeat = event.isAutoRepeat();
    return key;
}

} // namespace pq::ui
