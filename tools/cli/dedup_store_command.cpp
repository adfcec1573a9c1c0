// `dedup save FIXTURE [--flush]` and `dedup watch ...`: the dual dedup
// store and the cloud container monitor from a shell. Two "machines" are two
// XDG_DATA_HOME folders sharing one synced folder: `save` on one
// writes its local file at once and the cloud file after the store's delay
// (at once with --flush); `watch` on the other reports each change another
// machine made, reloads the cache as the session would, and never reports
// its own writes.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include "platform/core/clock.h"
#include "platform/core/mainthread.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "storage/cloud/ubiquitouscontainer.h"
#include "storage/dedup/dedupcacheenvelope.h"
#include "storage/dedupstore/dualdedupresultstore.h"
#include "tools/cli/dedup_command.h"
#include "tools/cli/envelopefile.h"
#include "tools/cli/sessionrun.h"

namespace pq::cli {

namespace dedupstorecommand {

using namespace std::chrono_literals;

const QString kDefaultSource = QStringLiteral("apple.photos");

// The stores and the monitor need an event loop.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "pelloquintar-cli";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Runs the task on the event loop to its end and rethrows its error.
void runToEnd(const std::function<QCoro::Task<>()>& body)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            auto task = body();
            co_await task;
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = wrapper();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

std::string local8(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

bool parseSeconds(const std::string& text, double& seconds)
{
    char* end = nullptr;
    seconds = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && !text.empty() && seconds >= 0 && seconds < 1e6;
}

int save(const Arguments& arguments)
{
    std::string fixture;
    bool flush = false;
    for (const auto& a : arguments) {
        if (a == "--flush") {
            flush = true;
        } else if (fixture.empty() && !a.starts_with("--")) {
            fixture = a;
        } else {
            fixture.clear();
            break;
        }
    }
    if (fixture.empty()) {
        std::fprintf(stderr, "usage: pelloquintar-cli dedup save FIXTURE.json [--flush]\n");
        return kBadInput;
    }
    storage::DedupCacheEnvelope envelope;
    try {
        envelope = readStoreEnvelope<storage::DedupCacheEnvelope>(fixture);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "pelloquintar-cli dedup save: %s\n", error.what());
        return kBadInput;
    }
    const QString source = envelope.sourceId.empty() ? kDefaultSource : QString::fromStdString(envelope.sourceId);
    ensureApplication();
    try {
        storage::StoreEnvironment environment(platform::Clock::system());
        environment.syncedFolder = commandSyncedFolder();
        const auto store = storage::DualDedupResultStore::make(source, environment);
        runToEnd([&]() -> QCoro::Task<> {
            co_await store->save(envelope);
            std::printf("local: %s\n", local8(store->local()->fileURL()).c_str());
            std::fflush(stdout);
            if (!store->cloud()) {
                std::printf("cloud: none (no container)\n");
                co_return;
            }
            // Without --flush the delayed write runs as in the application;
            // the flush after it only waits for that write to end.
            if (!flush)
                co_await platform::Clock::system().sleep(store->cloudWriteCoalesce);
            co_await store->flushPendingCloudWrite();
            const QString cloudFile = store->cloud()->fileURL();
            if (QFileInfo::exists(cloudFile))
                std::printf("cloud: %s\n", local8(cloudFile).c_str());
            else
                std::printf("cloud: not written\n");
        });
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pelloquintar-cli dedup save: %s\n", error.what());
        return 1;
    }
    return 0;
}

struct WatchOptions {
    QString source = kDefaultSource;
    // Exit after this many reports (0: never).
    int count = 0;
    // How long to stay after the last counted report.
    double linger = 0;
    // Exit after this long in any case (0: never).
    double timeout = 0;
};

bool parseWatch(const Arguments& arguments, WatchOptions& options)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (i + 1 >= arguments.size())
            return false;
        const std::string& value = arguments[++i];
        if (a == "--source") {
            options.source = QString::fromStdString(value);
        } else if (a == "--count") {
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            if (!end || *end || n < 0 || n > 1000000)
                return false;
            options.count = static_cast<int>(n);
        } else if (a == "--linger") {
            if (!parseSeconds(value, options.linger))
                return false;
        } else if (a == "--timeout") {
            if (!parseSeconds(value, options.timeout))
                return false;
        } else {
            return false;
        }
    }
    return !options.source.isEmpty();
}

QCoro::Task<> reload(std::shared_ptr<storage::DualDedupResultStore> store)
{
    try {
        const std::optional<storage::DedupCacheEnvelope> envelope = co_await store->load();
        if (envelope)
            std::printf("reloaded: %zu groups\n", envelope->groups.size());
        else
            std::printf("reloaded: no cache\n");
    } catch (const std::exception& error) {
        std::printf("reloaded: failed: %s\n", error.what());
    }
    std::fflush(stdout);
}

int watch(const Arguments& arguments)
{
    WatchOptions options;
    if (!parseWatch(arguments, options)) {
        std::fprintf(stderr, "usage: pelloquintar-cli dedup watch [--source ID] [--count N] [--linger SECONDS] "
                             "[--timeout SECONDS]\n");
        return kBadInput;
    }
    ensureApplication();
    // The command's own monitor of the container; the store notes its own
    // writes there, so the watch never reports them.
    storage::UbiquitousCacheMonitor monitor(platform::Clock::system(), commandSyncedFolder());
    std::shared_ptr<storage::DualDedupResultStore> store;
    try {
        storage::StoreEnvironment environment(platform::Clock::system());
        environment.syncedFolder = monitor.syncedFolder();
        environment.monitor = &monitor;
        store = storage::DualDedupResultStore::make(options.source, environment);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pelloquintar-cli dedup watch: %s\n", error.what());
        return 1;
    }
    QEventLoop loop;
    bool ready = false;
    int reports = 0;
    monitor.onRemoteChange = [&] {
        // What the first gathering finds was there before the watch.
        if (!ready) {
            std::printf("present at start\n");
        } else {
            ++reports;
            std::printf("remote change %d\n", reports);
            if (options.count > 0 && reports == options.count)
                QTimer::singleShot(static_cast<int>(options.linger * 1000), &loop, &QEventLoop::quit);
        }
        std::fflush(stdout);
        store->attachCloudIfAvailable();
        platform::spawn(reload(store), "dedup reload");
    };
    if (options.timeout > 0) {
        QTimer::singleShot(static_cast<int>(options.timeout * 1000), &loop, [&] {
            std::printf("timeout\n");
            loop.quit();
        });
    }
    auto starting = [&]() -> QCoro::Task<> {
        co_await monitor.waitForInitialGather(12s);
        ready = true;
        const std::optional<QString> folder = monitor.syncedFolder().applicationFolder();
        std::printf("watching: %s\n", folder ? local8(*folder).c_str() : "no container");
        std::fflush(stdout);
    };
    auto started = starting();
    loop.exec();
    monitor.onRemoteChange = nullptr;
    return 0;
}

const DedupSubcommandRegistration saveRegistration{
    {"save", "FIXTURE.json [--flush]   saves the cache as the application does: local file at once, cloud copy after "
             "the delay (at once with --flush)",
     save}};

const DedupSubcommandRegistration watchRegistration{
    {"watch", "[--source ID] [--count N] [--linger SECONDS] [--timeout SECONDS]   reports changes other machines make "
              "to the mirrored files",
     watch}};

} // namespace dedupstorecommand

} // namespace pq::cli
