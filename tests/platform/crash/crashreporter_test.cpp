/*
 * Runs a crash reporter against a temporary folder and a loopback HTTP server, then compares what
 * stayed on disk with what was sent. A typical test builds a reporter from settings() and
 * inputs(), starts it, logs or captures something and flushes; only then are the log, the Reports
 * folder and the server's requests read, since delivery may still be under way before that.
 * Reports serves as an outbox: an event waits there until the server accepts it, and a later
 * reporter on the same folder picks it up. The crash tests let a forked child die and examine the
 * report from the parent.
 */
#include <csignal>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "platform/core/manualclock.h"
#include "platform/crash/crashreporter.h"
#include "platform/crash/jsonlinelog.h"
#include "platform/crash/support/crashtestsupport.h"
#include "support/loopbackhttpserver.h"
#include "support/qtwait.h"

namespace pq::crash {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using pq::test::answerStatus;
using test::eventsEndpoint;
using test::linesStartingWith;
using pq::test::neverAnswer;
using test::readJsonLines;
using test::reportNames;
using test::sentEvents;

const QString kProgram = QStringLiteral("pelloquintar");

// googletest makes a new fixture for each test, so the folder, clock and server carry nothing
// over. Reporters are locals of the test body and are gone before these members are destroyed,
// which matters because the settings point into the fixture.
class CrashReporterTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test goes on without a folder
    // or a server.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_server.isListening());
    }

    // A test that runs several independent reporters passes a different folder for each, or their
    // logs and waiting events would mix. Two reporters given the same folder stand for two runs of
    // one installation.
    CrashReporter::Settings settings(const QString& folder = QStringLiteral("Diagnostics"))
    {
        CrashReporter::Settings s;
        s.directory = m_dir.filePath(folder);
        // Only the address is handed over, so m_clock has to outlive the reporter.
        s.clock = &m_clock;
        return s;
    }

    // The endpoint has no default, so each caller decides whether uploads are possible. For both
    // variables std::nullopt means unset, which is not the same as set but empty: an empty
    // environment is kept, an unset one becomes "production".
    CrashReporterInputs inputs(std::optional<QString> endpoint, std::optional<QString> environment = std::nullopt,
                               QStringList arguments = {kProgram})
    {
        CrashReporterInputs i;
        i.endpointVariable = std::move(endpoint);
        i.environmentVariable = std::move(environment);
        i.arguments = std::move(arguments);
        i.versions = {QStringLiteral("1.4"), QStringLiteral("212")};
        return i;
    }

    QString serverEndpoint() const { return eventsEndpoint(m_server); }
    QString reportsFolder(const QString& folder = QStringLiteral("Diagnostics")) const
    {
        return m_dir.filePath(folder + QStringLiteral("/Reports"));
    }
    std::vector<json> localLog(const QString& folder = QStringLiteral("Diagnostics")) const
    {
        return readJsonLines(m_dir.filePath(folder + QStringLiteral("/log.jsonl")));
    }

    QTemporaryDir m_dir;
    // Moves only when a test advances it. Its starting time appears in the marker the smoke test
    // expects, so another start value would break that test.
    platform::ManualClock m_clock;
    pq::test::LoopbackHttpServer m_server;
};

TEST_F(CrashReporterTest, StartsOnceAndWritesOneStartLine)
{
    CrashReporter reporter(settings());
    EXPECT_FALSE(reporter.isStarted());
    EXPECT_TRUE(reporter.start(inputs(serverEndpoint())));
    // The refused start asks for the environment "second"; that environment() still says
    // "production" below shows that it changed nothing.
    EXPECT_FALSE(reporter.start(inputs(serverEndpoint(), QStringLiteral("second"))));
    EXPECT_TRUE(reporter.isStarted());
    EXPECT_EQ(reporter.environment(), QStringLiteral("production"));
    ASSERT_TRUE(reporter.flush(10s));

    const std::vector<json> lines = localLog();
    // Exactly one line: the refused second start must not write another.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["message"], "CrashReporter started");
    EXPECT_EQ(lines[0]["level"], "info");
    // Its own attributes, nothing the reporter adds.
    EXPECT_EQ(lines[0]["attributes"], (json{{"environment", "production"}, {"project", "pelloquintar"}}));

    const std::vector<json> sent = sentEvents(m_server, "log");
    // Counts every request, not just log events, so an unexpected extra upload fails here.
    ASSERT_EQ(m_server.requests().size(), 1u);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["message"], "CrashReporter started");
    EXPECT_EQ(sent[0]["attributes"], lines[0]["attributes"]);
    EXPECT_EQ(m_server.requests()[0].method, "POST");
    EXPECT_EQ(m_server.requests()[0].path, "/events");
    EXPECT_EQ(m_server.requests()[0].headers.at("content-type"), "application/json");
}

// A missing or refused endpoint turns off uploads but not the reporter: start() still succeeds,
// and the log and events are kept locally. Plain http is accepted for the loopback server and
// refused for another host.
TEST_F(CrashReporterTest, UploadsOnlyWithAUsableEndpoint)
{
    const struct {
        const char* name;
        std::optional<QString> endpoint;
        bool uploads;
    } cases[] = {
        {"set", serverEndpoint(), true},
        {"empty", QString(), false},
        {"unset", std::nullopt, false},
        {"plain http elsewhere", QStringLiteral("http://reports.example/events"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server is shared by all cases and its requests add up, so each case looks at the
        // difference.
        const std::size_t before = m_server.requests().size();
        CrashReporter reporter(settings(QString::fromLatin1(c.name)));
        ASSERT_TRUE(reporter.start(inputs(c.endpoint)));
        reporter.captureMessage(QStringLiteral("hello"));
        EXPECT_EQ(reporter.uploadsEnabled(), c.uploads);
        EXPECT_TRUE(reporter.flush(10s));
        // Started either way: the log and the events stay on this machine.
        EXPECT_EQ(localLog(QString::fromLatin1(c.name)).size(), 1u);
        // Two requests are the start line and the message.
        EXPECT_EQ(m_server.requests().size() - before, c.uploads ? 2u : 0u);
        // With uploads the delivered message has left the outbox. Without them one file remains,
        // not two, because log lines go to the log and only the message becomes a report.
        EXPECT_EQ(reportNames(reportsFolder(QString::fromLatin1(c.name))).size(), c.uploads ? 0 : 1);
    }
}

// Only an unset variable falls back to "production". An empty one yields an empty environment, in
// the local log as well as in the sent events.
TEST_F(CrashReporterTest, EnvironmentVariableIsUsedAsItComesEvenEmpty)
{
    const struct {
        const char* name;
        std::optional<QString> variable;
        const char* environment;
    } cases[] = {
        {"empty", QString(), ""},
        {"unset", std::nullopt, "production"},
        {"named", QStringLiteral("staging"), "staging"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.answerEvery(answerStatus(200));
        const std::size_t before = m_server.requests().size();
        CrashReporter reporter(settings(QString::fromLatin1(c.name)));
        ASSERT_TRUE(reporter.start(inputs(serverEndpoint(), c.variable)));
        reporter.captureMessage(QStringLiteral("hello"));
        ASSERT_TRUE(reporter.flush(10s));

        const std::vector<json> lines = localLog(QString::fromLatin1(c.name));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]["attributes"]["environment"], c.environment);
        const std::vector<json> events = sentEvents(m_server);
        // Events of earlier cases are still in the list. The request count taken before this case
        // serves as the index of its first event, which works because each request carries one
        // event: the second case starts at 2 and finds 4.
        ASSERT_EQ(events.size() - before, 2u);
        // Both events are checked, so the log line and the message must carry the same
        // environment.
        for (std::size_t i = before; i < events.size(); ++i)
            EXPECT_EQ(events[i]["environment"], c.environment) << events[i].dump();
    }
}

TEST_F(CrashReporterTest, TraceAndDebugLinesGoNowhere)
{
    CrashReporter reporter(settings());
    ASSERT_TRUE(reporter.start(inputs(serverEndpoint())));
    const LogLevel levels[] = {LogLevel::trace, LogLevel::debug, LogLevel::info,
                               LogLevel::warn,  LogLevel::error, LogLevel::fatal};
    // The enum values run from 0 for trace to 5 for fatal, so "level 0" and "level 1" are the two
    // that must vanish.
    for (LogLevel level : levels)
        reporter.log(level, QStringLiteral("level %1").arg(int(level)), {{QStringLiteral("n"), int(level)}});
    ASSERT_TRUE(reporter.flush(10s));

    // The prefix leaves out the reporter's own start line, which is also in the log.
    const std::vector<json> kept = linesStartingWith(localLog(), "level ");
    const std::vector<std::string> expected{"level 2", "level 3", "level 4", "level 5"};
    std::vector<std::string> keptMessages;
    for (const json& line : kept)
        keptMessages.push_back(line["message"]);
    EXPECT_EQ(keptMessages, expected);
    // The first two levels are dropped, so index 1 is "level 3", a warning, and index 3 is "level
    // 5", the fatal line.
    EXPECT_EQ(kept[1]["level"], "warn");
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(kept[3]["attributes"], (json{{"n", 5}}));

    std::vector<std::string> sentMessages;
    for (const json& event : sentEvents(m_server, "log")) {
        if (event["message"].get<std::string>().starts_with("level "))
            sentMessages.push_back(event["message"]);
    }
    // The local log and the server must agree, so the filter applies to both.
    EXPECT_EQ(sentMessages, expected);
}

// Calls made before start() are discarded, not held back and delivered once the reporter runs.
TEST_F(CrashReporterTest, NothingIsLoggedBeforeTheStart)
{
    CrashReporter reporter(settings());
    reporter.log(LogLevel::error, QStringLiteral("too early"));
    reporter.captureMessage(QStringLiteral("too early"));
    ASSERT_TRUE(reporter.start(inputs(serverEndpoint())));
    ASSERT_TRUE(reporter.flush(10s));
    EXPECT_TRUE(linesStartingWith(localLog(), "too early").empty());
    // The single request is the start line.
    EXPECT_EQ(m_server.requests().size(), 1u);
}

TEST_F(CrashReporterTest, EventsCarryTheTagsAndOnlyTheGivenVersions)
{
    CrashReporterInputs withoutBuild = inputs(serverEndpoint());
    // Overrides the fixture's two versions so that the build is missing.
    withoutBuild.versions = {QStringLiteral("1.4"), std::nullopt};
    CrashReporter reporter(settings());
    ASSERT_TRUE(reporter.start(withoutBuild));
    reporter.captureMessage(QStringLiteral("hello"));
    ASSERT_TRUE(reporter.flush(10s));
    const std::vector<json> messages = sentEvents(m_server, "message");
    ASSERT_EQ(messages.size(), 1u);
    // Whole objects are compared here and for the extras, so an additional key fails as well, such
    // as an empty "app.build" for the missing version.
    EXPECT_EQ(messages[0]["tags"],
              (json{{"organization", "quorvenhall"}, {"project", "pelloquintar"}, {"platform", "linux"}}));
    EXPECT_EQ(messages[0]["extra"], (json{{"app.marketing_version", "1.4"}}));
    EXPECT_EQ(messages[0]["message"], "hello");
    EXPECT_EQ(messages[0]["level"], "info");
}

TEST_F(CrashReporterTest, SmokeTestSendsOneLineAndOneEventBeforeItReturns)
{
    const QStringList arguments{kProgram, QStringLiteral("--crash-reporter-smoke-test")};
    CrashReporter reporter(settings());
    // Not started yet: the smoke test starts the reporter itself.
    reporter.runSmokeTest(inputs(serverEndpoint(), std::nullopt, arguments));
    ASSERT_TRUE(reporter.isStarted());

    // The time comes from the manual clock, which is why the marker can be written out in full.
    const QString smoke = QStringLiteral("Pelloquintar CrashReporter smoke 2026-01-01T00:00:00Z");
    const std::vector<json> lines = localLog();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["message"], "CrashReporter started");
    const std::vector<json> smokeLines = linesStartingWith(lines, "Smoke log");
    ASSERT_EQ(smokeLines.size(), 1u);
    EXPECT_EQ(smokeLines[0]["message"], "Smoke log " + smoke.toStdString());
    EXPECT_EQ(smokeLines[0]["attributes"], (json{{"smoke", true}, {"marker", smoke.toStdString()}}));
    EXPECT_TRUE(smokeLines[0]["attributes"]["smoke"].is_boolean());

    // Delivered by the time the smoke test returns: no waiting here.
    const std::vector<json> sentLines = linesStartingWith(sentEvents(m_server, "log"), "Smoke log");
    ASSERT_EQ(sentLines.size(), 1u);
    EXPECT_EQ(sentLines[0]["attributes"], smokeLines[0]["attributes"]);
    const std::vector<json> messages = sentEvents(m_server, "message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["message"], smoke.toStdString());
    // The start line, the smoke line and the smoke event, one request each.
    EXPECT_EQ(m_server.requests().size(), 3u);
    EXPECT_TRUE(reportNames(reportsFolder()).isEmpty());
}

// The argument has to match in full: the one used first is only a prefix of the real one. Without
// a match the call neither starts an idle reporter nor sends anything through a running one.
TEST_F(CrashReporterTest, SmokeTestWithoutItsArgumentDoesNothing)
{
    CrashReporter reporter(settings());
    reporter.runSmokeTest(inputs(serverEndpoint(), std::nullopt, {kProgram, QStringLiteral("--crash-reporter-smoke")}));
    EXPECT_FALSE(reporter.isStarted());
    EXPECT_TRUE(localLog().empty());

    ASSERT_TRUE(reporter.start(inputs(serverEndpoint())));
    reporter.runSmokeTest(inputs(serverEndpoint()));
    ASSERT_TRUE(reporter.flush(10s));
    EXPECT_TRUE(sentEvents(m_server, "message").empty());
    // Only the start line, so no smoke line was written.
    EXPECT_EQ(localLog().size(), 1u);
}

TEST_F(CrashReporterTest, SmokeFlushGivesUpOnAServerThatNeverAnswers)
{
    m_server.answerEvery(neverAnswer());
    CrashReporter::Settings s = settings();
    // Bounds how long runSmokeTest() may wait for delivery, which can never succeed here.
    s.smokeFlushTimeout = 200ms;
    CrashReporter reporter(s);
    reporter.runSmokeTest(
        inputs(serverEndpoint(), std::nullopt, {kProgram, QStringLiteral("--crash-reporter-smoke-test")}));

    // Back while the first request still waits for its answer.
    EXPECT_FALSE(reporter.flush(0ms));
    // Three things are waiting to go out: the start line, the smoke line and the event. While the
    // first has no answer, no more than one may have reached the server.
    EXPECT_LE(m_server.requests().size(), 1u);
    // The event waits in the outbox for a later start.
    EXPECT_EQ(reportNames(reportsFolder()).size(), 1);
}

// The two reporters share a folder and stand for two runs of the program. A 503 answer must leave
// the event in the outbox, and a 200 answer must clear it.
TEST_F(CrashReporterTest, UndeliveredEventIsSentAtTheNextStartAndThenRemoved)
{
    m_server.answerEvery(answerStatus(503));
    {
        // The inner scope ends the first run before the second one starts on the same folder.
        CrashReporter first(settings());
        ASSERT_TRUE(first.start(inputs(serverEndpoint())));
        first.captureMessage(QStringLiteral("kept for later"));
        // flush() returns true although the server refused the event: it reports that nothing is
        // still under way, not that everything was accepted.
        ASSERT_TRUE(first.flush(10s));
    }
    ASSERT_EQ(sentEvents(m_server, "message").size(), 1u);
    ASSERT_EQ(reportNames(reportsFolder()).size(), 1);

    m_server.answerEvery(answerStatus(200));
    CrashReporter second(settings());
    ASSERT_TRUE(second.start(inputs(serverEndpoint())));
    ASSERT_TRUE(second.flush(10s));
    const std::vector<json> messages = sentEvents(m_server, "message");
    // The server also records the requests it refuses, so the list holds the first attempt and the
    // one after the restart.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1]["message"], "kept for later");
    // The id is unchanged by the second attempt, so a receiver can recognise the event as the same
    // one.
    EXPECT_EQ(messages[1]["id"], messages[0]["id"]);
    EXPECT_TRUE(reportNames(reportsFolder()).isEmpty());
}

TEST_F(CrashReporterTest, WithoutAnEndpointOnlyTheNewestEventsStay)
{
    CrashReporter::Settings s = settings();
    // With nowhere to send them, events would pile up; this limit makes the oldest give way.
    s.keptReports = 3;
    CrashReporter reporter(s);
    ASSERT_TRUE(reporter.start(inputs(std::nullopt)));
    for (int i = 0; i < 5; ++i) {
        reporter.captureMessage(QStringLiteral("event %1").arg(i));
        // Gives each event a time of its own, so that oldest and newest are well defined.
        m_clock.advance(1s);
    }
    // Read without a flush: captureMessage() has written its file by the time it returns.
    const QStringList names = reportNames(reportsFolder());
    ASSERT_EQ(names.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const json event = json::parse(test::readAll(QDir(reportsFolder()).filePath(names[i])).toStdString());
        // Events 0 and 1 were dropped and the names come oldest first, so position 0 holds "event
        // 2" and position 2 holds "event 4".
        EXPECT_EQ(event["message"], QStringLiteral("event %1").arg(i + 2).toStdString());
    }
}

TEST_F(CrashReporterTest, LogLinesFromOtherThreadsAreKeptAndSent)
{
    CrashReporter reporter(settings());
    ASSERT_TRUE(reporter.start(inputs(serverEndpoint())));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The loop variable is captured by value because it changes while the thread runs. The
        // reporter is captured by reference, which holds because the threads are joined before it
        // goes out of scope.
        threads.emplace_back([&reporter, t] {
            for (int i = 0; i < 25; ++i)
                reporter.log(LogLevel::info, QStringLiteral("worker line"), {{QStringLiteral("worker"), t}});
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Four threads with 25 lines each make 100. The main thread's events are processed while
    // waiting, until all of them have reached the server.
    ASSERT_TRUE(pq::test::processEventsUntil([&] {
        return linesStartingWith(sentEvents(m_server, "log"), "worker line").size() == 100u;
    }));
    const std::vector<json> lines = linesStartingWith(localLog(), "worker line");
    EXPECT_EQ(lines.size(), 100u);
    for (const json& line : lines)
        EXPECT_TRUE(line.is_object());
}

TEST(JsonLineLogTest, SetsTheLogAsideOnceItPassesItsSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The limit of 400 bytes is small enough for twelve short lines to pass it.
    JsonLineLog log(dir.filePath(QStringLiteral("log.jsonl")), 400);
    for (int i = 0; i < 12; ++i)
        log.append(LogLine{LogLevel::info, QStringLiteral("line %1").arg(i), {}, {}});
    EXPECT_EQ(log.previousPath(), dir.filePath(QStringLiteral("log.1.jsonl")));
    const std::vector<json> current = readJsonLines(log.path());
    const std::vector<json> previous = readJsonLines(log.previousPath());
    ASSERT_FALSE(current.empty());
    ASSERT_FALSE(previous.empty());
    EXPECT_LE(QFile(log.path()).size(), 400);
    // The newest line is in the current file, the ones before it in order.
    EXPECT_EQ(current.back()["message"], "line 11");
    EXPECT_EQ(previous.back()["message"],
              QStringLiteral("line %1").arg(11 - int(current.size())).toStdString());
}

TEST_F(CrashReporterTest, MainThreadThatStopsAnsweringIsOneHang)
{
    CrashReporter::Settings s = settings();
    s.clock = &platform::Clock::system(); // the watchdog measures real waiting
    s.hangThreshold = 200ms;
    s.hangCheckInterval = 10ms;
    CrashReporter reporter(s);
    ASSERT_TRUE(reporter.start(inputs(std::nullopt)));
    // Until the event loop has answered once, a blocked thread counts as startup and not as a
    // hang, so blocking any sooner would report nothing.
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return reporter.isHangWatchdogArmed(); }));

    // Block the main thread (no events) until the watchdog has written the
    // hang, with a generous limit.
    const auto limit = std::chrono::steady_clock::now() + 10s;
    // Sleeping without processing events is itself the hang. If no report appears, the loop ends
    // at the limit and the count below fails.
    while (reportNames(reportsFolder()).isEmpty() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(5ms);

    const QStringList names = reportNames(reportsFolder());
    ASSERT_EQ(names.size(), 1);
    const json event = json::parse(test::readAll(QDir(reportsFolder()).filePath(names[0])).toStdString());
    EXPECT_EQ(event["type"], "hang");
    EXPECT_EQ(event["level"], "error");
    // A lower bound only: the watchdog notices at its next check after the threshold, so the
    // measured time can be longer.
    EXPECT_GE(event["duration_ms"].get<int>(), 200);
    EXPECT_EQ(event["environment"], "production");
}

// The children of these tests are forked at the statement: a fresh process
// would make a temporary folder of its own.
class CrashReporterDeathTest : public CrashReporterTest {
protected:
    void SetUp() override
    {
        // The base sets up first; its assertions check the folder the child will write to.
        CrashReporterTest::SetUp();
        // The flag belongs to the whole process, so the old value is kept and put back for the
        // tests that follow.
        m_style = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "fast");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, m_style); }

    // Used only inside EXPECT_EXIT, so the handlers are installed in the child and the test
    // process keeps its own.
    CrashReporter::Settings handlerSettings()
    {
        CrashReporter::Settings s = settings();
        s.installProcessHandlers = true;
        return s;
    }

    std::string m_style;
};

TEST_F(CrashReporterDeathTest, FatalSignalLeavesOneReportThatTheNextStartSends)
{
    // The statement runs in a forked child that shares the temporary folder on disk but no memory
    // with the parent. Death by a signal runs no destructors, so the child does not remove that
    // folder. It has no endpoint, hence the report can only be a file.
    EXPECT_EXIT(
        {
            CrashReporter reporter(handlerSettings());
            reporter.start(inputs(std::nullopt, QStringLiteral("crashing")));
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");

    const QStringList names = reportNames(reportsFolder());
    ASSERT_EQ(names.size(), 1);
    ASSERT_TRUE(names[0].endsWith(QStringLiteral(".crash")));

    // Local only: the report stays.
    {
        CrashReporter local(settings());
        ASSERT_TRUE(local.start(inputs(std::nullopt)));
        // A waiting report does not hold up the flush when there is nowhere to send it.
        EXPECT_TRUE(local.flush(1s));
    }
    ASSERT_EQ(reportNames(reportsFolder()).size(), 1);

    CrashReporter next(settings());
    ASSERT_TRUE(next.start(inputs(serverEndpoint())));
    ASSERT_TRUE(next.flush(10s));
    const std::vector<json> crashes = sentEvents(m_server, "crash");
    ASSERT_EQ(crashes.size(), 1u);
    const json& crash = crashes[0];
    EXPECT_EQ(crash["message"], "Fatal signal SIGSEGV");
    EXPECT_EQ(crash["signal"]["name"], "SIGSEGV");
    EXPECT_EQ(crash["signal"]["number"], SIGSEGV);
    EXPECT_EQ(crash["level"], "fatal");
    // The crashed run's environment, not this run's.
    EXPECT_EQ(crash["environment"], "crashing");
    EXPECT_EQ(crash["extra"]["app.build"], "212");
    ASSERT_TRUE(crash["backtrace"].is_array());
    EXPECT_GE(crash["backtrace"].size(), 2u);
    // Frames must not begin with an absolute path, which could reveal folders of the user's
    // machine.
    for (const json& frame : crash["backtrace"])
        EXPECT_FALSE(frame.get<std::string>().starts_with("/")) << frame;
    EXPECT_TRUE(reportNames(reportsFolder()).isEmpty());
}

TEST_F(CrashReporterDeathTest, UncaughtExceptionLeavesOneReport)
{
    // An exception that leaves a thread's function ends in std::terminate, and the process dies of
    // SIGABRT; join() never returns.
    EXPECT_EXIT(
        {
            CrashReporter reporter(handlerSettings());
            reporter.start(inputs(std::nullopt));
            std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
        },
        ::testing::KilledBySignal(SIGABRT), "");

    const QStringList names = reportNames(reportsFolder());
    // One report, although the process passes through both the terminate handler and the abort
    // signal.
    ASSERT_EQ(names.size(), 1);
    const QByteArray report = test::readAll(QDir(reportsFolder()).filePath(names[0]));
    // No reporter with an endpoint follows here, so the test converts the raw report into an event
    // itself.
    const std::optional<QByteArray> event = encodeCrashReport(report, {}, {}, QStringLiteral("id"));
    ASSERT_TRUE(event);
    const json crash = json::parse(event->toStdString());
    EXPECT_EQ(crash["message"], "Uncaught exception std::runtime_error");
    EXPECT_FALSE(crash.contains("signal"));
    // The exception's text may name a file: it stays out of the report.
    EXPECT_EQ(report.indexOf("nobody catches this"), -1);
}

} // namespace
} // namespace pq::crash
