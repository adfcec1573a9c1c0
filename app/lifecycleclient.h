// What the lifecycle forwarder (lifecycleforwarder.h) acts on: the window's
// content, which becomes active again and names the steps of a flush.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace pq::app {

// One awaited step of a flush; `name` is for the log.
struct FlushStep {
    const char* name = "";
    std::function<QCoro::Task<>()> run;
};

// What the forwarder acts on: the window's content.
class LifecycleClient {
public:
    virtual ~LifecycleClient() = default;
    virtual void handleAppBecameActive() = 0;
    // The steps of one flush, in order; none when there is nothing to save.
    virtual std::vector<FlushStep> flushSteps() = 0;
};

} // namespace pq::app
