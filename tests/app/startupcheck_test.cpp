// The start-up check's guards around the window: the environment as main()
// found it, and the bound on quitting.
#include <atomic>
#include <chrono>
#include <future>

#include <QStringList>

#include <gtest/gtest.h>

#include "app/startupcheck.h"

namespace {

using namespace std::chrono_literals;

struct EnvironmentCase {
    const char* name;
    // Before the snapshot; null: unset.
    const char* before;
    // After it; null: unset.
    const char* after;
    bool changed;
};

class EnvironmentSince : public ::testing::TestWithParam<EnvironmentCase> {};

void assign(const char* name, const char* value)
{
    if (value)
        qputenv(name, value);
    else
        qunsetenv(name);
}

TEST_P(EnvironmentSince, NamesWhatWasSetChangedOrRemoved)
{
    const EnvironmentCase& c = GetParam();
    const char* name = "PQ_STARTUP_CHECK_TEST_VARIABLE";
    assign(name, c.before);
    const auto snapshot = pq::app::EnvironmentSnapshot::now();
    assign(name, c.after);
    const QStringList changed = snapshot.changedSince();
    qunsetenv(name);
    EXPECT_EQ(changed, c.changed ? QStringList{QString::fromLatin1(name)} : QStringList()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, EnvironmentSince,
                         ::testing::Values(EnvironmentCase{"set", nullptr, "threaded", true},
                                           EnvironmentCase{"changed", "basic", "threaded", true},
                                           EnvironmentCase{"removed", "basic", nullptr, true},
                                           EnvironmentCase{"set to empty", nullptr, "", true},
                                           EnvironmentCase{"written again as it was", "basic", "basic", false},
                                           EnvironmentCase{"never there", nullptr, nullptr, false}));

TEST(QuitDeadline, ItsCallbackRunsWhenTheQuitOutlastsTheLimit)
{
    std::promise<void> expired;
    pq::app::QuitDeadline deadline(50ms, [&] { expired.set_value(); });
    // A quit that hangs: the deadline is never destroyed while waited on.
    EXPECT_EQ(expired.get_future().wait_for(30s), std::future_status::ready);
}

TEST(QuitDeadline, AQuitWithinTheLimitNeverCallsIt)
{
    std::atomic<bool> expired = false;
    {
        pq::app::QuitDeadline deadline(30s, [&] { expired = true; });
    }
    // Its thread is joined: the callback can no longer run.
    EXPECT_FALSE(expired);
}

} // namespace
