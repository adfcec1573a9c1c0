// What a compare screen's centre area and its Previous and Next buttons draw
// from: which layers show over the grid, the recommended photo, the caption
// of a finished stack, where the buttons lead, and the caret they flash when
// a key steps between photos.
//
// Threads: main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "platform/core/clock.h"
#include "ui/common/delayedaction.h"

namespace pq::ui::review {

class StackCompareController;

class StackCompareCenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A compare screen's centre state is made by its controller.")

    Q_PROPERTY(int caretFlashDelta READ caretFlashDelta NOTIFY caretFlashDeltaChanged FINAL)
    Q_PROPERTY(int caretFlashInMs READ caretFlashInMs CONSTANT FINAL)
    Q_PROPERTY(int caretFlashOutMs READ caretFlashOutMs CONSTANT FINAL)
    // The Previous and Next buttons step between stacks, not photos.
    Q_PROPERTY(bool navigatesByStack READ navigatesByStack NOTIFY navigationChanged FINAL)
    // canNavigate(-1) and canNavigate(1).
    Q_PROPERTY(bool canNavigatePrevious READ canNavigatePrevious NOTIFY navigationChanged FINAL)
    Q_PROPERTY(bool canNavigateNext READ canNavigateNext NOTIFY navigationChanged FINAL)
    // The caption of the panel shown while a finished stack waits.
    Q_PROPERTY(QString decisionStatusCaption READ decisionStatusCaption NOTIFY decisionStatusChanged FINAL)
    // What the centre area shows over its grid layer: "pane" (the focused
    // photo), "statusPanel", "none" or "canvas" (a plain fill).
    Q_PROPERTY(QString centerPhotoLayer READ centerPhotoLayerName NOTIFY centerLayersChanged FINAL)
    Q_PROPERTY(bool gridLayerShown READ gridLayerShown NOTIFY centerLayersChanged FINAL)
    // The photo the pane shows: the focused one, or during a slide the one
    // coming next; empty when none.
    Q_PROPERTY(QString shownPhotoURI READ shownPhotoURI NOTIFY centerLayersChanged FINAL)
    Q_PROPERTY(bool singlePhotoPlateShown READ singlePhotoPlateShown NOTIFY centerLayersChanged FINAL)
    // The recommended photo's uri; empty when none.
    Q_PROPERTY(QString bestPickURI READ bestPickURI NOTIFY bestPickChanged FINAL)

public:
    static constexpr platform::Duration caretFlashDuration = std::chrono::milliseconds(300);
    static constexpr int caretFlashInDurationMs = 80;
    static constexpr int caretFlashOutDurationMs = 250;

    // `controller` owns the centre state; its model, queue, presentation
    // and prompt are made before it.
    explicit StackCompareCenter(StackCompareController& controller);

    Q_INVOKABLE void flashCaret(int step);
    int caretFlashDelta() const { return m_caretFlashDelta; }
    int caretFlashInMs() const { return caretFlashInDurationMs; }
    int caretFlashOutMs() const { return caretFlashOutDurationMs; }

    bool navigatesByStack() const;
    Q_INVOKABLE bool canNavigate(int step) const;
    bool canNavigatePrevious() const { return canNavigate(-1); }
    bool canNavigateNext() const { return canNavigate(1); }
    QString decisionStatusCaption() const;
    QString centerPhotoLayerName() const;
    bool gridLayerShown() const;
    QString shownPhotoURI() const;
    bool singlePhotoPlateShown() const;
    QString bestPickURI() const;

Q_SIGNALS:
    void caretFlashDeltaChanged();
    void navigationChanged();
    void decisionStatusChanged();
    void centerLayersChanged();
    void bestPickChanged();

private:
    void setCaretFlashDelta(int delta);

    StackCompareController& m_controller;
    ui::DelayedAction m_caretFlashEnd;
    int m_caretFlashDelta = 0;
};

} // namespace pq::ui::review
