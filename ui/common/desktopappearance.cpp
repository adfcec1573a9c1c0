/*
 * Feeds the Theme from the environment, the settings portal on the session bus and the
 * application's palette. start() sets the theme from what is known at once, so it does not wait
 * for D-Bus, then subscribes to changes and requests the current settings asynchronously. Replies
 * and change signals both have their value unwrapped and end in applyPortalSetting(), which
 * decides for each setting whether an override blocks it and what replaces an unusable value.
 */
#include "ui/common/desktopappearance.h"

#include <QColor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

#include "ui/common/theme.h"

namespace pq::ui {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString gnomeInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kdeGroup = QStringLiteral("org.kde.kdeglobals.KDE");

// Read answers a variant that older portals wrap in a second one.
QVariant unwrap(QVariant value)
{
    // A loop, so that one wrapping or two give the same result; any other value passes through
    // unchanged.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// The portal's accent colour: three numbers from 0 to 1; none when out of
// range (the portal's way to say there is no accent).
QColor accentFrom(const QVariant& value)
{
    // A D-Bus structure arrives as a QDBusArgument still to be read; any other type gives an
    // invalid colour, which the caller replaces.
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return {};
    const QDBusArgument argument = value.value<QDBusArgument>();
    double red = -1, green = -1, blue = -1;
    argument.beginStructure();
    argument >> red >> green >> blue;
    argument.endStructure();
    for (double c : {red, green, blue}) {
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        if (!(c >= 0.0 && c <= 1.0))
            return {};
    }
    return QColor::fromRgbF(float(red), float(green), float(blue));
}

// Receives the portal's SettingChanged signal, which D-Bus delivers to a
// slot by its signature only.
class PortalListener : public QObject {
    Q_OBJECT

public:
    // A child of the appearance it refers to, which therefore deletes it.
    PortalListener(DesktopAppearance& appearance)
        : QObject(&appearance)
        , m_appearance(appearance)
    {
    }

public Q_SLOTS:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
    {
        m_appearance.applyPortalSetting(group, key, unwrap(value.variant()));
    }

private:
    DesktopAppearance& m_appearance;
};

} // namespace

DesktopAppearance::DesktopAppearance(Theme& theme, QObject* parent)
    : QObject(parent)
    , m_theme(theme)
{
}

std::optional<bool> DesktopAppearance::parseColorSchemeOverride(const QByteArray& text)
{
    const QByteArray value = text.trimmed().toLower();
    if (value == "dark")
        return true;
    if (value == "light")
        return false;
    return std::nullopt;
}

std::optional<bool> DesktopAppearance::parseSwitch(const QByteArray& text)
{
    const QByteArray value = text.trimmed().toLower();
    if (value == "1" || value == "true" || value == "yes" || value == "on")
        return true;
    if (value == "0" || value == "false" || value == "no" || value == "off")
        return false;
    // Text that is not understood counts as unset, so a misspelt variable leaves the desktop's
    // setting in force.
    return std::nullopt;
}

void DesktopAppearance::start()
{
    // Read before any portal value can arrive, since applyPortalSetting() tests both. An unset
    // variable reads as empty text and gives no override.
    m_darkOverride = parseColorSchemeOverride(qgetenv("PELLOQUINTAR_COLOR_SCHEME"));
    m_reduceMotionOverride = parseSwitch(qgetenv("PELLOQUINTAR_REDUCE_MOTION"));

    const QPalette desktop = QGuiApplication::palette();
    // Lightness runs from 0 to 255: a window colour of #202020 has 32 and counts as dark, #f0f0f0
    // has 240 and counts as light. The result is kept for when the portal states no preference.
    m_paletteDark = desktop.color(QPalette::Window).lightness() < 128;
    m_theme.setDark(m_darkOverride.value_or(m_paletteDark));
    m_theme.setReduceMotion(m_reduceMotionOverride.value_or(false));
    m_theme.setAccent(desktop.color(QPalette::Highlight));

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the reads, so a change made while they are under way still arrives. The
    // slot is found by this text, which must match the name and argument types of
    // onSettingChanged().
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), new PortalListener(*this),
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    read(appearanceGroup, QStringLiteral("color-scheme"));
    read(appearanceGroup, QStringLiteral("accent-color"));
    // Both desktops' animation settings are requested; one the portal does not know answers with
    // an error and changes nothing.
    read(gnomeInterfaceGroup, QStringLiteral("enable-animations"));
    read(kdeGroup, QStringLiteral("AnimationDurationFactor"));
}

void DesktopAppearance::read(const QString& group, const QString& key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << group << key;
    // As a child of this object the watcher goes with it, even if the reply is still pending.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, group, key] {
        // Deferred, because the watcher is still emitting finished.
        watcher->deleteLater();
        const QDBusPendingReply<QVariant> reply = *watcher;
        // No portal, or a setting it does not know: the fallbacks stay.
        if (reply.isError())
            return;
        applyPortalSetting(group, key, unwrap(reply.value()));
    });
}

void DesktopAppearance::applyPortalSetting(const QString& group, const QString& key, const QVariant& value)
{
    if (group == appearanceGroup && key == QLatin1String("color-scheme")) {
        if (m_darkOverride)
            return;
        bool ok = false;
        const uint scheme = value.toUInt(&ok);
        if (ok && scheme == 1)
            m_theme.setDark(true);
        else if (ok && scheme == 2)
            m_theme.setDark(false);
        else
            m_theme.setDark(m_paletteDark);
    } else if (group == appearanceGroup && key == QLatin1String("accent-color")) {
        const QColor accent = accentFrom(value);
        // Unlike the dark fallback, this takes the palette as it is now, not as it was in start().
        m_theme.setAccent(accent.isValid() ? accent : QGuiApplication::palette().color(QPalette::Highlight));
    } else if (group == gnomeInterfaceGroup && key == QLatin1String("enable-animations")) {
        // Only a real Boolean counts, as toBool() would also convert numbers and text.
        if (!m_reduceMotionOverride && value.typeId() == QMetaType::Bool)
            m_theme.setReduceMotion(!value.toBool());
    } else if (group == kdeGroup && key == QLatin1String("AnimationDurationFactor")) {
        bool ok = false;
        const double factor = value.toDouble(&ok);
        // A factor of 0 reduces motion; 0.5 or 2 leaves it on.
        if (!m_reduceMotionOverride && ok)
            m_theme.setReduceMotion(factor <= 0.0);
    }
}

} // namespace pq::ui

#include "desktopappearance.moc"
