#include "tools/cli/storewait.h"

#include <cstdio>

#include <QByteArray>

namespace pq::cli {

std::chrono::milliseconds storeWaitLimit()
{
    constexpr std::chrono::milliseconds standard{10 * 60 * 1000};
    bool ok = false;
    const qint64 seconds = qEnvironmentVariable("PELLOQUINTAR_STORE_WAIT_SECONDS").trimmed().toLongLong(&ok);
    // A day at most: beyond that nobody waits for a command line.
    if (!ok || seconds < 0 || seconds > 24 * 60 * 60)
        return standard;
    return std::chrono::seconds(seconds);
}

storage::StoreFolderLock::Holder holdStore(const QString& root, const char* command)
{
    const std::chrono::milliseconds limit = storeWaitLimit();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    const QLatin1String plural(seconds == 1 || seconds == 60 ? "" : "s");
    const QString bound = seconds % 60 == 0 && seconds > 0 ? QStringLiteral("%1 minute%2").arg(seconds / 60).arg(plural)
                                                           : QStringLiteral("%1 second%2").arg(seconds).arg(plural);
    // The lock file's holder is read without blocking, and a lock file that
    // is not a regular file is refused before any wait: the bound holds.
    storage::StoreFolderLock::Holder hold = storage::StoreFolderLock::acquire(
        root,
        [root, command, bound] {
            std::fprintf(stderr, "pelloquintar-cli %s: waiting for %s to finish with its review decisions (at most %s)\n",
                         command, qPrintable(storage::StoreFolderLock::holderText(root)), qPrintable(bound));
            std::fflush(stderr);
        },
        {limit, nullptr});
    if (!hold.isHeld() && hold.failure()) {
        std::fprintf(stderr, "pelloquintar-cli %s: gave up waiting after %s (PELLOQUINTAR_STORE_WAIT_SECONDS sets how "
                             "long)\n",
                     command, qPrintable(bound));
        std::fflush(stderr);
    }
    return hold;
}

} // namespace pq::cli
