// The review decision store announces its changes once per turn of the event
// loop (a call it queues to itself). deliverAnnouncements() delivers what it
// queued at once and nothing else the loop holds, so that a benchmark times
// the announcement and what answers it, alone.
//
// Threads: main thread.
#pragma once

#include <QCoreApplication>
#include <QEvent>

#include "decisions/reviewdecisionstore.h"

namespace pq::test {

inline void deliverAnnouncements(decisions::ReviewDecisionStore& store)
{
    QCoreApplication::sendPostedEvents(&store, QEvent::MetaCall);
}

} // namespace pq::test
