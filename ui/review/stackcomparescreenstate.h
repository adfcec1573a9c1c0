// A compare screen's own state: the stack's title, when swipes and scrolls
// may step or rate, the rank coach and the help flags it shares with the
// rest of the window, the tokens the view's pictures and place names key
// on, and what happens when the screen comes and goes or something changes
// outside it.
//
// Threads: main thread only.
#pragma once

#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "ui/common/helpstate.h"

namespace pq::ui::review {

class StackCompareController;

class StackCompareScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A compare screen's state is made by its controller.")

    // The page header: the stack's kind, and its decision summary with the
    // continuation group's title.
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged FINAL)
    // Somewhere to go: another undecided photo, or a stack before or after.
    Q_PROPERTY(bool hasNavigationTargets READ hasNavigationTargets NOTIFY navigationChanged FINAL)
    // The arrows show (none during a slide): in the grid they need a stack
    // before or after, one photo at a time hasNavigationTargets.
    Q_PROPERTY(bool navigationArrowsShown READ navigationArrowsShown NOTIFY navigationChanged FINAL)
    // Swipes and trackpad scrolls step (photoNavEnabled) or rate
    // (rateSwipeEnabled); keys work whatever these say.
    Q_PROPERTY(bool photoNavEnabled READ photoNavEnabled NOTIFY inputSwitchesChanged FINAL)
    Q_PROPERTY(bool rateSwipeEnabled READ rateSwipeEnabled NOTIFY inputSwitchesChanged FINAL)
    // The help: the rank coach, the screen's copy of the What's-This mode,
    // and whether the rails keep their commit coach hidden.
    Q_PROPERTY(pq::ui::HelpState* helpState READ helpState WRITE setHelpState NOTIFY helpChanged FINAL)
    Q_PROPERTY(bool showRankCoach READ showRankCoach NOTIFY helpChanged FINAL)
    Q_PROPERTY(bool whatsThisActive READ whatsThisActive NOTIFY helpChanged FINAL)
    Q_PROPERTY(bool suppressCommitCoach READ suppressCommitCoach NOTIFY helpChanged FINAL)
    // Bumped when a photo of the stack was edited elsewhere (its pictures
    // load again) and when place names arrived.
    Q_PROPERTY(int editedContentToken READ editedContentToken NOTIFY editedContentTokenChanged FINAL)
    Q_PROPERTY(int placeNamesToken READ placeNamesToken NOTIFY placeNamesTokenChanged FINAL)
    // "library", "folder", or empty when no photo is focused.
    Q_PROPERTY(QString focusedPhotoSource READ focusedPhotoSource NOTIFY focusedPhotoSourceChanged FINAL)

public:
    // Above this zoom swipes and trackpad scrolls leave the photo alone.
    static constexpr double swipeMaxScale = 1.05;

    // `controller` owns the state; its model, queue, presentation and
    // prompt are made before it.
    explicit StackCompareScreenState(StackCompareController& controller);

    // ---- The screen coming and going, help, outside changes.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    bool appeared() const { return m_appeared; }
    Q_INVOKABLE void refreshHelpState();
    Q_INVOKABLE void dismissRankCoach();
    // Copies cached place names onto the photos.
    Q_INVOKABLE void applyPlaceNames();
    // "Pelloquintar.AssetContentDidChange": a photo was edited elsewhere.
    void assetContentChanged(const QVariantMap& payload);

    QString title() const;
    QString subtitle() const;
    bool hasNavigationTargets() const;
    bool queueHasNeighbours() const;
    bool navigationArrowsShown() const;
    bool photoNavEnabled() const;
    bool rateSwipeEnabled() const;
    ui::HelpState* helpState() const;
    void setHelpState(ui::HelpState* state);
    bool showRankCoach() const { return m_showRankCoach; }
    bool whatsThisActive() const { return m_whatsThisActive; }
    bool suppressCommitCoach() const;
    int editedContentToken() const { return m_editedContentToken; }
    int placeNamesToken() const { return m_placeNamesToken; }
    QString focusedPhotoSource() const;

Q_SIGNALS:
    void subtitleChanged();
    void navigationChanged();
    void inputSwitchesChanged();
    void helpChanged();
    void editedContentTokenChanged();
    void placeNamesTokenChanged();
    void focusedPhotoSourceChanged();

private:
    void focusedPhotoChanged();
    void setHelpFlags(bool showRankCoach, bool whatsThisActive);
    void observeHelp();

    StackCompareController& m_controller;
    QPointer<ui::HelpState> m_help;
    bool m_appeared = false;
    bool m_showRankCoach = false;
    bool m_whatsThisActive = false;
    int m_editedContentToken = 0;
    int m_placeNamesToken = 0;
    // What the screen observes while it is shown.
    std::vector<QMetaObject::Connection> m_shownObservers;
};

} // namespace pq::ui::review
