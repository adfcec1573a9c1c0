// The outline of a What's-This callout: a rounded rectangle with a small
// arrow on its top or bottom edge pointing at the labelled control, as an
// SVG path for a Shape's PathSvg. QML reaches it through the singleton
// WhatsThisGeometry (WhatsThisBubbleShape.qml draws it).
//
// Threads: any; pure functions.
#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace pq::ui {

struct WhatsThisBubbleOutline {
    // Clockwise from the top-left corner, closed.
    QString svgPath;
    // The arrow's tip, on the rectangle's top or bottom edge.
    QPointF tip;
};

// The arrow is 6 high: the body is the rectangle less 6 on the arrow's side.
// The corner radius is at most half the body's smaller side. The tip sits at
// `arrowX` (0 to 1) of the width but at least the radius plus half the
// arrow's width from either side of the body; when both bounds cannot hold,
// the one from the right side wins.
WhatsThisBubbleOutline whatsThisBubblePath(const QRectF& rect, Qt::Edge arrowEdge, double arrowX, double arrowWidth,
                                           double cornerRadius);

class WhatsThisGeometry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit WhatsThisGeometry(QObject* parent = nullptr);

    static constexpr double arrowHeight = 6;

    // whatsThisBubblePath's path; `arrowEdge` is Qt.TopEdge or
    // Qt.BottomEdge.
    Q_INVOKABLE QString bubblePath(const QRectF& rect, int arrowEdge, double arrowX, double arrowWidth,
                                   double cornerRadius) const;
};

} // namespace pq::ui
