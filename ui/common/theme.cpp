/*
 * Holds three inputs, the dark flag, the motion flag and the accent, and computes the colours from
 * them on each read instead of storing them. A change of mode or accent emits colorsChanged(), on
 * which QML reads the colour properties again and each window given to applyPalette() has its
 * palette rewritten. Text styles are built once in the constructor. Colours are plain values, so
 * code that copies one must fetch it again after the signal.
 */
#include "ui/common/theme.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QVariant>

#include "ui/common/commonservices.h"

namespace pq::ui {

namespace {

// Family and other traits come from the base font; only size and weight are replaced. Setting a
// pixel size overrides the base's point size.
QFont textStyle(const QFont& base, int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QColor grey(int value, double alpha)
{
    QColor color(value, value, value);
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

Theme::Theme(QObject* parent)
    : QObject(parent)
{
    // The application font is read only here, and the styles are declared CONSTANT to QML, so it
    // has to be set before the theme is made; a later change does not reach them.
    const QFont base = QGuiApplication::font();
    m_largeTitle = textStyle(base, 26);
    m_title = textStyle(base, 22);
    m_title2 = textStyle(base, 17);
    m_title3 = textStyle(base, 15);
    m_headline = textStyle(base, 13, QFont::DemiBold);
    m_body = textStyle(base, 13);
    // The small styles a pixel larger than their usual point sizes: at
    // 96 dpi 10 and 11 pixels are hard to read.
    m_callout = textStyle(base, 12);
    m_subheadline = textStyle(base, 12);
    m_footnote = textStyle(base, 11);
    m_caption = textStyle(base, 11);
    m_caption2 = textStyle(base, 11);
}

Theme* Theme::create(QQmlEngine* qmlEngine, QJSEngine*)
{
    if (auto* services = CommonServices::of(qmlEngine)) {
        // A QML engine takes ownership of what a singleton's create() returns unless told
        // otherwise. This theme belongs to the services, so without the call the engine would
        // delete it as well.
        QJSEngine::setObjectOwnership(&services->theme(), QJSEngine::CppOwnership);
        return &services->theme();
    }
    qWarning("Theme: no services installed on this QML engine; using a default light theme");
    // Made without a parent and left to the engine, which deletes it. It hears of no desktop
    // changes, so it stays in the initial light mode.
    return new Theme(nullptr);
}

void Theme::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    // The flag changes before either signal, so handlers already read the new mode. Both signals
    // are needed: the colour properties notify through colorsChanged(), not darkChanged().
    m_dark = dark;
    Q_EMIT darkChanged();
    Q_EMIT colorsChanged();
}

void Theme::setReduceMotion(bool reduce)
{
    if (m_reduceMotion == reduce)
        return;
    m_reduceMotion = reduce;
    Q_EMIT reduceMotionChanged();
}

void Theme::setAccent(const QColor& accent)
{
    // QColor's comparison also looks at the colour model, so an HSV accent would differ from the
    // same colour in RGB. Converting first, and reducing any invalid colour to one value, keeps an
    // unchanged accent from causing a repaint.
    const QColor value = accent.isValid() ? accent.toRgb() : QColor();
    if (value == m_accent)
        return;
    m_accent = value;
    Q_EMIT colorsChanged();
}

QColor Theme::accent() const
{
    if (m_accent.isValid())
        return m_accent;
    // The default is worked out on each read rather than stored, so it follows the mode.
    return blue();
}

// Text colours are translucent black or white, so they blend with whatever lies behind them. Black
// at 0.85 over white comes out at about 38 of 255, a very dark grey.
QColor Theme::primaryText() const
{
    return m_dark ? grey(255, 0.88) : grey(0, 0.85);
}

QColor Theme::secondaryText() const
{
    return m_dark ? grey(255, 0.62) : grey(0, 0.55);
}

QColor Theme::tertiaryText() const
{
    return m_dark ? grey(255, 0.36) : grey(0, 0.3);
}

QColor Theme::separator() const
{
    return m_dark ? grey(255, 0.14) : grey(0, 0.12);
}

QColor Theme::windowBackground() const
{
    return m_dark ? QColor(0x2b, 0x2b, 0x2d) : QColor(0xec, 0xec, 0xec);
}

QColor Theme::green() const
{
    return m_dark ? QColor(0x30, 0xd1, 0x58) : QColor(0x28, 0xa7, 0x45);
}

QColor Theme::red() const
{
    return m_dark ? QColor(0xff, 0x45, 0x3a) : QColor(0xe5, 0x34, 0x2a);
}

QColor Theme::pink() const
{
    return m_dark ? QColor(0xff, 0x37, 0x5f) : QColor(0xf0, 0x2a, 0x50);
}

QColor Theme::orange() const
{
    return m_dark ? QColor(0xff, 0x9f, 0x0a) : QColor(0xf0, 0x8c, 0x00);
}

QColor Theme::blue() const
{
    return m_dark ? QColor(0x0a, 0x84, 0xff) : QColor(0x00, 0x70, 0xf0);
}

QColor Theme::yellow() const
{
    return m_dark ? QColor(0xff, 0xd6, 0x0a) : QColor(0xf5, 0xc4, 0x00);
}

QColor Theme::gray() const
{
    return m_dark ? QColor(0x98, 0x98, 0x9d) : QColor(0x8e, 0x8e, 0x93);
}

// The last argument is the alpha out of 255. In dark mode the materials thicken from 110 (43 %)
// through 190 (75 %) to 225 (88 %); in light mode from 125 through 200 to 230.
QColor Theme::thinMaterial() const
{
    return m_dark ? QColor(30, 30, 32, 110) : QColor(250, 250, 252, 125);
}

QColor Theme::regularMaterial() const
{
    return m_dark ? QColor(36, 36, 38, 190) : QColor(250, 250, 252, 200);
}

QColor Theme::thickMaterial() const
{
    return m_dark ? QColor(40, 40, 42, 225) : QColor(250, 250, 252, 230);
}

QColor Theme::barMaterial() const
{
    return m_dark ? QColor(34, 34, 36, 215) : QColor(246, 246, 248, 215);
}

// This and the three below ignore the mode, which lets QML treat them as constants;
// screenBackground() chooses between the light and dark one.
QColor Theme::screenBackgroundLight()
{
    return QColor(229, 248, 255);
}

QColor Theme::screenBackgroundDark()
{
    return QColor(15, 78, 106);
}

QColor Theme::stageBackground()
{
    return QColor(0, 0, 0);
}

QColor Theme::stageAllRatedBackground()
{
    // Hue 0.375 of the circle is 135 degrees: a half-saturated green at 13 % brightness, roughly
    // (17, 33, 21), which stays close to the black stage.
    return QColor::fromHsvF(0.375f, 0.5f, 0.13f);
}

QColor Theme::withAlpha(const QColor& color, double alpha) const
{
    QColor result = color;
    // Multiplies rather than replaces, so a translucent colour stays proportionally fainter:
    // primaryText() in light mode at 0.5 becomes 0.85 * 0.5 = 0.425.
    result.setAlphaF(float(color.alphaF() * alpha));
    return result;
}

QFont Theme::weighted(const QFont& font, int weight) const
{
    QFont result = font;
    result.setWeight(QFont::Weight(weight));
    return result;
}

// Setting a role without naming a group sets it for the active, inactive and disabled groups
// alike. The disabled colours therefore have to come last, or the general ones would overwrite
// them.
QPalette Theme::palette() const
{
    QPalette p;
    const QColor accentColor = accent();
    if (m_dark) {
        p.setColor(QPalette::Window, windowBackground());
        p.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
        p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
        p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x28));
        p.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
        p.setColor(QPalette::Button, QColor(0x48, 0x48, 0x4c));
        p.setColor(QPalette::ButtonText, QColor(0xf0, 0xf0, 0xf0));
        p.setColor(QPalette::Light, QColor(0x5a, 0x5a, 0x5e));
        p.setColor(QPalette::Midlight, QColor(0x50, 0x50, 0x54));
        p.setColor(QPalette::Mid, QColor(0x3a, 0x3a, 0x3c));
        p.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x22));
        p.setColor(QPalette::Shadow, QColor(0, 0, 0));
        p.setColor(QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x3c));
        p.setColor(QPalette::ToolTipText, QColor(0xf0, 0xf0, 0xf0));
        p.setColor(QPalette::PlaceholderText, grey(255, 0.4));
        p.setColor(QPalette::Link, QColor(0x5a, 0xb0, 0xff));
    } else {
        p.setColor(QPalette::Window, windowBackground());
        p.setColor(QPalette::WindowText, QColor(0x1d, 0x1d, 0x1f));
        p.setColor(QPalette::Base, QColor(0xff, 0xff, 0xff));
        p.setColor(QPalette::AlternateBase, QColor(0xf4, 0xf4, 0xf6));
        p.setColor(QPalette::Text, QColor(0x1d, 0x1d, 0x1f));
        p.setColor(QPalette::Button, QColor(0xf6, 0xf6, 0xf8));
        p.setColor(QPalette::ButtonText, QColor(0x1d, 0x1d, 0x1f));
        p.setColor(QPalette::Light, QColor(0xff, 0xff, 0xff));
        p.setColor(QPalette::Midlight, QColor(0xf0, 0xf0, 0xf0));
        p.setColor(QPalette::Mid, QColor(0xb8, 0xb8, 0xbc));
        p.setColor(QPalette::Dark, QColor(0x9a, 0x9a, 0x9e));
        p.setColor(QPalette::Shadow, QColor(0x60, 0x60, 0x60));
        p.setColor(QPalette::ToolTipBase, QColor(0xfd, 0xfd, 0xfd));
        p.setColor(QPalette::ToolTipText, QColor(0x1d, 0x1d, 0x1f));
        p.setColor(QPalette::PlaceholderText, grey(0, 0.4));
        p.setColor(QPalette::Link, QColor(0x00, 0x66, 0xd6));
    }
    p.setColor(QPalette::BrightText, QColor(0xff, 0xff, 0xff));
    p.setColor(QPalette::Highlight, accentColor);
    p.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    // Visited links look like unvisited ones. The colour is read back from the palette, so Link
    // must be set before this.
    p.setColor(QPalette::LinkVisited, p.color(QPalette::Link));

    // Disabled: text and buttons faded towards the background.
    const QColor faded = m_dark ? grey(255, 0.32) : grey(0, 0.3);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        p.setColor(QPalette::Disabled, role, faded);
    // Starts from the mode's own button colour and lets the background show through at 0.55
    // opacity.
    QColor disabledButton = p.color(QPalette::Button);
    disabledButton.setAlphaF(0.55f);
    p.setColor(QPalette::Disabled, QPalette::Button, disabledButton);
    p.setColor(QPalette::Disabled, QPalette::Highlight, m_dark ? QColor(0x4a, 0x4a, 0x4e) : QColor(0xc8, 0xc8, 0xcc));
    return p;
}

// A null window is ignored. The window is the connection's context object, so the connection ends
// when the window is destroyed and the theme keeps no list of windows.
void Theme::applyPalette(QQuickWindow* window)
{
    if (!window)
        return;
    writePalette(window);
    QPointer<QQuickWindow> guard(window);
    connect(this, &Theme::colorsChanged, window, [this, guard] {
        if (guard)
            writePalette(guard);
    });
}

// A window's palette is a QML object (QQuickPalette) whose roles are
// properties, set for every colour group at once; its `disabled` group is
// a second such object.
void Theme::writePalette(QQuickWindow* window) const
{
    // The palette is reached by property name as a plain QObject, so no QQuickPalette type is
    // needed here.
    auto* target = window->property("palette").value<QObject*>();
    if (!target) {
        qWarning("Theme: the window offers no palette");
        return;
    }
    // Each name must match a palette property exactly: setProperty() given an unknown name only
    // adds a dynamic property, and the colour would silently go missing. A role added to palette()
    // reaches windows only if it is listed here too.
    static const std::pair<const char*, QPalette::ColorRole> roles[] = {
        {"window", QPalette::Window},
        {"windowText", QPalette::WindowText},
        {"base", QPalette::Base},
        {"alternateBase", QPalette::AlternateBase},
        {"text", QPalette::Text},
        {"button", QPalette::Button},
        {"buttonText", QPalette::ButtonText},
        {"brightText", QPalette::BrightText},
        {"light", QPalette::Light},
        {"midlight", QPalette::Midlight},
        {"mid", QPalette::Mid},
        {"dark", QPalette::Dark},
        {"shadow", QPalette::Shadow},
        {"highlight", QPalette::Highlight},
        {"highlightedText", QPalette::HighlightedText},
        {"toolTipBase", QPalette::ToolTipBase},
        {"toolTipText", QPalette::ToolTipText},
        {"placeholderText", QPalette::PlaceholderText},
        {"link", QPalette::Link},
        {"linkVisited", QPalette::LinkVisited},
    };
    // Computed once, so both loops below write colours of the same mode and accent.
    const QPalette p = palette();
    for (const auto& [name, role] : roles)
        target->setProperty(name, p.color(QPalette::Active, role));
    // Must follow the loop above, which also sets the disabled group. Without this step disabled
    // controls would keep the active colours.
    if (auto* disabled = target->property("disabled").value<QObject*>()) {
        for (const auto& [name, role] : roles)
            disabled->setProperty(name, p.color(QPalette::Disabled, role));
    }
}

} // namespace pq::ui
