// A compare screen's command dispatcher: every key, swipe and trackpad
// command ends here, and so do the screen's buttons and menu items that
// switch between the grid and one photo, zoom, clear a rating, go back or
// take a photo off a decision rail. The steps, the ratings and the moves
// between stacks are the controller's; the dispatcher calls them.
//
// Threads: main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "decisions/rating.h"
#include "ui/review/comparekeycommand.h"

namespace pq::ui::review {

class StackCompareController;

class StackCompareCommands : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A compare screen's commands are made by its controller.")

public:
    // `controller` owns the dispatcher.
    explicit StackCompareCommands(StackCompareController& controller);

    // QML may pass any number; one that names no command does nothing.
    Q_INVOKABLE void performCommand(pq::ui::review::KeyCommands::StackCompareKeyCommand command);
    // A rating key: rates the photo on screen. While a rated photo still
    // slides away, that is the next photo showing behind it (the slide
    // ends at once); while the finished stack waits to move on, there is
    // none: the next stack opens at once and says the key only moved on.
    void rateKey(decisions::Rating rating);
    // Takes the focused photo's rating back (no undo entry) and saves.
    Q_INVOKABLE void clearRating();
    // Escape: ends the What's-This mode, else dismisses the rank coach, else
    // back to the grid, else away.
    Q_INVOKABLE void goBack();
    // The Back button: away from the review, whatever the mode.
    Q_INVOKABLE void leave();
    // Zoom back to fit, then the grid; nothing for a one-photo stack.
    Q_INVOKABLE void showGrid();
    Q_INVOKABLE void toggleCenterMode();
    Q_INVOKABLE void zoomToSubject();
    Q_INVOKABLE void resetZoom();
    // The zoom keys: in and out about the middle of the view, back to the
    // fit, actual size and back. In the grid, zooming in opens the focused
    // photo first, as a pinch does; nothing while a rated photo slides away.
    void performZoomCommand(CompareZoomCommand command);
    // "grid" or "flip".
    Q_INVOKABLE void setCenterMode(const QString& mode);
    // A pinch began on the photo area: the grid gives way to the photo.
    Q_INVOKABLE void handlePinchStarted();
    // The user took a photo back off the Rejected or the Kept rail: its
    // undo entries go, it is undecided again and focused.
    Q_INVOKABLE void restoreRejectedFromRail(const QString& uri);
    Q_INVOKABLE void restoreKeptFromRail(const QString& uri);

private:
    void restoreFromRail(const QString& uri, bool rejected);

    StackCompareController& m_controller;
};

} // namespace pq::ui::review
