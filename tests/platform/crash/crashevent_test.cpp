/*
 * Turns log lines and crash reports into JSON and compares the parsed result field by field. A
 * crash report is text in two parts: a header written from the run's context, and lines describing
 * the crash appended to it. The encoder also gets a context and a time from its caller, and the
 * tests tell apart which values come from the report and which from this fallback.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/crash/crashevent.h"

namespace pq::crash {
namespace {

using nlohmann::json;

EventContext context(const char* environment, const char* version)
{
    EventContext c;
    c.environment = QString::fromLatin1(environment);
    // The second value, left out here, has no entry of its own in the scope, so the events below
    // carry the marketing version as their whole `extra`.
    configureCrashReporterScope(c.scope, {QString::fromLatin1(version), std::nullopt});
    return c;
}

json parsed(const QByteArray& bytes)
{
    return json::parse(bytes.toStdString());
}

// 1767225600 seconds is midnight UTC at the start of 2026, and the remaining 123 milliseconds show
// that fractions of a second are kept.
const platform::WallTime kTime{std::chrono::milliseconds(1767225600123)};

TEST(CrashEventTest, LogEventCarriesTheLinesAttributesAndNothingElse)
{
    const LogLine line{LogLevel::warn,
                       QStringLiteral("Cloud copy not used"),
                       {{QStringLiteral("retries"), 3}, {QStringLiteral("cloud"), true},
                        {QStringLiteral("ratio"), 0.5}, {QStringLiteral("store"), "dedup"}},
                       kTime};
    const json event = parsed(encodeLogEvent(line, context("", "2.0"), QStringLiteral("id-1")));
    EXPECT_EQ(event["type"], "log");
    EXPECT_EQ(event["format"], 1);
    EXPECT_EQ(event["id"], "id-1");
    EXPECT_EQ(event["level"], "warn");
    EXPECT_EQ(event["message"], "Cloud copy not used");
    EXPECT_EQ(event["timestamp"], "2026-01-01T00:00:00.123Z");
    EXPECT_EQ(event["environment"], "");
    // The values keep their JSON types: a number stays a number and a bool a bool, not text.
    EXPECT_EQ(event["attributes"], (json{{"retries", 3}, {"cloud", true}, {"ratio", 0.5}, {"store", "dedup"}}));
    EXPECT_EQ(event["tags"]["platform"], "linux");
    EXPECT_EQ(event["extra"], (json{{"app.marketing_version", "2.0"}}));
}

TEST(CrashEventTest, ModuleFoldersLeaveBacktraceFrames)
{
    // The folder is cut at the last slash of the module's path. A folder may itself contain a
    // space and parentheses, as in "/opt/odd (dir)/tool(f+0x1) [0x10]", so the first "(" does not
    // mark the end of the path. Frames without a folder come back unchanged.
    const struct {
        const char* frame;
        const char* expected;
    } cases[] = {
        {"/home/someone/build/app/pelloquintar(+0x1a2b) [0x55d1c0001a2b]", "pelloquintar(+0x1a2b) [0x55d1c0001a2b]"},
        {"/lib/x86_64-linux-gnu/libc.so.6(gsignal+0xcb) [0x7f00]", "libc.so.6(gsignal+0xcb) [0x7f00]"},
        {"/opt/odd (dir)/tool [0x10]", "tool [0x10]"},
        {"/opt/odd (dir)/tool(f+0x1) [0x10]", "tool(f+0x1) [0x10]"},
        {"[0x7f0000001234]", "[0x7f0000001234]"},
        {"pelloquintar(main+0x10) [0x1]", "pelloquintar(main+0x10) [0x1]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withoutModuleFolder(QString::fromLatin1(c.frame)), QString::fromLatin1(c.expected)) << c.frame;
}

TEST(CrashEventTest, SignalReportBecomesACrashEventOfTheCrashedRun)
{
    // The header holds what is known before a crash: the context, the process id 4242 and the
    // start time.
    const QByteArray header = crashReportHeader(context("beta", "1.0"), 4242, kTime);
    const QByteArray report = header
        + "kind signal\nsignal 11 SIGSEGV\ncode 1\naddress 0x0\nthread 4243\ntime 1767225700000\nbacktrace\n"
          "/home/someone/build/pelloquintar(+0x10) [0x1]\n/lib/libc.so.6(+0x20) [0x2]\n";
    // The current run's context must not replace the crashed run's.
    const std::optional<QByteArray> encoded =
        encodeCrashReport(report, context("other", "9.9"), kTime, QStringLiteral("id-2"));
    ASSERT_TRUE(encoded);
    const json event = parsed(*encoded);
    EXPECT_EQ(event["type"], "crash");
    EXPECT_EQ(event["level"], "fatal");
    EXPECT_EQ(event["message"], "Fatal signal SIGSEGV");
    EXPECT_EQ(event["environment"], "beta");
    EXPECT_EQ(event["extra"]["app.marketing_version"], "1.0");
    EXPECT_EQ(event["process"], 4242);
    EXPECT_EQ(event["thread"], 4243);
    // The report's own time is used, not kTime: 1767225700000 is 100 seconds past midnight, which
    // gives 00:01:40.000 without the 123 milliseconds.
    EXPECT_EQ(event["timestamp"], "2026-01-01T00:01:40.000Z");
    EXPECT_EQ(event["signal"], (json{{"number", 11}, {"name", "SIGSEGV"}, {"code", 1}, {"address", "0x0"}}));
    // Backtrace frames go through the same shortening, so no folder of the machine is left in the
    // event.
    EXPECT_EQ(event["backtrace"], (json{"pelloquintar(+0x10) [0x1]", "libc.so.6(+0x20) [0x2]"}));
    // An event describes either a signal or an exception, and the key of the other kind is absent,
    // not null.
    EXPECT_FALSE(event.contains("exception"));
}

TEST(CrashEventTest, ExceptionReportNamesTheExceptionType)
{
    const QByteArray report = crashReportHeader(context("", "1.0"), 7, kTime)
        + "kind exception\nexception std::runtime_error\nthread 7\nbacktrace\n[0x1]\n";
    const std::optional<QByteArray> encoded = encodeCrashReport(report, context("x", "2"), kTime, QStringLiteral("id"));
    ASSERT_TRUE(encoded);
    const json event = parsed(*encoded);
    EXPECT_EQ(event["message"], "Uncaught exception std::runtime_error");
    EXPECT_EQ(event["exception"], (json{{"type", "std::runtime_error"}}));
    EXPECT_FALSE(event.contains("signal"));
    // The crashed run's environment was the empty name. That is a value like any other, so the
    // fallback "x" must not replace it.
    EXPECT_EQ(event["environment"], "");
}

TEST(CrashEventTest, ReportWithoutItsHeaderTakesTheFallback)
{
    // With no header the environment comes from the context passed in, and with no time line the
    // timestamp comes from the time passed in.
    const std::optional<QByteArray> encoded = encodeCrashReport(
        QByteArray("kind signal\nsignal 6 SIGABRT\n"), context("fallback", "3"), kTime, QStringLiteral("id"));
    ASSERT_TRUE(encoded);
    const json event = parsed(*encoded);
    EXPECT_EQ(event["environment"], "fallback");
    EXPECT_EQ(event["timestamp"], "2026-01-01T00:00:00.123Z");
    // A report without frames still has the key, holding an empty array.
    EXPECT_EQ(event["backtrace"], json::array());
}

TEST(CrashEventTest, ReportWithoutACrashIsNoEvent)
{
    // A header alone is what a run leaves behind when nothing was appended to it, so it must not
    // become a crash. Empty and unreadable input give no event either.
    const QByteArray header = crashReportHeader(context("", "1"), 1, kTime);
    EXPECT_FALSE(encodeCrashReport(header, context("", "1"), kTime, QStringLiteral("id")));
    EXPECT_FALSE(encodeCrashReport(QByteArray(), context("", "1"), kTime, QStringLiteral("id")));
    EXPECT_FALSE(encodeCrashReport(QByteArray("garbage\x01\x02"), context("", "1"), kTime, QStringLiteral("id")));
}

TEST(CrashEventTest, LocalLogLineIsOneJsonObjectOnOneLine)
{
    const LogLine line{LogLevel::info, QStringLiteral("two\nlines"), {{QStringLiteral("smoke"), true}}, kTime};
    const QByteArray bytes = encodeLocalLogLine(line);
    ASSERT_TRUE(bytes.endsWith('\n'));
    // The line break inside the message is escaped by the JSON encoding, so the single raw one is
    // the terminator. A reader can therefore split the log by lines.
    EXPECT_EQ(bytes.count('\n'), 1);
    EXPECT_EQ(parsed(bytes), (json{{"time", "2026-01-01T00:00:00.123Z"},
                                   {"level", "info"},
                                   {"message", "two\nlines"},
                                   {"attributes", {{"smoke", true}}}}));
}

} // namespace
} // namespace pq::crash
