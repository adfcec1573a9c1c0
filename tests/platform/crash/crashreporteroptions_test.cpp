/*
 * Checks the decisions a crash reporter rests on without starting one: which log lines pass, which
 * options result from endpoint, environment and arguments, which tags and extras an event carries,
 * and which endpoints may receive uploads. Each test calls a function directly and compares its
 * result with a fixed value or a table of cases. Many of the cases are near misses, since the
 * rules are meant to be exact.
 */
#include <gtest/gtest.h>

#include "platform/crash/crashreporteroptions.h"
#include "platform/crash/crashscope.h"
#include "platform/crash/eventuploader.h"

namespace pq::crash {
namespace {

// One row per log level, with whether a line of that level survives the filter.
struct LevelCase {
    LogLevel level;
    bool kept;
};

class DropVerboseLogsTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(DropVerboseLogsTest, KeepsInfoAndAboveUnchanged)
{
    // Carries attributes and a time as well as text, so the comparison below covers more than the
    // message.
    const LogLine line{GetParam().level,
                       QStringLiteral("Dual iCloud metadata query started"),
                       {{QStringLiteral("count"), 3}, {QStringLiteral("cloud"), true}},
                       platform::WallTime(std::chrono::seconds(1767225600))};
    // An empty result means the line is dropped; a kept line comes back as a value.
    const std::optional<LogLine> result = dropVerboseLogs(line);
    ASSERT_EQ(result.has_value(), GetParam().kept);
    if (result) {
        EXPECT_EQ(*result, line);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, DropVerboseLogsTest,
                         ::testing::Values(LevelCase{LogLevel::trace, false}, LevelCase{LogLevel::debug, false},
                                           LevelCase{LogLevel::info, true}, LevelCase{LogLevel::warn, true},
                                           LevelCase{LogLevel::error, true}, LevelCase{LogLevel::fatal, true}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                             // googletest requires the generated names to be unique and to hold
                             // only letters, digits and underscores, so the level names must stay
                             // that way.
                             return std::string(logLevelName(info.param.level));
                         });

TEST(CrashReporterOptionsTest, RunsWithTheApplicationsOptions)
{
    // The environment is given as an empty string and has to stay empty, with no default put in
    // its place.
    const CrashReporterOptions options =
        crashReporterOptions(QStringLiteral("https://reports.example/events"), QStringLiteral(""), {});
    EXPECT_EQ(options.endpoint, QStringLiteral("https://reports.example/events"));
    EXPECT_TRUE(options.environment.isEmpty());
    EXPECT_TRUE(options.enableCrashHandler);
    EXPECT_TRUE(options.enableAppHangTracking);
    EXPECT_EQ(options.hangThreshold, std::chrono::milliseconds(4000));
    EXPECT_TRUE(options.enableUncaughtExceptionReporting);
    EXPECT_DOUBLE_EQ(options.tracesSampleRate, 0.2);
    EXPECT_TRUE(options.enableLogs);
    EXPECT_FALSE(options.sendDefaultPii);
    EXPECT_FALSE(options.debug);
    // Fatal on failure, because the next two checks call the hook.
    ASSERT_TRUE(options.beforeSendLog);
    // Debug and info lie on either side of the cut, which shows that the hook drops the same
    // levels as the filter tested above.
    EXPECT_FALSE(options.beforeSendLog(LogLine{LogLevel::debug, QStringLiteral("x"), {}, {}}).has_value());
    EXPECT_TRUE(options.beforeSendLog(LogLine{LogLevel::info, QStringLiteral("x"), {}, {}}).has_value());
}

// The argument may stand anywhere in the list but has to match exactly: an added value, other
// capitals or a single dash leave debug output off.
TEST(CrashReporterOptionsTest, DebugOutputOnlyWithTheExactArgument)
{
    const struct {
        QStringList arguments;
        bool debug;
    } cases[] = {
        {{QStringLiteral("pelloquintar")}, false},
        {{QStringLiteral("pelloquintar"), QStringLiteral("--crash-reporter-debug")}, true},
        {{QStringLiteral("pelloquintar"), QStringLiteral("--crash-reporter-smoke-test"),
          QStringLiteral("--crash-reporter-debug")},
         true},
        {{QStringLiteral("pelloquintar"), QStringLiteral("--crash-reporter-debug=1")}, false},
        {{QStringLiteral("pelloquintar"), QStringLiteral("--Crash-Reporter-Debug")}, false},
        {{QStringLiteral("pelloquintar"), QStringLiteral("-crash-reporter-debug")}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(crashReporterOptions({}, {}, c.arguments).debug, c.debug) << c.arguments.join(u' ').toStdString();
}

TEST(CrashScopeTest, TagsNameTheOrganisationProjectAndPlatform)
{
    CrashScope scope;
    // No versions are passed, so the tags have to be there without them. The whole map is
    // compared, and an additional tag fails too.
    configureCrashReporterScope(scope, {});
    const std::map<QString, QString> tags{{QStringLiteral("organization"), QStringLiteral("quorvenhall")},
                                          {QStringLiteral("project"), QStringLiteral("pelloquintar")},
                                          {QStringLiteral("platform"), QStringLiteral("linux")}};
    EXPECT_EQ(scope.tags, tags);
}

// The two versions are independent: either may be missing without affecting the other, and a
// missing one leaves no key behind.
TEST(CrashScopeTest, ExtrasOnlyForTheVersionsThatArePresent)
{
    const QString marketing = QStringLiteral("app.marketing_version");
    const QString build = QStringLiteral("app.build");
    const struct {
        BundleVersions versions;
        std::map<QString, QString> extras;
    } cases[] = {
        {{QStringLiteral("1.4"), QStringLiteral("212")}, {{marketing, QStringLiteral("1.4")}, {build, QStringLiteral("212")}}},
        {{QStringLiteral("1.4"), std::nullopt}, {{marketing, QStringLiteral("1.4")}}},
        {{std::nullopt, QStringLiteral("212")}, {{build, QStringLiteral("212")}}},
        {{std::nullopt, std::nullopt}, {}},
    };
    for (const auto& c : cases) {
        // A new scope for each case, or the extras of an earlier one could still be in the map.
        CrashScope scope;
        configureCrashReporterScope(scope, c.versions);
        EXPECT_EQ(scope.extras, c.extras);
        EXPECT_EQ(scope.tags.size(), 3u);
    }
}

TEST(CrashScopeTest, TheBuildsVersionsComeFromTheProject)
{
    const BundleVersions versions = BundleVersions::fromBuild();
    ASSERT_TRUE(versions.marketingVersion.has_value());
    // The marketing version must hold text, while the build only has to be present.
    EXPECT_FALSE(versions.marketingVersion->isEmpty());
    EXPECT_TRUE(versions.build.has_value());
}

TEST(UploadEndpointTest, OnlyHttpsOrPlainHttpToThisMachine)
{
    const struct {
        const char* text;
        bool usable;
    } cases[] = {
        {"https://reports.example/api/events", true},
        {"  https://reports.example/events  ", true},
        {"http://127.0.0.1:8123/events", true},
        {"http://localhost:8123/events", false},
        {"http://reports.example/events", false},
        {"http://127.0.0.2/events", false},
        {"HTTPS://reports.example/events", false},
        {"ftp://reports.example/events", false},
        {"file:///tmp/events", false},
        {"https:///events", false},
        {"https://reports.example/events#x", false},
        {"reports.example", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uploadEndpoint(QString::fromLatin1(c.text)).has_value(), c.usable) << c.text;
}

} // namespace
} // namespace pq::crash
