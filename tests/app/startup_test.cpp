/*
 * Checks the order of the start-up steps and the migration of an old list preference. The first
 * test gives runStartup steps that append to a shared log, and a refresh coroutine that stays
 * pending until a flag releases it, so the state can be checked before, during and after that
 * task. The second runs the process's own migration step on a store opened at the settings path.
 */
#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include "app/startup.h"
#include "app/composition/composition.h"
#include "platform/core/apppaths.h"
#include "platform/core/clock.h"
#include "platform/power/fakepowermonitor.h"
#include "platform/core/defaultsstore.h"
#include "support/qtwait.h"

namespace {

using pq::app::StartupSteps;

// A refresh that records its start and ends only when released.
struct HeldRefresh {
    QStringList& log;
    bool released = false;
    bool ended = false;

    // The coroutine keeps using this object after it suspends, so the object has to outlive the
    // task.
    QCoro::Task<> run()
    {
        log.append(QStringLiteral("statistics"));
        while (!released) {
            QTimer timer;
            timer.start(1);
            // Each wait hands control back to the event loop for about 1 ms, which lets the test
            // go on and set the flag.
            co_await timer;
        }
        ended = true;
    }
};

// The steps capture both arguments by reference; log and refresh must outlive the steps and the
// task started from them.
StartupSteps recordingSteps(QStringList& log, HeldRefresh& refresh)
{
    StartupSteps steps;
    steps.startCrashReporting = [&log] { log.append(QStringLiteral("crash")); };
    steps.runCrashReporterSmokeTest = [&log] { log.append(QStringLiteral("smoke")); };
    steps.migrateListFilterDefault = [&log] { log.append(QStringLiteral("migrate")); };
    steps.refreshSharing = [&refresh] { return refresh.run(); };
    return steps;
}

TEST(Startup, RunsCrashApplicationSmokeAndMigrationInOrderThenStartsTheStatisticsTask)
{
    QStringList log;
    HeldRefresh refresh{log};
    const auto task = pq::app::runStartup(recordingSteps(log, refresh), [&log] { log.append(QStringLiteral("application")); });

    // Start-up returned before the statistics task began.
    EXPECT_EQ(log, (QStringList{QStringLiteral("crash"), QStringLiteral("application"), QStringLiteral("smoke"),
                                QStringLiteral("migrate")}));
    ASSERT_TRUE(task.isValid());
    EXPECT_FALSE(task.isFinished());

    // It begins from the event loop and is not awaited by anyone.
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return log.size() == 5; }));
    EXPECT_EQ(log.back(), QStringLiteral("statistics"));
    EXPECT_FALSE(task.isFinished());
    EXPECT_FALSE(refresh.ended);

    refresh.released = true;
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return task.isFinished(); }));
    EXPECT_TRUE(refresh.ended);
    // Still the four synchronous entries plus "statistics": the refresh ran once.
    EXPECT_EQ(log.size(), 5);
}

TEST(Startup, TheProcessMigrationMovesTheLegacyPreferenceOfTheSettingsFile)
{
    auto settings = pq::platform::DefaultsStore::atPath(pq::platform::settingsFilePath());
    pq::platform::FakePowerMonitor power;
    const auto graph = pq::app::compose({.settingsStore = *settings, .clock = pq::platform::Clock::system(), .power = power});
    pq::platform::DefaultsStore& defaults = *settings;
    // The migration is set up with the new key absent and only the old one present.
    defaults.remove(QStringLiteral("dedupListFilter"));
    defaults.setValue(QStringLiteral("dedupDuplicatesOnly"), true);
    StartupSteps::forProcess([&]() -> pq::app::Composition& { return *graph; }).migrateListFilterDefault();
    EXPECT_EQ(defaults.string(QStringLiteral("dedupListFilter")), QStringLiteral("duplicatesOnly"));
    // The old key is kept: its value is carried over to the new key, not taken away.
    EXPECT_TRUE(defaults.contains(QStringLiteral("dedupDuplicatesOnly")));
    // The store sits at the process's settings path, so the keys are removed lest a later test
    // find them.
    defaults.remove(QStringLiteral("dedupListFilter"));
    defaults.remove(QStringLiteral("dedupDuplicatesOnly"));
}

} // namespace
