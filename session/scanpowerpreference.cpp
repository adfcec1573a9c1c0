/*
 * Turns the battery preference into its stored text and back, and into the sentence shown under
 * the settings picker. Both directions lean on conserveBattery: absent or unknown text is read as
 * it, and a value outside the enum would be written as it.
 */
#include "session/scanpowerpreference.h"

#include "session/backgroundscan.h"

namespace pq::session {

QString rawValue(ScanPowerPreference preference)
{
    switch (preference) {
    case ScanPowerPreference::conserveBattery:
        break;
    case ScanPowerPreference::fullAnalysis:
        return QStringLiteral("fullAnalysis");
    }
    return QStringLiteral("conserveBattery");
}

ScanPowerPreference scanPowerPreferenceFromStored(const std::optional<QString>& stored)
{
    return stored && *stored == u"fullAnalysis" ? ScanPowerPreference::fullAnalysis
                                                : ScanPowerPreference::conserveBattery;
}

QString settingsDetail(ScanPowerPreference preference)
{
    // The same constant bounds the queue's startup prefix, so the sentence follows when the cap
    // changes.
    const QString cap = QString::number(backgroundScanStartupCap);
    switch (preference) {
    case ScanPowerPreference::conserveBattery:
        break;
    case ScanPowerPreference::fullAnalysis:
        return QStringLiteral("Allow full-library analysis even on battery (still pauses after the newest ") + cap
            + QStringLiteral(" groups until Continue).");
    }
    return QStringLiteral("Auto-analyzes the newest ") + cap
        + QStringLiteral(" groups, then pauses on battery. Use Continue or open a group.");
}

} // namespace pq::session
