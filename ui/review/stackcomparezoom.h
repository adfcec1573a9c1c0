// The zoom of a compare model's focused photo: the scale and the offset every
// pane bound to the model shares. Its changes go out with the rest of the
// model's (StackCompareChanges); the rail resets it whenever the focus moves
// on with an animation.
//
// The model sets values at once and sends zoomResetAnimated() or
// zoomAnimated() just before a change the view should animate.
//
// Threads: main thread only.
#pragma once

#include <QObject>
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

    StackCompareZoom(StackCompareModel& model, StackCompareChanges& changes, QObject* parent = nullptr);
    ~StackCompareZoom() override;

    double scale() const { return m_scale; }
    void setScale(double scale);
    QSizeF offset() const { return m_offset; }
    void setOffset(QSizeF offset);

    // With `animated`, zoomResetAnimated() goes first (an ease-out of 0.2 s).
    void resetZoom(bool animated = false);
    void setZoom(double scale, QSizeF offset);
    // Onto the focused photo's faces or subject; says so on the status line
    // when it has none yet.
    void zoomToSubject(QSizeF viewSize = QSizeF(defaultSubjectViewWidth, defaultSubjectViewHeight));

Q_SIGNALS:
    void scaleChanged();
    void offsetChanged();
    // Hints sent just before the zoom changes: reset with an ease-out of
    // 0.2 s, zoom onto the subject with an ease-in-out of 0.25 s.
    void zoomResetAnimated();
    void zoomAnimated();

private:
    void apply(double scale, QSizeF offset);

    StackCompareModel& m_model;
    StackCompareChanges& m_changes;
    double m_scale = 1.0;
    QSizeF m_offset{0.0, 0.0};
};

} // namespace pq::ui::review
