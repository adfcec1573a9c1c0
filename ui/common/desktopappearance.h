// Tells the Theme what the desktop looks like: dark or light, whether the
// user turned animations off, and the accent colour.
//
// - Dark: the freedesktop settings portal's "color-scheme" (1 dark, 2
//   light); without a portal or a preference, the lightness of the
//   desktop's window colour when the application started.
// - Reduce motion: the portal's GNOME "enable-animations" (false reduces)
//   or KDE "AnimationDurationFactor" (0 reduces).
// - Accent: the portal's "accent-color"; otherwise the desktop palette's
//   highlight colour.
// The portal's changes apply at once. The environment overrides both
// settings: PELLOQUINTAR_COLOR_SCHEME=dark|light and
// PELLOQUINTAR_REDUCE_MOTION=1|0.
//
// Threads: main thread only; portal answers arrive on it.
#pragma once

#include <optional>

#include <QObject>
#include <QVariant>


namespace pq::ui {

class Theme;

class DesktopAppearance : public QObject {
    Q_OBJECT

public:
    DesktopAppearance(Theme& theme, QObject* parent = nullptr);

    // Applies the overrides and the palette's guess at once, then asks the
    // portal (asynchronously) and follows its changes.
    void start();

    // The portal's values, as they arrive; public for tests.
    void applyPortalSetting(const QString& group, const QString& key, const QVariant& value);

    // "dark" or "light" in any letter case; none otherwise.
    static std::optional<bool> parseColorSchemeOverride(const QByteArray& text);
    // "1", "true", "yes", "on" reduce; "0", "false", "no", "off" do not.
    static std::optional<bool> parseSwitch(const QByteArray& text);

private:
    void read(const QString& group, const QString& key);

    Theme& m_theme;
    bool m_paletteDark = false;
    std::optional<bool> m_darkOverride;
    std::optional<bool> m_reduceMotionOverride;
};

} // namespace pq::ui
