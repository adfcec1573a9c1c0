// The zoom and pan of the compare screen's photo area: pinches zoom about the
// point under the fingers (1 to 8 times, or to actual size where that lies
// beyond, snapping back to fitted at 1.02 or below), a drag pans a zoomed
// photo and precise two-finger scrolling pans it too, always clamped so that
// the photo's edge never leaves the view's edge. With a mouse, the wheel
// with Ctrl zooms about the pointer and a double-click toggles between the
// fit and actual size (one pixel of the photo on one pixel of the screen),
// centred on the click.
// It keeps no zoom of its own: it reads and writes the compare model's scale
// and offset, so every pane bound to one model zooms and pans together.
//
// The QML handlers only forward to it (MagnifiedContent.qml); the offset is
// in points, measured from the centred position, after scaling.
//
// Threads: main thread only.
#pragma once

#include <optional>

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include "ui/review/stackcomparemodel.h"

namespace pq::ui::review {

class MagnificationController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(pq::ui::review::StackCompareModel* model READ model WRITE setModel NOTIFY modelChanged FINAL)
    // Pixel size of the shown image, only for its aspect ratio; an empty size
    // when none is known.
    Q_PROPERTY(QSizeF imageSize READ imageSize WRITE setImageSize NOTIFY imageSizeChanged FINAL)
    // The laid-out size of the zoomed content.
    Q_PROPERTY(QSizeF viewSize READ viewSize WRITE setViewSize NOTIFY viewSizeChanged FINAL)
    // The screen's device pixels per point, for actual size.
    Q_PROPERTY(double devicePixelRatio READ devicePixelRatio WRITE setDevicePixelRatio NOTIFY
                   devicePixelRatioChanged FINAL)
    // Whether a one-finger drag may pan.
    Q_PROPERTY(bool allowsPan READ allowsPan WRITE setAllowsPan NOTIFY allowsPanChanged FINAL)
    // A pinch, or a drag on a zoomed photo, is under way.
    Q_PROPERTY(bool gestureActive READ gestureActive NOTIFY gestureActiveChanged FINAL)
    // The model's scale is above fitEpsilon.
    Q_PROPERTY(bool zoomed READ zoomed NOTIFY zoomedChanged FINAL)
    Q_PROPERTY(int snapBackMs READ snapBackMs CONSTANT FINAL)

public:
    static constexpr double minScale = StackCompareZoom::minScale;
    static constexpr double maxScale = StackCompareZoom::maxScale;
    // At or below it a photo counts as fitted.
    static constexpr double fitEpsilon = StackCompareZoom::fitEpsilon;
    // A notch of a mouse wheel.
    static constexpr double wheelNotch = 120.0;
    // The ease-out back to fitted after a pinch that ended fitted.
    static constexpr int snapBackDurationMs = 180;
    // Scroll deltas of this size or smaller are passed on.
    static constexpr double scrollDeadZone = 0.1;

    explicit MagnificationController(QObject* parent = nullptr);
    ~MagnificationController() override;

    StackCompareModel* model() const { return m_model; }
    void setModel(StackCompareModel* model);
    QSizeF imageSize() const { return m_imageSize; }
    void setImageSize(QSizeF size);
    QSizeF viewSize() const { return m_viewSize; }
    void setViewSize(QSizeF size);
    double devicePixelRatio() const { return m_devicePixelRatio; }
    void setDevicePixelRatio(double ratio);
    bool allowsPan() const { return m_allowsPan; }
    void setAllowsPan(bool allows);
    bool gestureActive() const { return m_gestureActive; }
    bool zoomed() const;
    int snapBackMs() const { return snapBackDurationMs; }

    double scale() const;
    QSizeF offset() const;
    double baseScale() const { return m_baseScale; }
    QSizeF baseOffset() const { return m_baseOffset; }

    // The proposed offset held inside the travel the scaled, fitted photo has
    // in a view of `viewSize`. A view of 1 point or less on either axis
    // passes it through; an image size with a zero side fits to the view.
    static QSizeF clampOffset(QSizeF proposed, double scale, QSizeF viewSize, QSizeF imageSize);
    Q_INVOKABLE QSizeF clampedOffset(QSizeF proposed, double scale) const;

    // The pinch's anchor measured from the content's centre: from the unit
    // start anchor when it is a point inside the unit square, else from the
    // start location; the centre in a view of 1 point or less.
    static QPointF anchorFor(QSizeF viewSize, std::optional<QPointF> unitAnchor, QPointF startLocation);
    // The handlers know only where the pinch started.
    Q_INVOKABLE QPointF pinchAnchor(QPointF startLocation) const;

    // `magnification` is the pinch's total since it began.
    Q_INVOKABLE void pinchChanged(double magnification, QPointF anchor);
    Q_INVOKABLE void pinchEnded();
    // Whether a one-finger drag takes part now: panning is allowed, or a
    // gesture is already under way.
    Q_INVOKABLE bool dragParticipates() const { return m_allowsPan || m_gestureActive; }
    Q_INVOKABLE void dragChanged(QSizeF translation);
    Q_INVOKABLE void dragEnded();
    Q_INVOKABLE void scrollPan(QSizeF delta);
    // The wheel with Ctrl at `position` (the content's coordinates): a notch
    // of 120 is one zoom step, up zooms in. Nothing during a gesture.
    Q_INVOKABLE void wheelZoom(double angleDelta, QPointF position);
    // A double-click at `position`: fitted, to actual size centred there;
    // zoomed, back to the fit.
    Q_INVOKABLE void toggleActualSize(QPointF position);

Q_SIGNALS:
    void modelChanged();
    void imageSizeChanged();
    void viewSizeChanged();
    void devicePixelRatioChanged();
    void allowsPanChanged();
    void gestureActiveChanged();
    void zoomedChanged();
    // Once when a pinch begins (not when one begins during another gesture).
    void pinchStarted();
    // Sent just before a snap back to fitted: the view animates the change
    // with an ease-out of snapBackMs.
    void snapBackAnimated();

private:
    void setGestureActive(bool active);
    void reclamp();
    void modelScaleChanged();
    void modelOffsetChanged();
    void write(double scale, QSizeF offset);
    // Hands the viewport to the model's zoom.
    void publishViewport();
    QPointF fromCentre(QPointF position) const;

    QPointer<StackCompareModel> m_model;
    QSizeF m_imageSize;
    QSizeF m_viewSize{0, 0};
    bool m_viewSizeKnown = false;
    double m_devicePixelRatio = 1.0;
    bool m_allowsPan = false;
    bool m_gestureActive = false;
    bool m_lastZoomed = false;
    // The wheel keeps zooming about the photo point first under the pointer
    // while the pointer stays and nothing else moved the zoom: the clamp
    // that centres a small photo does not make it drift.
    struct WheelAnchor {
        QPointF position;
        QPointF photoPoint;
        double scale = 0;
        QSizeF offset;
    };
    std::optional<WheelAnchor> m_wheelAnchor;
    double m_baseScale = minScale;
    QSizeF m_baseOffset{0, 0};
};

} // namespace pq::ui::review
