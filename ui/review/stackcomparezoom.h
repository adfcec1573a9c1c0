// The zoom of a compare model's focused photo: the scale and the offset every
// pane bound to the model shares. Its changes go out with the rest of the
// model's (StackCompareChanges); the rail resets it whenever the focus moves
// on with an animation.
//
// Besides the pinch of the view, it zooms as image viewers do: by steps
// about a point (the wheel with Ctrl, Ctrl+plus and Ctrl+minus), back to the
// fit, and to actual size, one pixel of the photo on one pixel of the
// screen. For these it needs the viewport the view draws the photo in
// (setViewport): the view's size, the shown picture's size for its aspect,
// and the screen's device pixel ratio. The photo's own pixel size comes from
// the focused photo's record.
//
// The model sets values at once and sends zoomResetAnimated() or
// zoomAnimated() just before a change the view should animate.
//
// Threads: main thread only.
#pragma once

#include <optional>

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace pq::ui::review {

class StackCompareChanges;
class StackCompareModel;

class StackCompareZoom : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A compare zoom belongs to its compare model.")
    Q_PROPERTY(double scale READ scale WRITE setScale NOTIFY scaleChanged FINAL)
    Q_PROPERTY(QSizeF offset READ offset WRITE setOffset NOTIFY offsetChanged FINAL)

public:
    // The view size zoomToSubject() frames for unless told otherwise.
    static constexpr double defaultSubjectViewWidth = 800;
    static constexpr double defaultSubjectViewHeight = 600;
    static constexpr double minScale = 1.0;
    // The pinch's limit; actual size may lie beyond it, and then is the limit.
    static constexpr double maxScale = 8.0;
    // At or below it a photo counts as fitted.
    static constexpr double fitEpsilon = 1.02;
    // One step of the wheel (a notch of 120) or of Ctrl+plus.
    static constexpr double stepFactor = 1.25;

    StackCompareZoom(StackCompareModel& model, StackCompareChanges& changes, QObject* parent = nullptr);
    ~StackCompareZoom() override;

    double scale() const { return m_scale; }
    void setScale(double scale);
    QSizeF offset() const { return m_offset; }
    void setOffset(QSizeF offset);

    // With `animated`, zoomResetAnimated() goes first (an ease-out of 0.2 s).
    void resetZoom(bool animated = false);
    void setZoom(double scale, QSizeF offset);
    // Onto the focused photo's faces or subject, framed for the viewport
    // (the nominal 800 by 600 without one); says so on the status line when
    // it has none yet. A subject that fills the fitted photo is shown at
    // actual size about its centre instead: a framing that changes nothing
    // looked like a command that did nothing.
    void zoomToSubject();
    void zoomToSubject(QSizeF viewSize);

    // ---- Zooming as image viewers do; all clamped like the pinch.
    // The view's size, the shown picture's size (for its aspect) and the
    // screen's device pixel ratio.
    void setViewport(QSizeF viewSize, QSizeF pictureSize, double devicePixelRatio);
    QSizeF viewSize() const { return m_viewSize; }
    QSizeF pictureSize() const { return m_pictureSize; }
    // The scale of actual size for the focused photo in the viewport; 0
    // while unknown.
    Q_INVOKABLE double actualScale() const;
    // 8, or actual size when that lies beyond.
    Q_INVOKABLE double maximumScale() const;
    bool isFitted() const { return m_scale <= fitEpsilon; }
    bool isActualSize() const;
    // `steps` steps of stepFactor (negative zooms out, fractions for fine
    // wheels) about `anchor`, measured from the view's centre. A step that
    // passes actual size stops there; one that ends at or below the fit
    // tolerance fits.
    void zoomBy(double steps, QPointF anchor = QPointF(0, 0));
    // The scale zoomBy() would go to.
    double steppedScale(double steps) const;
    // The photo point (fitted coordinates, from the photo's centre) that
    // lies under a view point (from the view's centre).
    QPointF photoPointUnder(QPointF anchor) const;
    // `scale` with `photoPoint` under `anchor`, as far as the clamp allows;
    // at or below the fit tolerance, the fit.
    void zoomAbout(double scale, QPointF anchor, QPointF photoPoint);
    // Back to the fit; with `animated`, an ease-out of 0.2 s.
    void fit(bool animated = true);
    // Actual size with the photo point under `anchor` (from the view's
    // centre) in the middle of the view.
    void zoomToActualSize(QPointF anchor, bool animated = true);
    // Fitted: to actual size about `anchor`, or, without one, about the
    // subject (else the centre). Zoomed: back to the fit.
    void toggleActualSize(std::optional<QPointF> anchor);

Q_SIGNALS:
    void scaleChanged();
    void offsetChanged();
    // Hints sent just before the zoom changes: reset with an ease-out of
    // 0.2 s, zoom onto the subject with an ease-in-out of 0.25 s.
    void zoomResetAnimated();
    void zoomAnimated();

private:
    void apply(double scale, QSizeF offset);
    QSizeF clamped(QSizeF offset, double scale) const;
    // The focused photo's pixel size, or the shown picture's when the
    // record has none.
    QSizeF photoPixels() const;

    StackCompareModel& m_model;
    StackCompareChanges& m_changes;
    double m_scale = 1.0;
    QSizeF m_offset{0.0, 0.0};
    QSizeF m_viewSize;
    QSizeF m_pictureSize;
    double m_devicePixelRatio = 1.0;
};

} // namespace pq::ui::review
