/*
 * Turns the kernel's power supply folders into PowerSupply values and judges what each one says
 * about the machine's power. readPowerSupplies reads each entry's attributes through
 * readAttribute, classifies it with kindOf and sorts the result by rank. A missing or unparsable
 * attribute leaves its field empty instead of dropping the supply, and state() then answers
 * unknown where it needed that field.
 */
#include "platform/power/powersupply.h"

#include <algorithm>

#include <QDir>
#include <QFile>

namespace pq::platform {

namespace {

// The first line of a small attribute file; none when it cannot be read.
std::optional<QString> readAttribute(const QDir& folder, const QString& name)
{
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Attribute files are a line or two; a sysfs read of more is an error.
    const QByteArray bytes = file.read(4096);
    // An empty file read without error is a valid empty value; only a failed read gives none.
    if (bytes.isEmpty() && file.error() != QFileDevice::NoError)
        return std::nullopt;
    return QString::fromUtf8(bytes).section(u'\n', 0, 0).trimmed();
}

PowerSupply::Kind kindOf(const QString& type, const QString& scope)
{
    // A peripheral's battery (a mouse, a headset) reports scope "Device".
    if (scope.compare(u"Device", Qt::CaseInsensitive) == 0)
        return PowerSupply::Kind::other;
    if (type == u"Battery")
        return PowerSupply::Kind::internalBattery;
    if (type == u"UPS")
        return PowerSupply::Kind::ups;
    // The prefix match takes in variants such as "USB_C"; unlike the scope test, the type tests
    // are case-sensitive.
    if (type == u"Mains" || type.startsWith(u"USB"))
        return PowerSupply::Kind::mains;
    return PowerSupply::Kind::other;
}

// Sort key for readPowerSupplies: lower ranks come first, and peripherals end up last.
int rank(PowerSupply::Kind kind)
{
    switch (kind) {
    case PowerSupply::Kind::mains:
        return 0;
    case PowerSupply::Kind::ups:
        return 1;
    case PowerSupply::Kind::internalBattery:
        return 2;
    case PowerSupply::Kind::other:
        break;
    }
    return 3;
}

} // namespace

PowerSourceState PowerSupply::state() const
{
    switch (kind) {
    case Kind::mains:
        // An offline adapter is unknown, not batteryPower, because another adapter may still be
        // feeding the machine.
        if (online)
            return *online ? PowerSourceState::acPower : PowerSourceState::unknown;
        return PowerSourceState::unknown;
    case Kind::internalBattery:
    case Kind::ups:
        if (status.compare(u"Discharging", Qt::CaseInsensitive) == 0)
            return PowerSourceState::batteryPower;
        // "Not charging" counts as mains because the battery is neither filling nor draining;
        // "Unknown" or an empty status falls through to unknown.
        if (status.compare(u"Charging", Qt::CaseInsensitive) == 0 || status.compare(u"Full", Qt::CaseInsensitive) == 0
            || status.compare(u"Not charging", Qt::CaseInsensitive) == 0)
            return PowerSourceState::acPower;
        return PowerSourceState::unknown;
    case Kind::other:
        break;
    }
    return PowerSourceState::unknown;
}

std::vector<PowerSupply> readPowerSupplies(const QString& sysfsRoot)
{
    std::vector<PowerSupply> supplies;
    const QDir folder(QDir(sysfsRoot).filePath(QStringLiteral("class/power_supply")));
    // Entries are symbolic links into the device tree.
    const QStringList names = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QDir entry(folder.filePath(name));
        PowerSupply supply;
        supply.name = name;
        supply.kind = kindOf(readAttribute(entry, QStringLiteral("type")).value_or(QString()),
                             readAttribute(entry, QStringLiteral("scope")).value_or(QString()));
        if (const auto online = readAttribute(entry, QStringLiteral("online"))) {
            bool ok = false;
            const int value = online->toInt(&ok);
            // Any nonzero number, such as 2, counts as online; text that is no number leaves the
            // field unset.
            if (ok)
                supply.online = value != 0;
        }
        supply.status = readAttribute(entry, QStringLiteral("status")).value_or(QString());
        if (const auto capacity = readAttribute(entry, QStringLiteral("capacity"))) {
            bool ok = false;
            const int value = capacity->toInt(&ok);
            // Keeps the percentage within 0 to 100, so a reading of 103 becomes 100.
            if (ok)
                supply.capacity = std::clamp(value, 0, 100);
        }
        supplies.push_back(std::move(supply));
    }
    // The sort must be stable to keep the name order from entryList within a rank: BAT0, BAT1,
    // USB0 becomes USB0, BAT0, BAT1 when USB0 is an adapter.
    std::stable_sort(supplies.begin(), supplies.end(),
                     [](const PowerSupply& a, const PowerSupply& b) { return rank(a.kind) < rank(b.kind); });
    return supplies;
}

bool platformProfileIsLowPower(const QString& sysfsRoot)
{
    const QDir folder(QDir(sysfsRoot).filePath(QStringLiteral("firmware/acpi")));
    // A machine without this file yields an empty string here, and so false.
    return readAttribute(folder, QStringLiteral("platform_profile")).value_or(QString()) == u"low-power";
}

} // namespace pq::platform
