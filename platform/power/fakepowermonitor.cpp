/*
 * Keeps hand-set power readings, announces each set, and builds ready-made supply lists for common
 * machines.
 */
#include "platform/power/fakepowermonitor.h"

namespace pq::platform {

void FakePowerMonitor::setPowerSupplies(std::vector<PowerSupply> supplies)
{
    m_supplies = std::move(supplies);
    // Emitted after the store, so a slot that reads back sees the new list, and also when the list
    // is unchanged.
    Q_EMIT powerStateChanged();
}

void FakePowerMonitor::setLowPowerModeEnabled(bool enabled)
{
    m_lowPower = enabled;
    Q_EMIT powerStateChanged();
}

std::vector<PowerSupply> FakePowerMonitor::desktopOnMains()
{
    return {PowerSupply{QStringLiteral("AC"), PowerSupply::Kind::mains, true, {}, {}}};
}

std::vector<PowerSupply> FakePowerMonitor::laptopOnMains()
{
    return {PowerSupply{QStringLiteral("AC"), PowerSupply::Kind::mains, true, {}, {}},
            PowerSupply{QStringLiteral("BAT0"), PowerSupply::Kind::internalBattery, {}, QStringLiteral("Charging"), 80}};
}

std::vector<PowerSupply> FakePowerMonitor::laptopOnBattery()
{
    // The offline adapter's state() is unknown; batteryPower comes from the battery's
    // "Discharging" alone.
    return {PowerSupply{QStringLiteral("AC"), PowerSupply::Kind::mains, false, {}, {}},
            PowerSupply{QStringLiteral("BAT0"), PowerSupply::Kind::internalBattery, {}, QStringLiteral("Discharging"), 64}};
}

} // namespace pq::platform
