// The look every screen shares: text styles, colours, translucent materials
// and the application's palette, light or dark. QML reads it as the
// singleton Theme; the composition root makes one and a DesktopAppearance
// (or a test, or the shot tool) tells it whether the desktop is dark and
// whether it asks for less motion.
//
// Text sizes are in logical pixels. Materials are translucent colours: the
// software scene graph that screenshots and tests use cannot blur.
//
// Threads: main thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;
class QQuickWindow;

namespace pq::ui {

class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged FINAL)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged FINAL)

    // Colours that follow dark mode.
    Q_PROPERTY(QColor accent READ accent NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor primaryText READ primaryText NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor tertiaryText READ tertiaryText NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor separator READ separator NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor screenBackground READ screenBackground NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor green READ green NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor red READ red NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor pink READ pink NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor orange READ orange NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor blue READ blue NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor yellow READ yellow NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor gray READ gray NOTIFY colorsChanged FINAL)
    // The ring around what the keys act on (a list row, a sidebar row, the
    // review's photo): the accent colour, in both appearances.
    Q_PROPERTY(QColor focusRing READ focusRing NOTIFY colorsChanged FINAL)
    Q_PROPERTY(double focusRingWidth READ focusRingWidth CONSTANT FINAL)
    // Translucent backgrounds, thinnest to thickest, and the one of bars.
    Q_PROPERTY(QColor thinMaterial READ thinMaterial NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor regularMaterial READ regularMaterial NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor thickMaterial READ thickMaterial NOTIFY colorsChanged FINAL)
    Q_PROPERTY(QColor barMaterial READ barMaterial NOTIFY colorsChanged FINAL)

    // The fixed palette of the screens, the rails and the review stage.
    Q_PROPERTY(QColor screenBackgroundLight READ screenBackgroundLight CONSTANT FINAL)
    Q_PROPERTY(QColor screenBackgroundDark READ screenBackgroundDark CONSTANT FINAL)
    Q_PROPERTY(QColor stageBackground READ stageBackground CONSTANT FINAL)
    Q_PROPERTY(QColor stageAllRatedBackground READ stageAllRatedBackground CONSTANT FINAL)

    // Text styles.
    Q_PROPERTY(QFont largeTitle READ largeTitle CONSTANT FINAL)
    Q_PROPERTY(QFont title READ title CONSTANT FINAL)
    Q_PROPERTY(QFont title2 READ title2 CONSTANT FINAL)
    Q_PROPERTY(QFont title3 READ title3 CONSTANT FINAL)
    Q_PROPERTY(QFont headline READ headline CONSTANT FINAL)
    Q_PROPERTY(QFont body READ body CONSTANT FINAL)
    Q_PROPERTY(QFont callout READ callout CONSTANT FINAL)
    Q_PROPERTY(QFont subheadline READ subheadline CONSTANT FINAL)
    Q_PROPERTY(QFont footnote READ footnote CONSTANT FINAL)
    Q_PROPERTY(QFont caption READ caption CONSTANT FINAL)
    Q_PROPERTY(QFont caption2 READ caption2 CONSTANT FINAL)

public:
    // No default argument: Qt 6.4 makes a QML singleton with the default
    // constructor when there is one, and would never call create().
    explicit Theme(QObject* parent);

    // The instance the composition root registered for the engine.
    static Theme* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    bool dark() const { return m_dark; }
    void setDark(bool dark);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    // The desktop's accent colour; an invalid colour restores the default.
    void setAccent(const QColor& accent);

    QColor accent() const;
    QColor primaryText() const;
    QColor secondaryText() const;
    QColor tertiaryText() const;
    QColor separator() const;
    QColor focusRing() const { return accent(); }
    static constexpr double focusRingWidthPoints = 2.0;
    double focusRingWidth() const { return focusRingWidthPoints; }
    QColor windowBackground() const;
    QColor screenBackground() const { return m_dark ? screenBackgroundDark() : screenBackgroundLight(); }
    QColor green() const;
    QColor red() const;
    QColor pink() const;
    QColor orange() const;
    QColor blue() const;
    QColor yellow() const;
    QColor gray() const;
    QColor thinMaterial() const;
    QColor regularMaterial() const;
    QColor thickMaterial() const;
    QColor barMaterial() const;

    static QColor screenBackgroundLight();
    static QColor screenBackgroundDark();
    static QColor stageBackground();
    static QColor stageAllRatedBackground();

    QFont largeTitle() const { return m_largeTitle; }
    QFont title() const { return m_title; }
    QFont title2() const { return m_title2; }
    QFont title3() const { return m_title3; }
    QFont headline() const { return m_headline; }
    QFont body() const { return m_body; }
    QFont callout() const { return m_callout; }
    QFont subheadline() const { return m_subheadline; }
    QFont footnote() const { return m_footnote; }
    QFont caption() const { return m_caption; }
    QFont caption2() const { return m_caption2; }

    // The colour with its opacity multiplied by `alpha` (Qt.alpha arrived
    // after 6.4).
    Q_INVOKABLE QColor withAlpha(const QColor& color, double alpha) const;
    // The text style at another weight (Font.DemiBold for semibold).
    Q_INVOKABLE QFont weighted(const QFont& font, int weight) const;

    // The palette of the controls for the current mode, with dimmed disabled
    // colours so that a disabled control looks disabled.
    QPalette palette() const;
    // Gives the window's controls palette() now and after every change of
    // mode or accent, for as long as the window lives.
    void applyPalette(QQuickWindow* window);

Q_SIGNALS:
    void darkChanged();
    void reduceMotionChanged();
    void colorsChanged();

private:
    void writePalette(QQuickWindow* window) const;

    bool m_dark = false;
    bool m_reduceMotion = false;
    QColor m_accent;
    QFont m_largeTitle;
    QFont m_title;
    QFont m_title2;
    QFont m_title3;
    QFont m_headline;
    QFont m_body;
    QFont m_callout;
    QFont m_subheadline;
    QFont m_footnote;
    QFont m_caption;
    QFont m_caption2;
};

} // namespace pq::ui
