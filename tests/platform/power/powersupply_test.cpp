// Reading the machine's power supplies and low-power state from fake sysfs
// trees, and the monitor's change signal.
#include "platform/power/powersupply.h"

#include <map>
#include <string>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/power/fakepowermonitor.h"
#include "platform/power/systempowermonitor.h"
#include "support/sysfstree.h"

namespace pq::platform {
namespace {

using test::writePowerSupplies;
using test::writePlatformProfile;

// The five fake supplies are written out of order, so the expected sequence must come from the
// reader's own sorting. An online USB source is ranked and judged like a mains adapter, which is
// why it comes before the uninterruptible supply.
TEST(PowerSupplies, ReadsKindStateAndCapacityInSourceOrder)
{
    QTemporaryDir root;
    writePowerSupplies(root.path(), {
                                        {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "57"}}},
                                        {"AC", {{"type", "Mains"}, {"online", "0"}}},
                                        {"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}}},
                                        {"ups", {{"type", "UPS"}, {"status", "Full"}}},
                                        {"ucsi-source-psy-1", {{"type", "USB"}, {"online", "1"}}},
                                    });
    const std::vector<PowerSupply> supplies = readPowerSupplies(root.path());
    // Stops the test here on a wrong count, since the lines below index up to supplies[4].
    ASSERT_EQ(supplies.size(), 5u);
    // Adapters, then uninterruptible supplies, then batteries, then the rest.
    EXPECT_EQ(supplies[0].name, u"AC");
    EXPECT_EQ(supplies[0].kind, PowerSupply::Kind::mains);
    // The field is optional, and an empty optional does not equal false, so this also proves that
    // "0" was read as a value.
    EXPECT_EQ(supplies[0].online, false);
    // An adapter that is offline does not prove that the machine runs on battery, so its state
    // stays unknown.
    EXPECT_EQ(supplies[0].state(), PowerSourceState::unknown);
    EXPECT_EQ(supplies[1].name, u"ucsi-source-psy-1");
    EXPECT_EQ(supplies[1].state(), PowerSourceState::acPower);
    EXPECT_EQ(supplies[2].kind, PowerSupply::Kind::ups);
    // The supply has no online attribute here; its status "Full" alone is enough for AC power.
    EXPECT_EQ(supplies[2].state(), PowerSourceState::acPower);
    EXPECT_EQ(supplies[3].name, u"BAT0");
    EXPECT_EQ(supplies[3].kind, PowerSupply::Kind::internalBattery);
    EXPECT_EQ(supplies[3].capacity, 57);
    EXPECT_EQ(supplies[3].state(), PowerSourceState::batteryPower);
    // A mouse's battery says nothing about the machine.
    EXPECT_EQ(supplies[4].kind, PowerSupply::Kind::other);
    // Its status is "Discharging", as for BAT0, but the scope "Device" puts it in the kind other,
    // and that kind's status is not used.
    EXPECT_EQ(supplies[4].state(), PowerSourceState::unknown);
}

TEST(PowerSupplies, BatteryStatusesAndMalformedAttributes)
{
    // Just one status means battery power. "Full" and "Not charging" draw nothing from the battery
    // and count as AC, while an unknown or empty status decides nothing.
    const struct {
        const char* status;
        PowerSourceState state;
    } cases[] = {
        {"Charging", PowerSourceState::acPower},      {"Full", PowerSourceState::acPower},
        {"Not charging", PowerSourceState::acPower},  {"Discharging", PowerSourceState::batteryPower},
        {"Unknown", PowerSourceState::unknown},       {"", PowerSourceState::unknown},
    };
    for (const auto& c : cases) {
        // Built by hand with the remaining fields empty, so the status is the one thing that can
        // decide the state.
        PowerSupply battery{QStringLiteral("BAT0"), PowerSupply::Kind::internalBattery, {}, QString::fromLatin1(c.status), {}};
        EXPECT_EQ(battery.state(), c.state) << c.status;
    }

    QTemporaryDir root;
    // "yes" is neither 0 nor 1 and leaves online without a value, "250" is limited to 100, and a
    // status that is absent reads as empty text. A bad attribute does not drop its supply from the
    // list.
    writePowerSupplies(root.path(), {{"AC", {{"type", "Mains"}, {"online", "yes"}}},
                                     {"BAT1", {{"type", "Battery"}, {"capacity", "250"}}}});
    const auto supplies = readPowerSupplies(root.path());
    ASSERT_EQ(supplies.size(), 2u);
    EXPECT_FALSE(supplies[0].online.has_value());
    EXPECT_EQ(supplies[1].capacity, 100);
    EXPECT_TRUE(supplies[1].status.isEmpty());
}

TEST(PowerSupplies, MissingTreeAndPlatformProfile)
{
    QTemporaryDir root;
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(readPowerSupplies(root.filePath(QStringLiteral("absent"))).empty());
    // With no profile written yet the answer is false, the same as for a profile other than
    // "low-power".
    EXPECT_FALSE(platformProfileIsLowPower(root.path()));
    writePlatformProfile(root.path(), "balanced");
    EXPECT_FALSE(platformProfileIsLowPower(root.path()));
    writePlatformProfile(root.path(), "low-power");
    EXPECT_TRUE(platformProfileIsLowPower(root.path()));
}

TEST(SystemPowerMonitor, AnnouncesAChangeOnlyWhenTheReadingDiffers)
{
    QTemporaryDir root;
    writePowerSupplies(root.path(), {{"AC", {{"type", "Mains"}, {"online", "1"}}},
                                     {"BAT0", {{"type", "Battery"}, {"status", "Charging"}}}});
    // The tree has to be complete before the monitor is built, because the first refresh over the
    // same tree must stay silent.
    SystemPowerMonitor monitor({root.path(), false, 60000});
    QSignalSpy changes(&monitor, &PowerMonitor::powerStateChanged);
    EXPECT_FALSE(monitor.isLowPowerModeEnabled());

    monitor.refresh();
    EXPECT_EQ(changes.count(), 0);

    // Rewrites just the attributes that change. The test relies on the type attributes of the
    // first write staying in place, or the supplies would no longer be recognised.
    writePowerSupplies(root.path(), {{"AC", {{"online", "0"}}}, {"BAT0", {{"status", "Discharging"}}}});
    monitor.refresh();
    // Both supplies changed, yet one refresh sends one signal.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(monitor.powerSupplies()[1].state(), PowerSourceState::batteryPower);

    // The supplies stay as they were, so the second signal comes from the profile alone.
    writePlatformProfile(root.path(), "low-power");
    monitor.refresh();
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(monitor.isLowPowerModeEnabled());
}

// The fake needs no refresh: each of the two setters called here signals before it returns, since
// the count is read without running an event loop.
TEST(FakePowerMonitor, EverySetterAnnouncesAChange)
{
    FakePowerMonitor monitor;
    QSignalSpy changes(&monitor, &PowerMonitor::powerStateChanged);
    monitor.setPowerSupplies(FakePowerMonitor::laptopOnBattery());
    monitor.setLowPowerModeEnabled(true);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(monitor.isLowPowerModeEnabled());
    EXPECT_EQ(monitor.powerSupplies(), FakePowerMonitor::laptopOnBattery());
}

} // namespace
} // namespace pq::platform
