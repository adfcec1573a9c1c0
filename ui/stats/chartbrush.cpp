/*
 * Writes a solid or gradient brush into a named property of another object through Qt's
 * meta-object system. Each setter ignores an unchanged value, otherwise stores it, emits changed()
 * and calls apply(), so the properties may be set in any order and the brush is written once
 * enough of them are known.
 */
#include "ui/stats/chartbrush.h"

#include <QBrush>
#include <QLinearGradient>
#include <QMetaProperty>

namespace pq::ui::stats {

void ChartBrush::setTarget(QObject* target)
{
    if (m_target == target)
        return;
    m_target = target;
    Q_EMIT changed();
    apply();
}

void ChartBrush::setPropertyName(const QString& name)
{
    if (m_propertyName == name)
        return;
    m_propertyName = name;
    Q_EMIT changed();
    apply();
}

void ChartBrush::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    Q_EMIT changed();
    apply();
}

void ChartBrush::setGradientEnd(const QColor& color)
{
    if (m_gradientEnd == color)
        return;
    m_gradientEnd = color;
    Q_EMIT changed();
    apply();
}

void ChartBrush::apply()
{
    // Half-set states are normal while the properties arrive one by one, so they return without a
    // warning.
    if (!m_target || m_propertyName.isEmpty() || !m_color.isValid())
        return;
    const QMetaObject* meta = m_target->metaObject();
    const int index = meta->indexOfProperty(m_propertyName.toUtf8().constData());
    // The type must be exactly QBrush; a QColor property, for instance, is refused with the
    // warning.
    if (index < 0 || meta->property(index).metaType() != QMetaType::fromType<QBrush>()) {
        qWarning("ChartBrush: %s has no brush property %s", meta->className(), qPrintable(m_propertyName));
        return;
    }
    QBrush brush(m_color);
    // An invalid end colour means a solid brush, so resetting it removes the gradient.
    if (m_gradientEnd.isValid()) {
        // Relative to each bar, so that every bar shows the whole gradient.
        QLinearGradient gradient(0.0, 0.0, 0.0, 1.0);
        // In this mode 0 to 1 spans the painted shape from top to bottom; as plain coordinates the
        // gradient would be one unit high.
        gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
        gradient.setColorAt(0.0, m_color);
        gradient.setColorAt(1.0, m_gradientEnd);
        brush = QBrush(gradient);
    }
    meta->property(index).write(m_target, QVariant::fromValue(brush));
}

} // namespace pq::ui::stats
