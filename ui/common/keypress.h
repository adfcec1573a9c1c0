// One key press as the window's key hosts see it (windowkeymonitor.h).
//
// Modifiers are named as the hosts' key tables name them: `command` is Ctrl,
// `option` is Alt, `control` is Meta (the Super key on most keyboards).
//
// Threads: a plain value, any thread.
#pragma once

#include <QString>

class QKeyEvent;

namespace pq::ui {

struct KeyPress {
    int key = 0;
    QString text;
    bool command = false;
    bool option = false;
    bool control = false;
    bool shift = false;
    bool autoRepeat = false;

    static KeyPress from(const QKeyEvent& event);
    // No modifier but possibly Shift (which the text carries).
    bool isPlain() const { return !command && !option && !control; }
};

} // namespace pq::ui
