// The process's own reporter, in a process of its own: started before the
// application object, attached when it comes, reading the real environment
// variables and launch arguments.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "platform/crash/support/crashtestsupport.h"
#include "support/loopbackhttpserver.h"
#include "support/qtwait.h"

namespace pq::crash {
namespace {

using nlohmann::json;
using test::eventsEndpoint;
using test::linesStartingWith;
using test::readJsonLines;
using test::reportNames;
using test::sentEvents;

struct ProbeRun {
    QProcess::ExitStatus status = QProcess::NormalExit;
    int exitCode = -1;
    QByteArray errors;
};

// Each test gets a data folder and a server of its own. Probe runs within one test share them,
// which is how a later run finds the report an earlier one left.
class CrashProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(m_server.isListening());
    }

    // Runs the probe with its data folder inside the test's, while this
    // thread's event loop serves the loopback server.
    ProbeRun run(const QStringList& arguments, const std::map<QString, std::optional<QString>>& variables = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path());
        // The probe inherits the environment of the test run, so these two are taken out first;
        // otherwise settings of the machine could change what the tests expect.
        environment.remove(QString::fromLatin1("PELLOQUINTAR_CRASH_ENDPOINT"));
        environment.remove(QString::fromLatin1("PELLOQUINTAR_CRASH_ENVIRONMENT"));
        for (const auto& [name, value] : variables) {
            // A variable without a value is passed over, while an empty string is still set. The
            // probe can tell the two apart.
            if (value)
                environment.insert(name, *value);
        }
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(PQ_CRASH_PROBE), arguments);
        EXPECT_TRUE(process.waitForStarted());
        // The event loop has to run while the probe does, because the server answering its
        // requests lives on this thread. Blocking in waitForFinished() would leave the probe
        // without an answer.
        EXPECT_TRUE(pq::test::processEventsUntil([&] { return process.state() == QProcess::NotRunning; }, 30000));
        ProbeRun result;
        result.status = process.exitStatus();
        result.exitCode = process.exitCode();
        result.errors = process.readAllStandardError();
        return result;
    }

    QString diagnostics(const QString& name) const
    {
        // The path lies below the XDG_DATA_HOME given to the probe, so it must match where the
        // reporter puts its files.
        return m_home.filePath(QStringLiteral("Pelloquintar/Diagnostics/") + name);
    }
    std::vector<json> localLog() const { return readJsonLines(diagnostics(QStringLiteral("log.jsonl"))); }

    QTemporaryDir m_home;
    pq::test::LoopbackHttpServer m_server;
};

TEST_F(CrashProcessTest, TwoStartsWriteOneStartLine)
{
    const ProbeRun probe = run({QStringLiteral("start-twice")});
    ASSERT_EQ(probe.status, QProcess::NormalExit) << probe.errors.toStdString();
    EXPECT_EQ(probe.exitCode, 0);
    const std::vector<json> lines = localLog();
    // The count is asserted before lines[0] is read, so an empty log fails here and is not
    // indexed.
    ASSERT_EQ(linesStartingWith(lines, "CrashReporter").size(), 1u);
    EXPECT_EQ(lines[0]["message"], "CrashReporter started");
    // With its variable removed, the environment is named "production".
    EXPECT_EQ(lines[0]["attributes"], (json{{"environment", "production"}, {"project", "pelloquintar"}}));
}

TEST_F(CrashProcessTest, StructuredLogLinesGoThroughTheStartedReporter)
{
    ASSERT_EQ(run({QStringLiteral("start-twice")}).exitCode, 0);
    const std::vector<json> lines = localLog();
    std::vector<std::string> messages;
    for (const json& line : lines)
        messages.push_back(line["message"]);
    // Nothing before the start, no debug line.
    EXPECT_EQ(messages, (std::vector<std::string>{"CrashReporter started", "Probe line", "Probe warning"}));
    // The index is sound because the comparison above has already pinned the list to three lines.
    EXPECT_EQ(lines[1]["attributes"], (json{{"count", 2}, {"cloud", false}}));
    EXPECT_EQ(lines[2]["level"], "warn");
}

TEST_F(CrashProcessTest, AnEmptyEnvironmentVariableIsTheEmptyName)
{
    // QString() is a value inside the optional, so the variable is set, but to nothing. The result
    // is the empty name and not the "production" of an unset variable.
    const ProbeRun probe = run({QStringLiteral("start-twice")},
                               {{QStringLiteral("PELLOQUINTAR_CRASH_ENVIRONMENT"), QString()}});
    ASSERT_EQ(probe.exitCode, 0);
    const std::vector<json> lines = localLog();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0]["message"], "CrashReporter started");
    EXPECT_EQ(lines[0]["attributes"]["environment"], "");
}

TEST_F(CrashProcessTest, SmokeTestReachesTheServerBeforeTheProcessGoesOn)
{
    const ProbeRun probe = run({QStringLiteral("app"), QStringLiteral("--crash-reporter-smoke-test")},
                               {{QStringLiteral("PELLOQUINTAR_CRASH_ENDPOINT"), eventsEndpoint(m_server)},
                                {QStringLiteral("PELLOQUINTAR_CRASH_ENVIRONMENT"), QStringLiteral("smoke")}});
    ASSERT_EQ(probe.status, QProcess::NormalExit) << probe.errors.toStdString();
    EXPECT_EQ(probe.exitCode, 0);

    // The probe has exited by now, so whatever the server holds was sent before the process ended.
    const std::vector<json> logs = sentEvents(m_server, "log");
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0]["message"], "CrashReporter started");
    EXPECT_EQ(logs[0]["attributes"], (json{{"environment", "smoke"}, {"project", "pelloquintar"}}));
    ASSERT_EQ(linesStartingWith(logs, "Smoke log Pelloquintar CrashReporter smoke ").size(), 1u);
    const std::vector<json> messages = sentEvents(m_server, "message");
    ASSERT_EQ(messages.size(), 1u);
    // The log line and the message of one smoke run carry the same marker, which lets the two be
    // matched on the server.
    EXPECT_EQ(logs[1]["attributes"]["marker"], messages[0]["message"]);
    EXPECT_EQ(messages[0]["environment"], "smoke");
    EXPECT_EQ(messages[0]["extra"], (json{{"app.build", "34"}, {"app.marketing_version", "1.2"}}));
    // Two log events and one message make three requests, so nothing else was sent.
    EXPECT_EQ(m_server.requests().size(), 3u);
    // Sending a line does not replace writing it: the smoke log is in the local file as well.
    EXPECT_EQ(linesStartingWith(localLog(), "Smoke log").size(), 1u);
}

TEST_F(CrashProcessTest, CrashReportIsSentByTheNextLaunchThatHasAnEndpoint)
{
    // The run that crashes has no endpoint. It leaves its report on disk for a later start to deal
    // with.
    const ProbeRun crash = run({QStringLiteral("segv")});
    EXPECT_EQ(crash.status, QProcess::CrashExit);
    const QString reports = diagnostics(QStringLiteral("Reports"));
    ASSERT_EQ(reportNames(reports).size(), 1);

    // Without an endpoint nothing is sent and the report stays.
    ASSERT_EQ(run({QStringLiteral("app")}).exitCode, 0);
    EXPECT_TRUE(m_server.requests().empty());
    // Starting again must neither remove the unsent report nor add one for a run that ended
    // normally.
    ASSERT_EQ(reportNames(reports).size(), 1);

    const ProbeRun next =
        run({QStringLiteral("app")}, {{QStringLiteral("PELLOQUINTAR_CRASH_ENDPOINT"), eventsEndpoint(m_server)}});
    ASSERT_EQ(next.exitCode, 0) << next.errors.toStdString();
    const std::vector<json> crashes = sentEvents(m_server, "crash");
    ASSERT_EQ(crashes.size(), 1u);
    EXPECT_EQ(crashes[0]["signal"]["name"], "SIGSEGV");
    // This version comes from the crashed run's report, whichever launch sends it.
    EXPECT_EQ(crashes[0]["extra"]["app.marketing_version"], "1.2");
    // Once sent, the report is removed, so the next launch does not send it a second time.
    EXPECT_TRUE(reportNames(reports).isEmpty());
    // No smoke argument: no test event.
    EXPECT_TRUE(sentEvents(m_server, "message").empty());
}

TEST_F(CrashProcessTest, DebugArgumentPrintsWhatTheReporterDoes)
{
    const ProbeRun quiet = run({QStringLiteral("app")});
    // The run without the argument is the baseline: it shows that the output checked below comes
    // from the argument and is not always printed.
    EXPECT_FALSE(quiet.errors.contains("CrashReporter:"));
    const ProbeRun chatty = run({QStringLiteral("app"), QStringLiteral("--crash-reporter-debug")});
    EXPECT_TRUE(chatty.errors.contains("CrashReporter: started")) << chatty.errors.toStdString();
}

} // namespace
} // namespace pq::crash
