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

inline LoopbackAnswer answerStatus(int status)
{
    LoopbackAnswer answer;
    answer.status = status;
    return answer;
}

inline LoopbackAnswer neverAnswer()
{
    LoopbackAnswer answer;
    answer.hang = true;
    return answer;
}

} // namespace pq::test
