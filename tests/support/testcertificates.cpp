/*
 * Runs the openssl command in a temporary folder to make a short-lived CA and a server certificate
 * signed by it, then loads the results into Qt's TLS types. The first call of shared() does the
 * whole work, and later calls get the same object. A step that fails ends the making and leaves
 * its reason in error, so callers look there before they use the certificates.
 */
#include "support/testcertificates.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

namespace pq::test {

namespace {

// Empty means success. A failure's text is never empty, since it starts with the command line even
// when openssl printed nothing; makeCertificates() tells the two apart by that.
QString runOpenssl(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("openssl %1: %2").arg(arguments.join(u' '), QString::fromLocal8Bit(process.readAllStandardError()));
    return {};
}

// A file that cannot be opened reads as empty, which gives a null certificate or key that the last
// check in makeCertificates() reports.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TestCertificates makeCertificates()
{
    TestCertificates made;
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
        made.error = QStringLiteral("the openssl command is not installed");
        return made;
    }
    static QTemporaryDir folder;
    const QString dir = folder.path();
    const QString ecKey = QStringLiteral("ec");
    const QStringList curve{QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1")};
    {
        QFile ext(dir + QStringLiteral("/server.ext"));
        ext.open(QIODevice::WriteOnly);
        ext.write("basicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature,keyEncipherment\n"
                  "extendedKeyUsage=serverAuth\n"
                  "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    }
    // The order matters: the last step signs server.csr with ca.pem and ca.key, which the first
    // two make. The bare file names resolve because runOpenssl() works in this folder, and -nodes
    // leaves the keys unencrypted, so they load without a passphrase.
    const QList<QStringList> steps{
        QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), ecKey} + curve
            + QStringList{QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                          QStringLiteral("-out"), QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                          QStringLiteral("-subj"), QStringLiteral("/CN=Pelloquintar Test CA"),
                          QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                          QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
        QStringList{QStringLiteral("req"), QStringLiteral("-newkey"), ecKey} + curve
            + QStringList{QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("server.key"),
                          QStringLiteral("-out"), QStringLiteral("server.csr"), QStringLiteral("-subj"),
                          QStringLiteral("/CN=localhost")},
        QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                    QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")},
    };
    for (const QStringList& step : steps) {
        made.error = runOpenssl(dir, step);
        if (!made.error.isEmpty())
            return made;
    }
    made.ca = QSslCertificate(readAll(dir + QStringLiteral("/ca.pem")), QSsl::Pem);
    made.server = QSslCertificate(readAll(dir + QStringLiteral("/server.pem")), QSsl::Pem);
    made.serverKey = QSslKey(readAll(dir + QStringLiteral("/server.key")), QSsl::Ec, QSsl::Pem);
    if (made.ca.isNull() || made.server.isNull() || made.serverKey.isNull())
        made.error = QStringLiteral("the made certificates do not load");
    return made;
}

} // namespace

const TestCertificates& TestCertificates::shared()
{
    // A failed making is kept too and not tried again in this process.
    static const TestCertificates certificates = makeCertificates();
    return certificates;
}

QSslConfiguration TestCertificates::clientConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({ca});
    return configuration;
}

} // namespace pq::test
