// The crash and error reporter: started once with the endpoint, environment
// name, launch arguments and versions, it keeps the structured log and the
// crash reports in its folder of the application-support folder and, when an
// endpoint is set, sends log lines, events and the reports left by earlier
// runs there. Without an endpoint it only keeps things locally.
//
// The process has one (crashreporting.h); tests make their own, without the
// process-wide handlers.
//
// Threads: start(), flush(), runSmokeTest() and the application hooks run on
// the main thread; log() and captureMessage() may be called from any thread
// (events reach the network from the main thread's event loop).
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/core/clock.h"
#include "platform/crash/crashevent.h"
#include "platform/crash/crashreporteroptions.h"
#include "platform/crash/crashscope.h"
#include "platform/crash/logline.h"

namespace pq::crash {

class EventUploader;
class HangWatchdog;
class JsonLineLog;
class Outbox;

// The environment variable that names the endpoint; unset or empty: none.
inline constexpr const char* kEndpointVariable = "PELLOQUINTAR_CRASH_ENDPOINT";
// The environment variable that overrides the environment name, even empty.
inline constexpr const char* kEnvironmentVariable = "PELLOQUINTAR_CRASH_ENVIRONMENT";
// The reporter's name, in its start line and smoke message.
inline constexpr const char* kReporterName = "CrashReporter";

// What a start reads from the process.
struct CrashReporterInputs {
    // None when the variable is not set.
    std::optional<QString> endpointVariable;
    std::optional<QString> environmentVariable;
    QStringList arguments;
    BundleVersions versions;

    // The process's variables and launch arguments (readable before the
    // application object exists).
    static CrashReporterInputs fromProcess(const BundleVersions& versions);
};

// "production": no build of this application is a pre-release channel.
QString crashReporterEnvironmentName();

class CrashReporter {
public:
    struct Settings {
        // The reporter's folder: "log.jsonl" and "Reports/". Empty: nothing
        // is kept on disk.
        QString directory;
        // Required; must outlive the reporter.
        platform::Clock* clock = nullptr;
        // The fatal-signal and terminate handlers are process-wide: only the
        // process's own reporter (and a death test's child) installs them.
        bool installProcessHandlers = false;
        // The options' 4 s when none.
        std::optional<platform::Duration> hangThreshold;
        platform::Duration hangCheckInterval = std::chrono::milliseconds(500);
        std::chrono::milliseconds uploadTimeout{15000};
        std::chrono::milliseconds smokeFlushTimeout{5000};
        qint64 logRotationBytes = 1024 * 1024;
        int keptReports = 20;
    };

    explicit CrashReporter(Settings settings);
    ~CrashReporter();
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    // Starts once and writes the start line; false, doing nothing, when
    // already started. Attaches to the application when one exists.
    bool start(const CrashReporterInputs& inputs);
    bool isStarted() const { return m_started.load(std::memory_order_acquire); }

    // Valid once started.
    const CrashReporterOptions& options() const { return m_options; }
    const CrashScope& scope() const { return m_context.scope; }
    const QString& environment() const { return m_context.environment; }
    // Whether an endpoint is set and usable.
    bool uploadsEnabled() const { return m_endpoint.has_value(); }

    // Nothing happens before the start, nor for a line the options' filter
    // drops. The message is a fixed text of the program (see logline.h).
    void log(LogLevel level, const QString& message, LogAttributes attributes = {});
    void captureMessage(const QString& message, LogLevel level = LogLevel::info);

    // Waits on the calling (main) thread until every queued event has been
    // answered or has failed, for at most `timeout`. True when nothing is
    // left to send.
    bool flush(std::chrono::milliseconds timeout);

    // With kCrashReporterSmokeTestArgument in the arguments: starts when not
    // started, writes one "Smoke log …" line and one message event, then
    // flushes for the smoke flush time-out.
    void runSmokeTest(const CrashReporterInputs& inputs);

    // Once the application object exists, on the main thread: starts the
    // hang watchdog and the uploads (the reports of earlier runs first).
    void attachToApplication();
    // Before the application object goes: stops both.
    void detachFromApplication();

    QString logFilePath() const;
    QString reportsDirectory() const;
    bool isHangWatchdogArmed() const;

private:
    platform::Clock& clock() const;
    void deliver(PendingEvent item);
    void recordHang(platform::Duration waited);
    std::optional<QByteArray> readOutboxFile(const QString& path) const;
    void debugOutput(const QString& text) const;

    Settings m_settings;
    std::atomic<bool> m_started{false};
    CrashReporterOptions m_options;
    EventContext m_context;
    std::optional<QUrl> m_endpoint;
    std::unique_ptr<JsonLineLog> m_log;
    std::unique_ptr<Outbox> m_outbox;

    // Guards the hand-over of events to the uploader.
    std::mutex m_deliveryMutex;
    std::vector<PendingEvent> m_beforeAttach;
    std::unique_ptr<EventUploader> m_uploader;
    bool m_attached = false;
    std::unique_ptr<HangWatchdog> m_watchdog;
};

} // namespace pq::crash
