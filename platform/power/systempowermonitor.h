// The machine's power state on Linux: the supplies under
// <sysfs>/class/power_supply, and the low-power mode from power-profiles-daemon
// (its active profile "power-saver", over the system D-Bus) or, without it,
// <sysfs>/firmware/acpi/platform_profile "low-power". The kernel tells nobody
// when a cable is pulled, so the monitor polls slowly and announces a change
// when what it reads differs; the daemon's profile arrives by signal.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QTimer>

#include "platform/power/powermonitor.h"

namespace pq::platform {

class SystemPowerMonitor final : public PowerMonitor {
    Q_OBJECT

public:
    struct Options {
        QString sysfsRoot = QStringLiteral("/sys");
        // Off in tests, so that the host's daemon does not leak into them.
        bool usePowerProfilesDaemon = true;
        int pollIntervalMs = 30000;
    };

    explicit SystemPowerMonitor(QObject* parent = nullptr);
    explicit SystemPowerMonitor(Options options, QObject* parent = nullptr);
    ~SystemPowerMonitor() override;

    std::vector<PowerSupply> powerSupplies() const override;
    bool isLowPowerModeEnabled() const override;

    // Reads the state now and announces a change when it differs from the
    // last reading; the poll timer calls it.
    void refresh();

private Q_SLOTS:
    void onProfilePropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    struct Reading {
        std::vector<PowerSupply> supplies;
        bool lowPower = false;
        bool operator==(const Reading&) const = default;
    };

    Reading read() const;
    void watchPowerProfiles();
    void askActiveProfile(const QString& service, const QString& path, const QString& interface);
    void setActiveProfile(const QString& profile);

    Options m_options;
    QTimer m_poll;
    Reading m_last;
    // The daemon's active profile, once it has answered.
    std::optional<QString> m_activeProfile;
};

} // namespace pq::platform
