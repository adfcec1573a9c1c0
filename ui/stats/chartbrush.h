// Gives a brush to a brush property of a chart object (a bar set's "brush",
// an axis's "titleBrush"), which QML cannot write itself: a solid colour,
// or a vertical gradient from `color` at the top to `gradientEnd` at the
// bottom of each shape the brush fills.
//
//     ChartBrush { target: barSet; propertyName: "brush"; color: Theme.accent; gradientEnd: … }
//
// Threads: main thread only.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace pq::ui::stats {

class ChartBrush : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QObject* target READ target WRITE setTarget NOTIFY changed FINAL)
    Q_PROPERTY(QString propertyName READ propertyName WRITE setPropertyName NOTIFY changed FINAL)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed FINAL)
    // Invalid (the default): a solid brush.
    Q_PROPERTY(QColor gradientEnd READ gradientEnd WRITE setGradientEnd NOTIFY changed FINAL)

public:
    using QObject::QObject;

    QObject* target() const { return m_target; }
    void setTarget(QObject* target);
    QString propertyName() const { return m_propertyName; }
    void setPropertyName(const QString& name);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QColor gradientEnd() const { return m_gradientEnd; }
    void setGradientEnd(const QColor& color);

Q_SIGNALS:
    void changed();

private:
    void apply();

    QPointer<QObject> m_target;
    QString m_propertyName;
    QColor m_color;
    QColor m_gradientEnd;
};

} // namespace pq::ui::stats
