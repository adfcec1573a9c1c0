/*
 * Watches the machine's power by comparing readings: refresh takes a new one, and emits
 * powerStateChanged only if it differs from m_last. Two paths lead there, the poll timer and
 * setActiveProfile, which stores what the profile daemon reports by reply or signal. Until a
 * profile has arrived, the low-power answer comes from sysfs. The D-Bus replies and the timer need
 * a running event loop.
 */
#include "platform/power/systempowermonitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace pq::platform {

namespace {

struct ProfilesService {
    const char* service;
    const char* path;
    const char* interface;
};

// The daemon's old name first: the one Debian 12 ships; newer releases
// answer under both.
constexpr ProfilesService kProfileServices[] = {
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles"},
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles",
     "org.freedesktop.UPower.PowerProfiles"},
};

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kActiveProfile = QStringLiteral("ActiveProfile");

} // namespace

SystemPowerMonitor::SystemPowerMonitor(QObject* parent)
    : SystemPowerMonitor(Options{}, parent)
{
}

SystemPowerMonitor::SystemPowerMonitor(Options options, QObject* parent)
    : PowerMonitor(parent)
    , m_options(std::move(options))
{
    // Takes the baseline before polling starts, so the first refresh compares with real values and
    // not with an empty reading.
    m_last = read();
    m_poll.setInterval(m_options.pollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &SystemPowerMonitor::refresh);
    m_poll.start();
    if (m_options.usePowerProfilesDaemon)
        watchPowerProfiles();
}

SystemPowerMonitor::~SystemPowerMonitor() = default;

std::vector<PowerSupply> SystemPowerMonitor::powerSupplies() const
{
    return readPowerSupplies(m_options.sysfsRoot);
}

bool SystemPowerMonitor::isLowPowerModeEnabled() const
{
    // A known profile overrides sysfs entirely: with "balanced" the answer is false even if the
    // platform profile reads "low-power".
    if (m_activeProfile)
        return *m_activeProfile == u"power-saver";
    return platformProfileIsLowPower(m_options.sysfsRoot);
}

SystemPowerMonitor::Reading SystemPowerMonitor::read() const
{
    return Reading{powerSupplies(), isLowPowerModeEnabled()};
}

void SystemPowerMonitor::refresh()
{
    Reading now = read();
    // The comparison covers every field of each supply, so a charge going from 64 to 63 percent is
    // announced too.
    if (now == m_last)
        return;
    // Stored before the signal, so a slot that calls refresh again compares with the new reading
    // and does not announce the same change twice.
    m_last = std::move(now);
    Q_EMIT powerStateChanged();
}

void SystemPowerMonitor::watchPowerProfiles()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // Without a system bus the monitor still works, on polling and the sysfs profile.
    if (!bus.isConnected())
        return;
    for (const ProfilesService& s : kProfileServices) {
        // Subscribing comes before asking, so a change made while the question is under way is not
        // missed. The slot is matched by its text signature at run time, so renaming it or
        // changing its parameters must be repeated here.
        bus.connect(QString::fromLatin1(s.service), QString::fromLatin1(s.path), kPropertiesInterface,
                    QStringLiteral("PropertiesChanged"), this,
                    SLOT(onProfilePropertiesChanged(QString, QVariantMap, QStringList)));
        askActiveProfile(QString::fromLatin1(s.service), QString::fromLatin1(s.path), QString::fromLatin1(s.interface));
    }
}

void SystemPowerMonitor::askActiveProfile(const QString& service, const QString& path, const QString& interface)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, kPropertiesInterface, QStringLiteral("Get"));
    call << interface << kActiveProfile;
    // Asking must not start a daemon that the user does not run.
    call.setAutoStartService(false);
    // The call does not block; it fails after 5000 milliseconds. The watcher belongs to this
    // monitor, which is also the connection's context, so the lambda cannot run once the monitor
    // is destroyed.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        // An error is normal for a service name nobody owns; the profile then stays as it was.
        if (reply.isError())
            return;
        setActiveProfile(reply.value().variant().toString());
    });
}

void SystemPowerMonitor::onProfilePropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                    const QStringList& invalidated)
{
    Q_UNUSED(interface);
    Q_UNUSED(invalidated);
    // The signal carries only the properties that changed, so the profile may be absent. Both
    // service names arrive at this slot.
    const auto it = changed.constFind(kActiveProfile);
    if (it != changed.constEnd())
        setActiveProfile(it->toString());
}

void SystemPowerMonitor::setActiveProfile(const QString& profile)
{
    // Storing an empty profile would engage m_activeProfile and shut out the sysfs answer.
    if (profile.isEmpty())
        return;
    m_activeProfile = profile;
    refresh();
}

} // namespace pq::platform
