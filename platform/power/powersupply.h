// One power supply of the machine as the kernel lists it under
// /sys/class/power_supply, reduced to what decides whether the machine runs
// on mains or on a battery.
//
// Threads: plain values; reading the tree is safe from any thread.
#pragma once

#include <optional>
#include <vector>

#include <QString>

namespace pq::platform {

// What a supply says about the machine's power.
enum class PowerSourceState {
    unknown,
    acPower,
    batteryPower,
};

struct PowerSupply {
    enum class Kind {
        // An adapter: "Mains", "USB" and its variants.
        mains,
        // A battery that powers this machine.
        internalBattery,
        // An uninterruptible supply: it powers the machine but is not its battery.
        ups,
        // A battery of a peripheral (scope "Device"), a wireless charger and
        // anything else: says nothing about the machine.
        other,
    };

    QString name;
    Kind kind = Kind::other;
    // "online" of an adapter.
    std::optional<bool> online;
    // "status" of a battery or supply ("Charging", "Discharging", "Full",
    // "Not charging", "Unknown"); empty when absent.
    QString status;
    // "capacity" in percent.
    std::optional<int> capacity;

    // An online adapter, a charging, full or held battery: acPower; a
    // discharging battery or supply: batteryPower. Everything else, and a
    // peripheral's battery, unknown.
    PowerSourceState state() const;

    bool operator==(const PowerSupply&) const = default;
};

// The supplies under <sysfsRoot>/class/power_supply, adapters first, then
// uninterruptible supplies, then the machine's batteries, each by name.
// Empty when the folder is missing or unreadable.
std::vector<PowerSupply> readPowerSupplies(const QString& sysfsRoot = QStringLiteral("/sys"));

// Whether <sysfsRoot>/firmware/acpi/platform_profile reads "low-power".
bool platformProfileIsLowPower(const QString& sysfsRoot = QStringLiteral("/sys"));

} // namespace pq::platform
