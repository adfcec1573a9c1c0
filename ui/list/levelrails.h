// The decision rails of one list level: a DecisionRailsController over the
// level's session whose scope follows the level's pool, and whose commit
// ends with the level's refresh (the scope's photos loaded again). The
// level's rails host (LevelRailsHost.qml) makes one per level view.
//
//     LevelRails { level: root.level; refresh: root.refresh }
//
// The destinations' defaults, the folder chooser and the statistics come
// from the review services the level was given (the application's), else
// the rails use the user's defaults, no chooser and no byte sentence.
//
// Threads: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "platform/core/latestwork.h"
#include "ui/list/browserlevelmodel.h"
#include "ui/list/levelrefresh.h"
#include "ui/rails/decisionrailscontroller.h"

namespace pq::ui::list {

class LevelRails : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // Set once; the controller is made for it (none without a session).
    Q_PROPERTY(pq::ui::list::BrowserLevelModel* level READ level WRITE setLevel NOTIFY levelChanged FINAL)
    // Run after a successful commit; none: nothing is reloaded.
    Q_PROPERTY(pq::ui::list::LevelRefresh* refresh READ refresh WRITE setRefresh NOTIFY refreshChanged FINAL)
    Q_PROPERTY(pq::ui::rails::DecisionRailsController* controller READ controller NOTIFY controllerChanged FINAL)

public:
    explicit LevelRails(QObject* parent = nullptr);
    ~LevelRails() override;

    BrowserLevelModel* level() const { return m_level; }
    void setLevel(BrowserLevelModel* level);
    LevelRefresh* refresh() const { return m_refresh; }
    void setRefresh(LevelRefresh* refresh);
    rails::DecisionRailsController* controller() const { return m_controller; }

    // The services a controller of `level` stands on.
    static rails::DecisionRailsServices servicesFor(const BrowserLevelModel& level);

    // A new pool of more photos than this is handed to the rails as a
    // scope whose set of uris is made on a worker.
    static constexpr std::size_t scopeInlineLimit = 2048;

Q_SIGNALS:
    void levelChanged();
    void refreshChanged();
    void controllerChanged();

private:
    static QCoro::Task<> refreshAfterCommit(QPointer<LevelRails> self);
    void makeController();
    // The level's pool, now, as the rails' scope: a large one once its set
    // is made off the main thread (the rails keep the scope they had until
    // then), unless a newer pool came meanwhile.
    void followPool();

    QPointer<BrowserLevelModel> m_level;
    QPointer<LevelRefresh> m_refresh;
    QPointer<rails::DecisionRailsController> m_controller;
    QMetaObject::Connection m_poolConnection;
    // The pool the rails' scope was last made from, and that scope.
    std::shared_ptr<const sources::DedupAssetList> m_scopedPool;
    // The scope of the latest pool taken, made on a worker; a newer pool or
    // controller drops it.
    platform::LatestWork m_scoping;
};

} // namespace pq::ui::list
