// A review for the Quick Tests: one stack of three made-up photos of the
// runner's (PqTest's, fresh ones for every rig) in a queue of its own,
// ratings written into a real review-decision store, in-memory defaults and
// a manual clock that the test moves. The review is made when the rig
// begins, before anything binds to it.
//
//     ReviewTestRig { id: rig }
//     StackReviewScreen { controller: rig.review }
//
// Threads: main thread.
#pragma once

#include <memory>

#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QSizeF>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "ui/review/stackreviewcontroller.h"

namespace pq::platform {
class DefaultsStore;
class ManualClock;
} // namespace pq::platform

namespace pq::decisions {
class ReviewDecisionPersistence;
class ReviewDecisionStore;
} // namespace pq::decisions

namespace pq::test {
class ScriptedSessionWorld;
}

namespace pq::ui::review::testing {

struct FakeCatalog;

class ReviewTestRig : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(pq::ui::review::StackReviewController* review READ review NOTIFY reviewChanged FINAL)
    // The stack's photos in capture order.
    Q_PROPERTY(QStringList photos READ photos NOTIFY reviewChanged FINAL)
    // The stack's photos are gone from the library data (the review looks
    // again when this changes).
    Q_PROPERTY(bool stackGone READ stackGone WRITE setStackGone NOTIFY stackGoneChanged FINAL)
    // Whether the folders' reject destination is chosen (true at first).
    Q_PROPERTY(bool foldersConfigured READ foldersConfigured WRITE setFoldersConfigured NOTIFY foldersConfiguredChanged FINAL)
    // Compare screens made from now on can show the setup sheet's content.
    Q_PROPERTY(bool sheetContentAvailable MEMBER m_sheetContentAvailable NOTIFY sheetContentAvailableChanged FINAL)
    // What the compare screen was handed of the photo drag.
    Q_PROPERTY(QSizeF lastDragChange READ lastDragChange NOTIFY dragChanged FINAL)
    Q_PROPERTY(QSizeF lastDragEnd READ lastDragEnd NOTIFY dragChanged FINAL)
    Q_PROPERTY(int dragChangeCount READ dragChangeCount NOTIFY dragChanged FINAL)
    Q_PROPERTY(int dragEndCount READ dragEndCount NOTIFY dragChanged FINAL)

public:
    explicit ReviewTestRig(QObject* parent = nullptr);
    ~ReviewTestRig() override;

    StackReviewController* review() const { return m_review.get(); }
    QStringList photos() const { return m_photos; }
    bool stackGone() const { return m_stackGone; }
    void setStackGone(bool gone);
    bool foldersConfigured() const;
    void setFoldersConfigured(bool configured);
    QSizeF lastDragChange() const { return m_lastDragChange; }
    QSizeF lastDragEnd() const { return m_lastDragEnd; }
    int dragChangeCount() const { return m_dragChangeCount; }
    int dragEndCount() const { return m_dragEndCount; }

    // The store's rejected and kept photos, newest first.
    Q_INVOKABLE QStringList rejected() const;
    Q_INVOKABLE QStringList kept() const;
    Q_INVOKABLE void advanceClock(int milliseconds);
    // The help's explainer was seen: the review's coach may show.
    Q_INVOKABLE void finishHelpExplainer();
    // A second review over one photo of its own (the rig keeps it).
    Q_INVOKABLE pq::ui::review::StackReviewController* singlePhotoReview();
    // A review of three photos of its own over a real session whose folders
    // commit to a scripted Trash: its compare screens have decision rails.
    Q_INVOKABLE pq::ui::review::StackReviewController* railsReview();
    // Whether that review's folders have a reject destination (true at first).
    Q_INVOKABLE void setRailsFoldersConfigured(bool configured);
    // That review's session holds decision-dependent actions, as after a
    // decisions file was set aside, until the user has seen it
    // (seeRailsDecisionProblems()).
    Q_INVOKABLE void holdRailsDecisions();
    Q_INVOKABLE void seeRailsDecisionProblems();
    // A precise-scroll event at the item's point, sent to its window as a
    // trackpad would: pixel deltas with a phase (Qt::ScrollPhase).
    Q_INVOKABLE void sendWheel(QQuickItem* item, qreal x, qreal y, qreal dx, qreal dy, int phase);
    // A native two-finger swipe at the item's point, its direction an angle
    // in degrees counterclockwise from the right.
    Q_INVOKABLE void sendSwipe(QQuickItem* item, qreal x, qreal y, qreal angle);

    void recordDrag(QSizeF translation, bool ended);

    void classBegin() override;
    void componentComplete() override {}

Q_SIGNALS:
    void reviewChanged();
    void stackGoneChanged();
    void foldersConfiguredChanged();
    void sheetContentAvailableChanged();
    void dragChanged();

private:
    std::unique_ptr<platform::ManualClock> m_clock;
    std::unique_ptr<platform::DefaultsStore> m_defaults;
    std::unique_ptr<decisions::ReviewDecisionStore> m_store;
    std::unique_ptr<FakeCatalog> m_sources;
    std::unique_ptr<StackReviewController> m_review;
    std::unique_ptr<StackReviewController> m_singleReview;
    std::unique_ptr<test::ScriptedSessionWorld> m_world;
    std::unique_ptr<StackReviewController> m_railsReview;
    // The rails review's session's (the world holds it).
    decisions::ReviewDecisionPersistence* m_railsPersistence = nullptr;
    ReviewServices m_services;
    QStringList m_photos;
    bool m_stackGone = false;
    bool m_sheetContentAvailable = true;
    QSizeF m_lastDragChange;
    QSizeF m_lastDragEnd;
    int m_dragChangeCount = 0;
    int m_dragEndCount = 0;
};

} // namespace pq::ui::review::testing
