/*
 * Runs crash, hang, message and log reporting for the process, from start() to
 * detachFromApplication(). start() settles the options and context, opens the local log and the
 * outbox and installs the fatal handlers; attachToApplication() adds the hang watchdog and, if
 * there is an endpoint, the uploader. Messages and hangs are saved to the outbox and then passed
 * to deliver(), while log lines go to the local log and are uploaded from memory. Until an
 * uploader exists, deliver() keeps events in a bounded queue guarded by the same mutex as the
 * uploader pointer.
 */
#include "platform/crash/crashreporter.h"

#include <cstdio>
#include <utility>

#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include "platform/core/atomicfile.h"
#include "platform/crash/eventuploader.h"
#include "platform/crash/fatalhandlers.h"
#include "platform/crash/hangwatchdog.h"
#include "platform/crash/jsonlinelog.h"
#include "platform/crash/outbox.h"

namespace pq::crash {

namespace {

// Events waiting for the application object; more are dropped.
constexpr std::size_t kMaximumEventsBeforeAttach = 200;

// Before the application object exists the arguments come from /proc/self/cmdline, where each one
// ends in a NUL. Two arguments thus split into three entries, the last of them empty. If the file
// cannot be opened the list is empty.
QStringList processArguments()
{
    if (QCoreApplication::instance())
        return QCoreApplication::arguments();
    QStringList arguments;
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return arguments;
    const QByteArray all = cmdline.readAll();
    for (const QByteArray& argument : all.split('\0'))
        arguments.append(QString::fromLocal8Bit(argument));
    // The list ends in a NUL, which split() turns into one empty entry.
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments;
}

// A variable that is set but empty gives an empty string, not nullopt. An empty environment
// variable therefore replaces the default name in start() instead of falling back to it.
std::optional<QString> variable(const char* name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}

bool onThreadOf(const QObject* object)
{
    return QThread::currentThread() == object->thread();
}

} // namespace

CrashReporterInputs CrashReporterInputs::fromProcess(const BundleVersions& versions)
{
    CrashReporterInputs inputs;
    inputs.endpointVariable = variable(kEndpointVariable);
    inputs.environmentVariable = variable(kEnvironmentVariable);
    inputs.arguments = processArguments();
    inputs.versions = versions;
    return inputs;
}

QString crashReporterEnvironmentName()
{
    return QStringLiteral("production");
}

CrashReporter::CrashReporter(Settings settings)
    : m_settings(std::move(settings))
{
}

CrashReporter::~CrashReporter()
{
    detachFromApplication();
}

// Settings must carry a clock before start() or a capture is called; the assertion checks this in
// debug builds only.
platform::Clock& CrashReporter::clock() const
{
    Q_ASSERT(m_settings.clock);
    return *m_settings.clock;
}

// Returns false only when already started. A missing folder or a rejected endpoint does not fail
// the start: the matching member stays empty, and later code checks it before use.
bool CrashReporter::start(const CrashReporterInputs& inputs)
{
    if (isStarted())
        return false;

    // No built-in endpoint: without the variable nothing leaves the machine.
    const QString endpoint = inputs.endpointVariable.value_or(QString());
    const QString environment = inputs.environmentVariable.value_or(crashReporterEnvironmentName());
    m_options = crashReporterOptions(endpoint, environment, inputs.arguments);
    m_endpoint = uploadEndpoint(endpoint);
    if (!endpoint.isEmpty() && !m_endpoint)
        debugOutput(QStringLiteral("the endpoint is neither https nor http to 127.0.0.1; events stay local"));

    m_context.environment = environment;
    configureCrashReporterScope(m_context.scope, inputs.versions);

    if (!m_settings.directory.isEmpty() && QDir().mkpath(m_settings.directory)) {
        m_log = std::make_unique<JsonLineLog>(QDir(m_settings.directory).filePath(QStringLiteral("log.jsonl")),
                                              m_settings.logRotationBytes);
        m_outbox = std::make_unique<Outbox>(QDir(m_settings.directory).filePath(QStringLiteral("Reports")),
                                            m_settings.keptReports);
        m_outbox->trim();
    }
    if (m_settings.installProcessHandlers
        && (m_options.enableCrashHandler || m_options.enableUncaughtExceptionReporting)) {
        // Path and header are made now, because a signal handler is no place to build strings or
        // JSON. The start time goes into both the file name and the header.
        const platform::WallTime now = clock().wallNow();
        FatalHandlerSetup setup;
        if (m_outbox)
            setup.reportPath = m_outbox->pathFor(now, QString::number(::getpid()), QStringLiteral("crash"));
        setup.header = crashReportHeader(m_context, ::getpid(), now);
        setup.catchFatalSignals = m_options.enableCrashHandler;
        setup.catchUncaughtExceptions = m_options.enableUncaughtExceptionReporting;
        installFatalHandlers(setup);
    }

    // Set after the options, context, log and outbox are in place, since the release order
    // publishes them to a thread that reads the flag with acquire. It must also come before the
    // log() call below, which returns at once while the reporter is not started.
    m_started.store(true, std::memory_order_release);
    debugOutput(QStringLiteral("started; environment \"%1\"; %2")
                    .arg(environment, m_endpoint ? QStringLiteral("sending to ") + m_endpoint->host()
                                                 : QStringLiteral("local only")));
    log(LogLevel::info, QString::fromLatin1(kReporterName) + QStringLiteral(" started"),
        {{QStringLiteral("environment"), environment}, {QStringLiteral("project"), "pelloquintar"}});

    // On another thread, or before the application object exists, attaching is left to a later
    // call of attachToApplication(), and events wait in the queue until then.
    if (QCoreApplication* app = QCoreApplication::instance(); app && onThreadOf(app))
        attachToApplication();
    return true;
}

void CrashReporter::log(LogLevel level, const QString& message, LogAttributes attributes)
{
    if (!isStarted() || !m_options.enableLogs)
        return;
    LogLine line{level, message, std::move(attributes), clock().wallNow()};
    // The hook runs before both outputs, so a line it drops reaches neither the local log nor the
    // endpoint, and one it changes is changed in both.
    if (m_options.beforeSendLog) {
        std::optional<LogLine> kept = m_options.beforeSendLog(std::move(line));
        if (!kept)
            return;
        line = std::move(*kept);
    }
    if (m_log)
        m_log->append(line);
    debugOutput(QStringLiteral("log %1: %2").arg(QString::fromLatin1(logLevelName(line.level)), line.message));
    if (m_endpoint)
        deliver({encodeLogEvent(line, m_context, newEventId()), QString()});
}

void CrashReporter::captureMessage(const QString& message, LogLevel level)
{
    if (!isStarted())
        return;
    const platform::WallTime now = clock().wallNow();
    const QByteArray event = encodeMessageEvent(message, level, now, m_context, newEventId());
    // Saved before delivery, so the event does not depend on this process living long enough to
    // send it. With a file the queue carries just the path and the body is read when it is sent;
    // if saving failed, the body travels in memory instead.
    std::optional<QString> file = m_outbox ? m_outbox->add(now, event) : std::nullopt;
    debugOutput(QStringLiteral("message event: ") + message);
    if (m_endpoint)
        deliver({file ? QByteArray() : event, file.value_or(QString())});
}

// Called back by the watchdog with the time waited so far, which is cut to whole milliseconds.
// Saving to the outbox matters here, as the thread that hangs may be the one that uploads.
void CrashReporter::recordHang(platform::Duration waited)
{
    const platform::WallTime now = clock().wallNow();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(waited);
    const QByteArray event = encodeHangEvent(ms, now, m_context, newEventId());
    std::optional<QString> file = m_outbox ? m_outbox->add(now, event) : std::nullopt;
    debugOutput(QStringLiteral("the main thread has not answered for %1 ms").arg(qint64(ms.count())));
    if (m_endpoint)
        deliver({file ? QByteArray() : event, file.value_or(QString())});
}

void CrashReporter::deliver(PendingEvent item)
{
    std::lock_guard lock(m_deliveryMutex);
    if (!m_uploader) {
        // When the queue is full the new event is dropped and the earliest ones are kept.
        if (m_beforeAttach.size() < kMaximumEventsBeforeAttach)
            m_beforeAttach.push_back(std::move(item));
        return;
    }
    // The lock is held until the event is enqueued or posted, so detachFromApplication() cannot
    // take the uploader away in between. A posted call is bound to the uploader and is discarded
    // if that is destroyed first.
    EventUploader* const uploader = m_uploader.get();
    if (onThreadOf(uploader)) {
        uploader->enqueue(std::move(item));
    } else {
        QMetaObject::invokeMethod(
            uploader, [uploader, item = std::move(item)]() mutable { uploader->enqueue(std::move(item)); },
            Qt::QueuedConnection);
    }
}

// Returns true when nothing is left to send, also when there is no endpoint. Before attaching it
// does not wait and reports whether the queue is empty. Once attached it must run on the
// uploader's thread, which both sendPostedEvents() and the local event loop depend on.
bool CrashReporter::flush(std::chrono::milliseconds timeout)
{
    if (!isStarted() || !m_endpoint)
        return true;
    EventUploader* uploader = nullptr;
    {
        std::lock_guard lock(m_deliveryMutex);
        if (!m_uploader)
            return m_beforeAttach.empty();
        uploader = m_uploader.get();
    }
    // Events handed over from other threads first.
    QCoreApplication::sendPostedEvents(uploader, QEvent::MetaCall);
    if (uploader->isIdle())
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(uploader, &EventUploader::idle, &loop, &QEventLoop::quit);
    limit.start(timeout);
    loop.exec();
    // Either the time limit or the idle signal may have ended the loop, so the result is asked
    // from the uploader again.
    const bool done = uploader->isIdle();
    debugOutput(done ? QStringLiteral("flushed") : QStringLiteral("flush timed out"));
    return done;
}

// Does nothing without the smoke test argument, and starts the reporter itself if the caller has
// not. One marker text goes out as a log line and as a message, so both can be found by it, and
// flush() then waits for a limited time.
void CrashReporter::runSmokeTest(const CrashReporterInputs& inputs)
{
    if (!inputs.arguments.contains(QString::fromLatin1(kCrashReporterSmokeTestArgument)))
        return;
    if (!isStarted())
        start(inputs);
    if (!isStarted())
        return;
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock().wallNow().time_since_epoch()).count();
    const QString stamp = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate);
    const QString smoke = QStringLiteral("Pelloquintar ") + QString::fromLatin1(kReporterName)
        + QStringLiteral(" smoke ") + stamp;
    log(LogLevel::info, QStringLiteral("Smoke log ") + smoke,
        {{QStringLiteral("smoke"), true}, {QStringLiteral("marker"), smoke}});
    captureMessage(smoke);
    flush(m_settings.smokeFlushTimeout);
}

void CrashReporter::attachToApplication()
{
    if (!isStarted() || m_attached)
        return;
    // Set even without an endpoint, so a second call does not build another watchdog.
    m_attached = true;
    if (m_options.enableAppHangTracking) {
        // A threshold in the settings wins over the one from the options.
        const platform::Duration threshold = m_settings.hangThreshold.value_or(m_options.hangThreshold);
        m_watchdog = std::make_unique<HangWatchdog>(threshold, m_settings.hangCheckInterval, clock(),
                                                    [this](platform::Duration waited) { recordHang(waited); });
    }
    if (!m_endpoint)
        return;
    auto uploader = std::make_unique<EventUploader>(
        *m_endpoint, m_settings.uploadTimeout, [this](const QString& path) { return readOutboxFile(path); },
        [this](const QString& text) { debugOutput(text); });
    std::vector<PendingEvent> waiting;
    {
        // Pointer and queue change hands under one lock, so an event lands either in the waiting
        // list or with the uploader. Other threads' events now arrive through this thread's event
        // loop, and so after those enqueued below.
        std::lock_guard lock(m_deliveryMutex);
        m_uploader = std::move(uploader);
        waiting = std::exchange(m_beforeAttach, {});
    }
    // Reports of earlier runs first, then what this run queued so far.
    if (m_outbox) {
        for (const QString& path : m_outbox->pending())
            m_uploader->enqueue({QByteArray(), path});
    }
    for (PendingEvent& item : waiting)
        m_uploader->enqueue(std::move(item));
}

void CrashReporter::detachFromApplication()
{
    // The watchdog goes first, because its callback leads into deliver(). The uploader is moved
    // out under the lock but destroyed after it is released, so its destructor does not run with
    // the mutex held. Events that come later wait in the queue again, and attaching anew is
    // possible.
    m_watchdog.reset();
    std::unique_ptr<EventUploader> uploader;
    {
        std::lock_guard lock(m_deliveryMutex);
        uploader = std::move(m_uploader);
    }
    uploader.reset();
    m_attached = false;
}

std::optional<QByteArray> CrashReporter::readOutboxFile(const QString& path) const
{
    const platform::FileReadResult read = platform::readFile(path);
    if (!read.isOk())
        return std::nullopt;
    // Files other than crash reports already hold finished JSON. A crash report is plain text and
    // is encoded here, with this run's context and the file's modification time standing in for
    // what the report lacks. The result is empty if the file cannot be read or holds no crash.
    if (!path.endsWith(QLatin1String(".crash")))
        return read.data;
    const QDateTime modified = QFileInfo(path).lastModified();
    const platform::WallTime time{std::chrono::milliseconds(modified.toMSecsSinceEpoch())};
    return encodeCrashReport(read.data, m_context, time, newEventId());
}

QString CrashReporter::logFilePath() const
{
    return m_log ? m_log->path() : QString();
}

QString CrashReporter::reportsDirectory() const
{
    return m_outbox ? m_outbox->folder() : QString();
}

bool CrashReporter::isHangWatchdogArmed() const
{
    return m_watchdog && m_watchdog->isArmed();
}

void CrashReporter::debugOutput(const QString& text) const
{
    if (!m_options.debug)
        return;
    std::fprintf(stderr, "%s: %s\n", kReporterName, text.toLocal8Bit().constData());
}

} // namespace pq::crash
