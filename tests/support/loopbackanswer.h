// What a loopback test server answers to one request.
#pragma once

#include <QByteArray>

namespace pq::test {

struct LoopbackAnswer {
    int status = 200;
    QByteArray body;
    // Never answer (for time-outs and flushes that give up).
    bool hang = false;
};

} // namespace pq::test
