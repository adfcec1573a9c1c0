// A session for the host's screens: the made-up folder photos of the shot
// tool behind a folder source whose destination is the real folder
// destination for every word it says, but whose commit only reports the
// photos as moved to the Trash (the photos have no files).
//
// Threads: main thread.
#pragma once

#include <memory>

#include <QObject>

#include "ui/rails/decisionrailscontroller.h"

namespace pq::ui {
struct ShotContext;
}

namespace pq::session {
class PelloquintSession;
}

namespace pq::stats {
class CleanupStatsStore;
}

namespace pq::ui::rails::shots {

// The session of one picture, over that folder source with its destination
// set to the Trash. Whatever holds the session is made a child of `owner`:
// it goes before the session's parts do.
struct ShotSession {
    QObject* owner = nullptr;
    std::shared_ptr<session::PelloquintSession> session;
    pq::stats::CleanupStatsStore* statistics = nullptr;
};

// Owned by the context.
ShotSession makeShotSession(ui::ShotContext& context);

// The controller of a host over a scope of `keptCount` kept photos (every
// other one a favourite) and `rejectedCount` rejected ones, with the
// folders' destination set to the Trash; owned by the context.
DecisionRailsController* makeShotController(ui::ShotContext& context, int keptCount, int rejectedCount);

// Runs the controller's commit to its end (the summary).
void commitForShot(DecisionRailsController& controller);

} // namespace pq::ui::rails::shots
