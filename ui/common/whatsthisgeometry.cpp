/*
 * Turns a rectangle, an arrow side and a few sizes into the closed SVG outline of a bubble and the
 * point of its arrow. The free function takes the arrow's strip off the rectangle, limits the
 * radius, places the arrow by that radius and walks the outline through a writer that gathers path
 * commands in call order. The QML method passes its arguments on and keeps only the path.
 */
#include "ui/common/whatsthisgeometry.h"

#include <algorithm>

namespace pq::ui {

namespace {

// Plain numbers whatever the locale, without needless digits.
QString number(double value)
{
    return QString::number(value, 'g', 12);
}

class PathWriter {
public:
    void moveTo(double x, double y) { append(QLatin1Char('M'), x, y); }
    void lineTo(double x, double y) { append(QLatin1Char('L'), x, y); }
    // A clockwise quarter circle of radius r ending at (x, y).
    void arcTo(double r, double x, double y)
    {
        m_path += QStringLiteral("A %1 %1 0 0 1 %2 %3 ").arg(number(r), number(x), number(y));
    }
    QString close() { return m_path + QLatin1Char('Z'); }

private:
    void append(QChar command, double x, double y)
    {
        m_path += command + QLatin1Char(' ') + number(x) + QLatin1Char(' ') + number(y) + QLatin1Char(' ');
    }

    QString m_path;
};

} // namespace

WhatsThisBubbleOutline whatsThisBubblePath(const QRectF& rect, Qt::Edge arrowEdge, double arrowX, double arrowWidth,
                                           double cornerRadius)
{
    const double arrowHeight = WhatsThisGeometry::arrowHeight;
    const bool arrowOnTop = arrowEdge == Qt::TopEdge;
    const double left = rect.left();
    const double right = rect.right();
    const double top = arrowOnTop ? rect.top() + arrowHeight : rect.top();
    const double bottom = top + std::max(0.0, rect.height() - arrowHeight);

    // A 100 by 46 rectangle leaves a body 40 high, so a radius of 30 becomes 20. The outer max
    // turns a negative radius into 0.
    const double r = std::max(0.0, std::min(cornerRadius, std::min(right - left, bottom - top) / 2));
    const double h = arrowWidth / 2;
    double t = rect.left() + arrowX * rect.width();
    // With that radius of 20, left at 0 and an arrow 10 wide, arrowX 0 gives 25 and arrowX 1 gives
    // 75.
    t = std::max(t, left + r + h);
    t = std::min(t, right - r - h);

    PathWriter path;
    path.moveTo(left + r, top);
    if (arrowOnTop) {
        path.lineTo(t - h, top);
        path.lineTo(t, rect.top());
        path.lineTo(t + h, top);
    }
    path.lineTo(right - r, top);
    path.arcTo(r, right, top + r);
    path.lineTo(right, bottom - r);
    path.arcTo(r, right - r, bottom);
    // The bottom edge runs right to left, so the arrow's corners come in the reverse order of the
    // top's.
    if (!arrowOnTop) {
        path.lineTo(t + h, bottom);
        path.lineTo(t, rect.bottom());
        path.lineTo(t - h, bottom);
    }
    path.lineTo(left + r, bottom);
    path.arcTo(r, left, bottom - r);
    path.lineTo(left, top + r);
    path.arcTo(r, left + r, top);
    return {path.close(), QPointF(t, arrowOnTop ? rect.top() : rect.bottom())};
}

WhatsThisGeometry::WhatsThisGeometry(QObject* parent)
    : QObject(parent)
{
}

QString WhatsThisGeometry::bubblePath(const QRectF& rect, int arrowEdge, double arrowX, double arrowWidth,
                                      double cornerRadius) const
{
    // Any value other than Qt::TopEdge means the bottom edge.
    const Qt::Edge edge = arrowEdge == Qt::TopEdge ? Qt::TopEdge : Qt::BottomEdge;
    return whatsThisBubblePath(rect, edge, arrowX, arrowWidth, cornerRadius).svgPath;
}

} // namespace pq::ui
