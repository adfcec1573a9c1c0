// A test CA and a server certificate for 127.0.0.1 signed by it, made at
// test time by the openssl command; the client under test is given the CA.
#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

namespace pq::test {

struct TestCertificates {
    QSslCertificate ca;
    QSslCertificate server;
    QSslKey serverKey;
    // Why they could not be made; empty when they were.
    QString error;

    // Made once per test binary; every server uses the same ones.
    static const TestCertificates& shared();
    // TLS settings that trust only the test CA.
    QSslConfiguration clientConfiguration() const;
};

} // namespace pq::test
