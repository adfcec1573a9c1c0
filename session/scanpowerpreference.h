// How much the background scan may do on battery: the user's choice in the
// settings, kept in the user-defaults store under "scanPowerPreference" as
// the case name.
#pragma once

#include <array>
#include <optional>

#include <QString>

namespace pq::session {

enum class ScanPowerPreference {
    conserveBattery,
    fullAnalysis,
};

inline constexpr std::array<ScanPowerPreference, 2> allScanPowerPreferences = {
    ScanPowerPreference::conserveBattery, ScanPowerPreference::fullAnalysis};

// The user-defaults key.
inline constexpr char scanPowerPreferenceKey[] = "scanPowerPreference";

// "conserveBattery", "fullAnalysis": the stored text and the identity in lists.
QString rawValue(ScanPowerPreference preference);
// Exactly "fullAnalysis" gives fullAnalysis; any other text, or none, the
// default conserveBattery.
ScanPowerPreference scanPowerPreferenceFromStored(const std::optional<QString>& stored);
// The explanation under the settings picker.
QString settingsDetail(ScanPowerPreference preference);

} // namespace pq::session
