/*
 * Checks the colours and the palette of the theme, and the part that sets it from the desktop.
 * Plain tests drive a Theme directly and watch its getters and its change signal. The window tests
 * go through the QML fixture, where the theme belongs to the services installed in the engine, and
 * read the result back from QML properties. The last tests feed portal settings and environment
 * overrides into a DesktopAppearance, which passes them on to the Theme it was given.
 */
#include "ui/common/theme.h"

#include <QSignalSpy>

#include "quicktestwindow.h"
#include "support/qtwait.h"
#include "ui/common/desktopappearance.h"

using pq::ui::DesktopAppearance;
using pq::ui::Theme;

TEST(Theme, TheScreenPaletteHasItsFixedColours)
{
    EXPECT_EQ(Theme::screenBackgroundLight(), QColor(229, 248, 255));
    EXPECT_EQ(Theme::screenBackgroundDark(), QColor(15, 78, 106));
    EXPECT_EQ(Theme::stageBackground(), QColor(0, 0, 0));
    const QColor allRated = Theme::stageAllRatedBackground();
    // Hue runs from 0 to 1 here, so 0.375 is 135 degrees, a green. The margins allow for QColor
    // keeping its components as integers.
    EXPECT_NEAR(allRated.hsvHueF(), 0.375, 0.005);
    EXPECT_NEAR(allRated.hsvSaturationF(), 0.5, 0.01);
    EXPECT_NEAR(allRated.valueF(), 0.13, 0.01);
    EXPECT_EQ(allRated.alpha(), 255);
}

TEST(Theme, DarkModeSwitchesTheScreenBackgroundAndTheTexts)
{
    Theme theme(nullptr);
    QSignalSpy colours(&theme, &Theme::colorsChanged);
    EXPECT_EQ(theme.screenBackground(), Theme::screenBackgroundLight());
    // Copied before the switch, because the getter returns the dark mode's text colour afterwards.
    const QColor lightText = theme.primaryText();
    theme.setDark(true);
    EXPECT_EQ(colours.size(), 1);
    EXPECT_EQ(theme.screenBackground(), Theme::screenBackgroundDark());
    EXPECT_GT(theme.primaryText().lightness(), 200);
    EXPECT_LT(lightText.lightness(), 60);
    theme.setDark(true);
    EXPECT_EQ(colours.size(), 1) << "no change, no signal";
}

TEST(Theme, TheAccentFollowsTheDesktopAndFallsBackToBlue)
{
    Theme theme(nullptr);
    EXPECT_EQ(theme.accent(), theme.blue());
    theme.setAccent(QColor(200, 40, 120));
    EXPECT_EQ(theme.accent(), QColor(200, 40, 120));
    // The accent also reaches the palette, where controls find it as the highlight colour.
    EXPECT_EQ(theme.palette().color(QPalette::Highlight), QColor(200, 40, 120));
    // An invalid colour means the desktop has no accent, and brings the blue back instead of being
    // stored.
    theme.setAccent(QColor());
    EXPECT_EQ(theme.accent(), theme.blue());
}

TEST(Theme, DisabledControlsLookDisabledInBothModes)
{
    for (bool dark : {false, true}) {
        Theme theme(nullptr);
        theme.setDark(dark);
        const QPalette palette = theme.palette();
        EXPECT_NE(palette.color(QPalette::Disabled, QPalette::ButtonText), palette.color(QPalette::Active, QPalette::ButtonText)) << dark;
        EXPECT_NE(palette.color(QPalette::Disabled, QPalette::Text), palette.color(QPalette::Active, QPalette::Text)) << dark;
        // The window colour must be in the dark half of the lightness range exactly when dark is
        // set, so one comparison serves both rounds.
        EXPECT_EQ(palette.color(QPalette::Window).lightness() < 128, dark);
    }
}

// A suite of its own, because GoogleTest does not allow TEST and TEST_F under the same suite name.
class ThemeInWindow : public pq::test::QmlFixture {};

TEST_F(ThemeInWindow, AWindowTakesThePaletteAndFollowsItsChanges)
{
    // The window repeats the buttons' palette colours as its own properties, so the test can read
    // them without looking up the controls. It is not activated, as colours need no keyboard
    // focus.
    QQuickWindow* w = window(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    width: 200; height: 100
    property color buttonText: button.palette.buttonText
    property color disabledText: disabledButton.palette.disabled.buttonText
    Button { id: button; text: "On" }
    Button { id: disabledButton; y: 40; text: "Off"; enabled: false }
}
)", false);
    ASSERT_TRUE(w);
    Theme& theme = services().theme();
    theme.applyPalette(w);
    EXPECT_EQ(w->property("buttonText").value<QColor>(), theme.palette().color(QPalette::Active, QPalette::ButtonText));
    EXPECT_EQ(w->property("disabledText").value<QColor>(), theme.palette().color(QPalette::Disabled, QPalette::ButtonText));
    // applyPalette() is not called again: a window given the palette once has to follow later
    // changes of the theme.
    theme.setDark(true);
    EXPECT_EQ(w->property("buttonText").value<QColor>(), theme.palette().color(QPalette::Active, QPalette::ButtonText));
    EXPECT_GT(w->property("buttonText").value<QColor>().lightness(), 200);
}

TEST_F(ThemeInWindow, ViewsSeeTheEngineThemeAndItsChanges)
{
    QObject* object = make(R"(
import QtQuick
import Pelloquintar.Common
QtObject {
    property color background: Theme.screenBackground
    property bool dark: Theme.dark
}
)");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->property("background").value<QColor>(), Theme::screenBackgroundLight());
    // The change is made in C++ on the services' theme and seen through QML bindings, so both
    // sides must share one object and each property must notify.
    services().theme().setDark(true);
    EXPECT_TRUE(object->property("dark").toBool());
    EXPECT_EQ(object->property("background").value<QColor>(), Theme::screenBackgroundDark());
}

TEST(DesktopAppearance, ReadsTheEnvironmentOverrides)
{
    struct Case {
        const char* text;
        std::optional<bool> scheme;
        std::optional<bool> onOff;
    };
    // Each text goes through both parsers, and each must refuse the other's words: "dark" is no
    // switch and "1" is no colour scheme. Case and surrounding spaces do not matter, so " Light "
    // reads as false, meaning not dark.
    const Case cases[] = {
        {"dark", true, std::nullopt}, {" Light ", false, std::nullopt}, {"DARK", true, std::nullopt},
        {"1", std::nullopt, true},    {"on", std::nullopt, true},       {"No", std::nullopt, false},
        {"0", std::nullopt, false},   {"", std::nullopt, std::nullopt}, {"maybe", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopAppearance::parseColorSchemeOverride(c.text), c.scheme) << c.text;
        EXPECT_EQ(DesktopAppearance::parseSwitch(c.text), c.onOff) << c.text;
    }
}

TEST(DesktopAppearance, FollowsThePortalSettings)
{
    pq::test::EnvGuard scheme("PELLOQUINTAR_COLOR_SCHEME", "");
    pq::test::EnvGuard motion("PELLOQUINTAR_REDUCE_MOTION", "");
    Theme theme(nullptr);
    DesktopAppearance appearance(theme);
    appearance.start();
    // What the palette gives depends on the machine running the test, so it is recorded here and
    // compared later instead of being assumed.
    const bool paletteDark = theme.dark();
    const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
    const QString scheme_ = QStringLiteral("color-scheme");

    // The portal's color-scheme is an unsigned number: 1 prefers dark, 2 prefers light and 0
    // states no preference.
    appearance.applyPortalSetting(appearanceGroup, scheme_, QVariant(uint(1)));
    EXPECT_TRUE(theme.dark());
    appearance.applyPortalSetting(appearanceGroup, scheme_, QVariant(uint(2)));
    EXPECT_FALSE(theme.dark());
    appearance.applyPortalSetting(appearanceGroup, scheme_, QVariant(uint(0)));
    EXPECT_EQ(theme.dark(), paletteDark) << "no preference: the palette decides";

    // The sense is reversed: animations switched off mean reduced motion switched on.
    appearance.applyPortalSetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), QVariant(false));
    EXPECT_TRUE(theme.reduceMotion());
    appearance.applyPortalSetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), QVariant(true));
    EXPECT_FALSE(theme.reduceMotion());
    // A duration factor of 0 means no animation and so reduced motion, while 0.5 only shortens
    // animations and leaves motion on.
    appearance.applyPortalSetting(QStringLiteral("org.kde.kdeglobals.KDE"), QStringLiteral("AnimationDurationFactor"), QVariant(0.0));
    EXPECT_TRUE(theme.reduceMotion());
    appearance.applyPortalSetting(QStringLiteral("org.kde.kdeglobals.KDE"), QStringLiteral("AnimationDurationFactor"), QVariant(0.5));
    EXPECT_FALSE(theme.reduceMotion());
}

TEST(DesktopAppearance, TheEnvironmentWinsOverThePortal)
{
    pq::test::EnvGuard scheme("PELLOQUINTAR_COLOR_SCHEME", "dark");
    pq::test::EnvGuard motion("PELLOQUINTAR_REDUCE_MOTION", "1");
    Theme theme(nullptr);
    DesktopAppearance appearance(theme);
    appearance.start();
    EXPECT_TRUE(theme.dark());
    EXPECT_TRUE(theme.reduceMotion());
    // Taken alone, these two values would give light mode and full motion, the opposite of the
    // overrides on both counts.
    appearance.applyPortalSetting(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), QVariant(uint(2)));
    appearance.applyPortalSetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), QVariant(true));
    EXPECT_TRUE(theme.dark());
    EXPECT_TRUE(theme.reduceMotion());
}
