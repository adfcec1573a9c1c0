// The window style of the list's offscreen windows, set once per process
// before the first QML that imports the controls (every test file asks).
#pragma once

#include "ui/common/qmlsetup.h"

namespace pq::ui::list::test {

inline void styleQuickControlsOnce()
{
    static const bool styled = [] {
        ui::configureQuickControls(true);
        return true;
    }();
    (void)styled;
}

} // namespace pq::ui::list::test
