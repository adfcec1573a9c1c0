// One request a loopback test server read, as the test checks it.
#pragma once

#include <map>

#include <QByteArray>

namespace pq::test {

struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    std::map<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

} // namespace pq::test
