// A power monitor whose state tests set by hand; every setter announces a
// change.
#pragma once

#include "platform/power/powermonitor.h"

namespace pq::platform {

class FakePowerMonitor final : public PowerMonitor {
    Q_OBJECT

public:
    using PowerMonitor::PowerMonitor;

    std::vector<PowerSupply> powerSupplies() const override { return m_supplies; }
    bool isLowPowerModeEnabled() const override { return m_lowPower; }

    void setPowerSupplies(std::vector<PowerSupply> supplies);
    void setLowPowerModeEnabled(bool enabled);

    // Adapter only, adapter and charging battery, battery alone.
    static std::vector<PowerSupply> desktopOnMains();
    static std::vector<PowerSupply> laptopOnMains();
    static std::vector<PowerSupply> laptopOnBattery();

private:
    std::vector<PowerSupply> m_supplies;
    bool m_lowPower = false;
};

} // namespace pq::platform
