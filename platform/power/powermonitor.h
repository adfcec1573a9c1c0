// The machine's power state as the application needs it: its power supplies
// and whether the user asked the system to save power. One real monitor
// (SystemPowerMonitor) and one for tests (FakePowerMonitor).
//
// Threads: a monitor lives on the main thread; its answers are read there.
#pragma once

#include <vector>

#include <QObject>

#include "platform/power/powersupply.h"

namespace pq::platform {

class PowerMonitor : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Asked afresh on every call.
    virtual std::vector<PowerSupply> powerSupplies() const = 0;
    // The system's low-power mode: the "power-saver" profile, or a platform
    // profile of "low-power".
    virtual bool isLowPowerModeEnabled() const = 0;

Q_SIGNALS:
    // The supplies or the low-power mode may have changed.
    void powerStateChanged();
};

} // namespace pq::platform
