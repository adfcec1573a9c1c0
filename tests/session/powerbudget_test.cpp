// The power budget for fake machines (sysfs trees) under both preferences,
// the stored preference and its explanation texts.
#include "session/powerbudget.h"

#include <map>
#include <string>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/power/systempowermonitor.h"
#include "support/sysfstree.h"

namespace pq::session {
namespace {

// One row is a sysfs tree to write and the budget expected of it. There is no column for
// fullAnalysis, because its budget is unlimited on every row.
struct Machine {
    const char* name;
    test::SysfsSupplies supplies;
    std::string platformProfile; // empty: none
    PowerBudget conserveBattery;
};

TEST(PowerBudget, FakeMachinesUnderBothPreferences)
{
    // Missing information counts differently by kind: a battery without a status constrains, an
    // uninterruptible supply without one does not. An adapter with online 0 decides nothing, so
    // the laptop's discharging battery does; a battery of scope Device is passed over.
    const Machine machines[] = {
        {"desktop on mains", {{"AC", {{"type", "Mains"}, {"online", "1"}}}}, "", PowerBudget::unlimited},
        {"desktop without supplies", {}, "", PowerBudget::unlimited},
        {"laptop on mains",
         {{"AC", {{"type", "Mains"}, {"online", "1"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Charging"}}}},
         "",
         PowerBudget::unlimited},
        {"laptop on battery",
         {{"AC", {{"type", "Mains"}, {"online", "0"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}},
         "",
         PowerBudget::constrained},
        {"laptop full, held at its charge limit",
         {{"ADP1", {{"type", "Mains"}, {"online", "1"}}}, {"BAT1", {{"type", "Battery"}, {"status", "Not charging"}}}},
         "",
         PowerBudget::unlimited},
        {"battery without a status", {{"BAT0", {{"type", "Battery"}}}}, "", PowerBudget::constrained},
        {"battery of unknown status", {{"BAT0", {{"type", "Battery"}, {"status", "Unknown"}}}}, "", PowerBudget::constrained},
        // An adapter that is online decides, whatever the battery says.
        {"adapter listed before a discharging battery",
         {{"AC", {{"type", "Mains"}, {"online", "1"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}},
         "",
         PowerBudget::unlimited},
        {"desktop on an uninterruptible supply running on its battery",
         {{"ups0", {{"type", "UPS"}, {"status", "Discharging"}}}},
         "",
         PowerBudget::constrained},
        {"desktop on an uninterruptible supply without a status", {{"ups0", {{"type", "UPS"}}}}, "", PowerBudget::unlimited},
        {"desktop with a discharging wireless mouse",
         {{"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}}}},
         "",
         PowerBudget::unlimited},
        {"desktop on mains in the low-power profile",
         {{"AC", {{"type", "Mains"}, {"online", "1"}}}},
         "low-power",
         PowerBudget::constrained},
        {"desktop on mains in the balanced profile", {{"AC", {{"type", "Mains"}, {"online", "1"}}}}, "balanced",
         PowerBudget::unlimited},
    };
    for (const Machine& machine : machines) {
        // A new root for each machine, so supplies and profile of one row cannot show up in the
        // next.
        QTemporaryDir root;
        test::writePowerSupplies(root.path(), machine.supplies);
        // Rows without a profile get no file at all, which is the case of a machine that offers
        // none, and not a file with empty content.
        if (!machine.platformProfile.empty())
            test::writePlatformProfile(root.path(), machine.platformProfile);

        // Made only after the tree is complete, so its readings cannot come from a half-written
        // machine.
        const platform::SystemPowerMonitor monitor({root.path(), false, 60000});
        EXPECT_EQ(powerBudget(ScanPowerPreference::conserveBattery, monitor), machine.conserveBattery) << machine.name;
        EXPECT_EQ(powerBudget(ScanPowerPreference::fullAnalysis, monitor), PowerBudget::unlimited) << machine.name;
    }
}

TEST(PowerBudget, TheFirstSupplyThatKnowsDecides)
{
    using platform::PowerSupply;
    // Each supply fills in only the field its kind is judged by: online for mains, status for the
    // uninterruptible one. The other optional fields stay empty.
    const PowerSupply onMains{QStringLiteral("AC"), PowerSupply::Kind::mains, true, {}, {}};
    const PowerSupply onBattery{QStringLiteral("ups"), PowerSupply::Kind::ups, {}, QStringLiteral("Discharging"), {}};
    // The same two supplies in both orders give opposite budgets, so the order of the list is part
    // of the rule and must not be changed by sorting.
    EXPECT_EQ(powerBudgetFromPowerSources({onMains, onBattery}), PowerBudget::unlimited);
    EXPECT_EQ(powerBudgetFromPowerSources({onBattery, onMains}), PowerBudget::constrained);
    // With no supply to decide, the budget falls back to unlimited, as for the desktop without
    // supplies.
    EXPECT_EQ(powerBudgetFromPowerSources({}), PowerBudget::unlimited);
}

TEST(ScanPowerPreference, StoredTextAndExplanations)
{
    EXPECT_EQ(scanPowerPreferenceFromStored(QStringLiteral("fullAnalysis")), ScanPowerPreference::fullAnalysis);
    // Reading is exact, letter case included, and whatever is not recognised falls back to
    // conserveBattery. A damaged or missing setting therefore never turns on full analysis.
    for (const std::optional<QString>& other :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral("FullAnalysis")),
          std::optional<QString>(QStringLiteral("fullanalysis")), std::optional<QString>(QStringLiteral("")),
          std::optional<QString>(QStringLiteral("conserveBattery"))})
        EXPECT_EQ(scanPowerPreferenceFromStored(other), ScanPowerPreference::conserveBattery);

    // The round trip covers each listed preference, so one added to the list without a matching
    // case in the reader would come back as conserveBattery and fail here.
    for (ScanPowerPreference p : allScanPowerPreferences)
        EXPECT_EQ(scanPowerPreferenceFromStored(rawValue(p)), p);
    EXPECT_EQ(rawValue(ScanPowerPreference::conserveBattery), u"conserveBattery");

    // The texts are compared word for word and spell out the number of groups, so a change of
    // wording or of that number has to be made here too.
    EXPECT_EQ(settingsDetail(ScanPowerPreference::conserveBattery),
              u"Auto-analyzes the newest 20 groups, then pauses on battery. Use Continue or open a group.");
    EXPECT_EQ(settingsDetail(ScanPowerPreference::fullAnalysis),
              u"Allow full-library analysis even on battery (still pauses after the newest 20 groups until Continue).");
}

} // namespace
} // namespace pq::session
