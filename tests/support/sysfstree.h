// A fake sysfs for the power tests: power supplies with their attribute
// files, and the firmware's platform profile.
#pragma once

#include <map>
#include <stdexcept>
#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace pq::test {

using SysfsAttributes = std::map<std::string, std::string>;
using SysfsSupplies = std::map<std::string, SysfsAttributes>;

// One attribute file, with the newline sysfs ends it with.
inline void writeSysfsFile(const QString& path, const std::string& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    file.write(QByteArray::fromStdString(text + "\n"));
}

// root/class/power_supply/<name>/<attribute> for every supply; the folder
// exists even without supplies.
inline void writePowerSupplies(const QString& root, const SysfsSupplies& supplies)
{
    QDir().mkpath(root + QStringLiteral("/class/power_supply"));
    for (const auto& [name, attributes] : supplies)
        for (const auto& [attribute, value] : attributes)
            writeSysfsFile(root + QStringLiteral("/class/power_supply/") + QString::fromStdString(name) + u'/'
                               + QString::fromStdString(attribute),
                           value);
}

inline void writePlatformProfile(const QString& root, const std::string& profile)
{
    writeSysfsFile(root + QStringLiteral("/firmware/acpi/platform_profile"), profile);
}

} // namespace pq::test
