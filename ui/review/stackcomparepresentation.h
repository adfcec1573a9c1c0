// What a compare screen shows beyond its model: the decision slide of a
// rated photo, the photo's offset under a drag, the picture the focused
// photo's pane loaded, whether motion is reduced, and the cues the view
// animates on. The controller decides when these change; this only holds
// them for the view.
//
// Threads: main thread only.
#pragma once

#include <optional>
#include <string>

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ui/review/decisionslide.h"

namespace pq::ui::review {

class StackComparePresentation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A compare screen's presentation is made by its controller.")

    // Ratings change the picture at once instead of sliding and animating.
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged FINAL)

    // The decision slide; the other slide properties mean nothing while
    // decisionSlideActive is false.
    Q_PROPERTY(bool decisionSlideActive READ decisionSlideActive NOTIFY decisionSlideChanged FINAL)
    Q_PROPERTY(QString decisionSlideURI READ decisionSlideURI NOTIFY decisionSlideChanged FINAL)
    Q_PROPERTY(bool decisionSlideDown READ decisionSlideDown NOTIFY decisionSlideChanged FINAL)
    Q_PROPERTY(QSizeF decisionSlideStartOffset READ decisionSlideStartOffset NOTIFY decisionSlideChanged FINAL)
    // The photo shown behind the sliding one (the one focused when the slide
    // ends); empty when none is left.
    Q_PROPERTY(QString decisionSlideUpcomingURI READ decisionSlideUpcomingURI NOTIFY decisionSlideChanged FINAL)
    // The pane's picture when it had loaded the photo, else its thumbnail.
    Q_PROPERTY(QString decisionSlideImageSource READ decisionSlideImageSource NOTIFY decisionSlideChanged FINAL)
    // 0 when a slide starts, 1 right after: the view animates towards it
    // with an ease-in of slideAnimationMs.
    Q_PROPERTY(double decisionSlideProgress READ decisionSlideProgress WRITE setDecisionSlideProgress NOTIFY
                   decisionSlideProgressChanged FINAL)
    Q_PROPERTY(int slideAnimationMs READ slideAnimationMs CONSTANT FINAL)

    // The photo's offset under a vertical drag.
    Q_PROPERTY(QSizeF navDrag READ navDrag WRITE setNavDrag NOTIFY navDragChanged FINAL)
    // The picture the focused photo's pane last loaded, and that photo's
    // uri (setFocusImage); empty when none.
    Q_PROPERTY(QString focusImageURI READ focusImageURI NOTIFY focusImageChanged FINAL)
    Q_PROPERTY(QString focusImageSource READ focusImageSource NOTIFY focusImageChanged FINAL)

public:
    static constexpr int slideAnimationDurationMs = 175;

    explicit StackComparePresentation(QObject* parent = nullptr);

    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);

    // ---- The decision slide.
    const std::optional<DecisionSlide>& decisionSlide() const { return m_decisionSlide; }
    // Starts a slide at progress 0; the drag goes back to rest.
    void startDecisionSlide(DecisionSlide slide);
    void clearDecisionSlide();
    bool decisionSlideActive() const { return m_decisionSlide.has_value(); }
    QString decisionSlideURI() const;
    QString decisionSlideUpcomingURI() const;
    bool decisionSlideDown() const;
    QSizeF decisionSlideStartOffset() const;
    QString decisionSlideImageSource() const;
    double decisionSlideProgress() const { return m_decisionSlideProgress; }
    void setDecisionSlideProgress(double progress);
    int slideAnimationMs() const { return slideAnimationDurationMs; }
    // Where the sliding photo stands and how opaque it is, in an area of
    // that height.
    Q_INVOKABLE double slideOffsetY(double progress, double areaHeight) const;
    Q_INVOKABLE double slideOpacity(double progress) const { return DecisionSlide::opacity(progress); }

    QSizeF navDrag() const { return m_navDrag; }
    void setNavDrag(QSizeF drag);
    // The drag was let go: the photo springs back to rest.
    void springBackNavDrag();
    // The pane's picture of the focused photo, once loaded; empty clears it.
    Q_INVOKABLE void setFocusImage(const QString& uri, const QString& source);
    QString focusImageURI() const { return m_focusImageURI; }
    QString focusImageSource() const { return m_focusImageSource; }
    // The pane's picture of that photo, or none.
    std::optional<QString> focusImage(const std::string& uri) const;

Q_SIGNALS:
    void reduceMotionChanged();
    void decisionSlideChanged();
    void decisionSlideProgressChanged();
    void navDragChanged();
    // The drag was let go: the view springs the photo back (response 0.28 s,
    // damping 0.86) as navDrag returns to zero.
    void navDragReleased();
    void focusImageChanged();
    // Sent just before the centre mode changes when the view should animate
    // the switch (ease-in-out, 0.15 s); a pinch switches at once.
    void centerModeAnimated();
    // A grid rating is about to change the grid: the view animates the
    // change with an ease-in-out of the controller's gridRatingAnimationMs.
    void gridRatingAnimated();

private:
    bool m_reduceMotion = false;
    std::optional<DecisionSlide> m_decisionSlide;
    double m_decisionSlideProgress = 0.0;
    QSizeF m_navDrag{0, 0};
    QString m_focusImageURI;
    QString m_focusImageSource;
};

} // namespace pq::ui::review
