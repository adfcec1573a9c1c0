// The runner's run state over a real queue and a scripted host whose
// analyses finish when the test says: every operation from every state,
// the loop's end and its startup cap, Stop and Continue while the old loop
// winds down, an intent scan over the background scan, and a new generation
// under a running loop.
#include "session/scanrunner.h"

#include <algorithm>
#include <map>

#include <QPromise>
#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

#include "platform/core/mainthread.h"
#include "platform/core/manualclock.h"
#include "session/support/photos.h"
#include "support/qtwait.h"

namespace pq::session::test {
namespace {

using State = ScanRunner::State;

class ScriptedHost final : public ScanRunner::Host {
public:
    explicit ScriptedHost(ScanQueue& queue) : m_queue(queue) {}

    ScanRunner* runner = nullptr;
    // The next analyses wait until released, by their place in `analysed`.
    int holdNext = 0;
    std::map<std::size_t, QPromise<void>> gates;
    std::vector<std::string> analysed;
    int publications = 0;
    int idlePhases = 0;
    PowerBudget budget = PowerBudget::unlimited;
    int budgetRefreshes = 0;
    // Every task started, to wait for at the end.
    std::vector<platform::TaskHandle> tasks;

    void release(std::size_t call) { gates.at(call).finish(); }

    platform::TaskHandle startHeldTask(HeldTask body, const char* what) override
    {
        std::weak_ptr<int> weak = m_alive;
        tasks.push_back(platform::startOnMainThread(
            [weak, body = std::move(body)](std::stop_token stop) -> QCoro::Task<> {
                std::shared_ptr<void> hold = weak.lock();
                if (!hold || stop.stop_requested())
                    co_return;
                co_await body(std::move(hold), std::move(stop));
            },
            what));
        return tasks.back();
    }

    // Marks the group as analysed, waits when held, and finishes it ready
    // unless stopped, outdated or put back meanwhile.
    QCoro::Task<> analyzeGroup(GroupWorkItem item, std::int64_t generation, std::stop_token stop) override
    {
        const std::size_t call = analysed.size();
        analysed.push_back(item.id);
        m_queue.store(ScanQueue::snapshotOf(item, GroupScanPhase::analyzing(0, std::int64_t(item.assets.size()))));
        if (holdNext > 0) {
            --holdNext;
            QPromise<void>& gate = gates[call];
            gate.start();
            co_await gate.future();
        } else {
            co_await platform::yieldMainThread();
        }
        const GroupScanSnapshot* now = m_queue.snapshot(item.id);
        if (stop.stop_requested() || generation != runner->generation() || !now || !now->phase.isActive())
            co_return;
        m_queue.store(ScanQueue::snapshotOf(item, GroupScanPhase::ready()));
    }

    QCoro::Task<> hydrate(std::int64_t) override { co_return; }
    void forgetCachedGroup(const std::string&) override {}
    QCoro::Task<> deleteStoredStacks(std::set<std::string>) override { co_return; }
    PowerBudget refreshPowerBudget() override
    {
        ++budgetRefreshes;
        return budget;
    }
    void publishGroupScans() override
    {
        m_queue.publish();
        ++publications;
    }
    void updateScanCounters() override {}
    void updateIdlePhase() override { ++idlePhases; }

private:
    ScanQueue& m_queue;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

class Runner : public testing::Test {
protected:
    Runner()
    {
        m_host.runner = &m_runner;
    }

    void TearDown() override
    {
        for (auto& [call, gate] : m_host.gates) {
            if (!gate.future().isFinished())
                gate.finish();
        }
        m_runner.reset();
        // The analyses let go end once resumed: nothing may outlive the host.
        EXPECT_TRUE(runUntil([this] {
            return std::all_of(m_host.tasks.begin(), m_host.tasks.end(),
                               [](const platform::TaskHandle& task) { return task.isFinished(); });
        }));
        m_host.tasks.clear();
        m_host.gates.clear();
        m_host.analysed.clear();
    }

    // `count` groups of two photos, newest first, as a new scope queues them.
    void queueGroups(int count)
    {
        std::vector<GroupWorkItem> items;
        for (int g = count - 1; g >= 0; --g) {
            sources::DedupAssetList assets{photo("g" + std::to_string(g) + "a", 1.7e9 + g * 86400.0),
                                           photo("g" + std::to_string(g) + "b", 1.7e9 + g * 86400.0 + 1)};
            items.push_back(ScanQueue::workItem("g" + std::to_string(g), std::move(assets), QString()));
        }
        m_queue.replace(std::move(items), ScanQueue::Replace::fresh);
        m_runner.advanceGeneration();
    }

    bool runUntil(const std::function<bool()>& condition) { return pq::test::processEventsUntil(condition, 20000); }
    bool loopEnds()
    {
        return runUntil([this] { return !m_runner.loopTask() || m_runner.loopTask()->isFinished(); });
    }
    GroupScanPhase::Kind phaseOf(const std::string& id) const { return m_queue.snapshot(id)->phase.kind(); }

    platform::ManualClock m_clock;
    ScanQueue m_queue;
    ScriptedHost m_host{m_queue};
    ScanRunner m_runner{m_queue, m_host, m_clock};
};

TEST_F(Runner, EveryOperationFromEveryState)
{
    enum class From { idle, scanning, paused };
    enum class Operation { start, pause, continueScan, reset };
    const struct {
        From from;
        Operation operation;
        State state;
        bool canResume;
    } cases[] = {
        {From::idle, Operation::start, State::scanning, false},
        {From::idle, Operation::pause, State::paused, true},
        {From::idle, Operation::continueScan, State::scanning, false},
        {From::idle, Operation::reset, State::idle, false},
        {From::scanning, Operation::start, State::scanning, false},
        {From::scanning, Operation::pause, State::paused, true},
        {From::scanning, Operation::continueScan, State::scanning, false},
        {From::scanning, Operation::reset, State::idle, false},
        {From::paused, Operation::start, State::scanning, false},
        {From::paused, Operation::pause, State::paused, true},
        {From::paused, Operation::continueScan, State::scanning, false},
        {From::paused, Operation::reset, State::idle, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "from " << int(c.from) << ", operation " << int(c.operation));
        TearDown();
        queueGroups(3);
        if (c.from != From::idle) {
            m_host.holdNext = 1;
            m_runner.start(true);
            ASSERT_TRUE(runUntil([&] { return m_host.analysed.size() == 1; }));
            ASSERT_EQ(phaseOf("g2"), GroupScanPhase::Kind::analyzing);
        }
        if (c.from == From::paused)
            m_runner.pause();
        const std::int64_t generation = m_runner.generation();
        m_host.holdNext = 3;
        switch (c.operation) {
        case Operation::start: m_runner.start(false); break;
        case Operation::pause: m_runner.pause(); break;
        case Operation::continueScan: m_runner.continueScan(); break;
        case Operation::reset: m_runner.reset(); break;
        }
        EXPECT_EQ(m_runner.state(), c.state);
        EXPECT_EQ(m_runner.isScanning(), c.state == State::scanning);
        EXPECT_EQ(m_runner.isPaused(), c.state == State::paused);
        EXPECT_EQ(m_runner.canResume(), c.canResume);
        EXPECT_EQ(m_runner.generation(), generation + (c.operation == Operation::reset ? 1 : 0));
        EXPECT_EQ(m_runner.ignoresStartupCap(), c.operation == Operation::continueScan);
        // A loop replaced or stopped gave its group back.
        if (c.from == From::scanning && c.operation != Operation::reset) {
            EXPECT_EQ(phaseOf("g2"), GroupScanPhase::Kind::deferred);
        }
    }
}

TEST_F(Runner, ALoopWalksToItsEndOrPausesAtTheStartupCap)
{
    queueGroups(3);
    m_runner.start(true);
    EXPECT_TRUE(m_runner.isScanning());
    ASSERT_TRUE(loopEnds());
    EXPECT_EQ(m_runner.state(), State::idle);
    EXPECT_FALSE(m_runner.canResume());
    EXPECT_EQ(m_host.analysed, (std::vector<std::string>{"g2", "g1", "g0"}));
    EXPECT_EQ(m_host.idlePhases, 1);
    // The budget was looked at before every group.
    EXPECT_EQ(m_host.budgetRefreshes, 3);

    m_runner.reset();
    m_host.analysed.clear();
    queueGroups(22);
    m_runner.start(true);
    ASSERT_TRUE(loopEnds());
    EXPECT_EQ(m_runner.state(), State::paused);
    EXPECT_TRUE(m_runner.canResume());
    EXPECT_EQ(m_host.analysed.size(), 20u);
    EXPECT_EQ(phaseOf("g0"), GroupScanPhase::Kind::deferred);

    m_runner.continueScan();
    EXPECT_TRUE(m_runner.ignoresStartupCap());
    ASSERT_TRUE(loopEnds());
    EXPECT_EQ(m_runner.state(), State::idle);
    EXPECT_EQ(m_host.analysed.size(), 22u);
    // A loop that walked to its end puts the cap back in force.
    EXPECT_FALSE(m_runner.ignoresStartupCap());
}

TEST_F(Runner, TheOldLoopWindingDownAfterStopLeavesTheNewLoopsState)
{
    queueGroups(2);
    m_host.holdNext = 1;
    m_runner.start(true);
    ASSERT_TRUE(runUntil([&] { return m_host.analysed.size() == 1; }));
    const platform::TaskHandle old = *m_runner.loopTask();
    m_runner.pause();
    EXPECT_EQ(m_runner.state(), State::paused);
    m_host.holdNext = 1;
    m_runner.continueScan();
    // The new loop takes the group back up and waits on it; then the old one ends.
    ASSERT_TRUE(runUntil([&] { return m_host.analysed.size() == 2; }));
    m_host.release(0);
    ASSERT_TRUE(runUntil([&] { return old.isFinished(); }));
    EXPECT_EQ(m_runner.state(), State::scanning);
    EXPECT_EQ(phaseOf("g1"), GroupScanPhase::Kind::analyzing);
    m_host.release(1);
    ASSERT_TRUE(loopEnds());
    EXPECT_EQ(m_runner.state(), State::idle);
    EXPECT_EQ(m_host.analysed, (std::vector<std::string>{"g1", "g1", "g0"}));
}

TEST_F(Runner, ANewGenerationUnderARunningLoopLeavesTheStateToItsOwner)
{
    queueGroups(2);
    m_host.holdNext = 1;
    m_runner.start(true);
    ASSERT_TRUE(runUntil([&] { return m_host.analysed.size() == 1; }));
    const platform::TaskHandle old = *m_runner.loopTask();
    const int idlePhases = m_host.idlePhases;
    m_runner.reset();
    EXPECT_EQ(m_runner.state(), State::idle);
    m_host.release(0);
    ASSERT_TRUE(runUntil([&] { return old.isFinished(); }));
    // The stale loop wrote nothing and took no exit.
    EXPECT_EQ(m_runner.state(), State::idle);
    EXPECT_EQ(phaseOf("g1"), GroupScanPhase::Kind::analyzing);
    EXPECT_EQ(m_host.idlePhases, idlePhases);
    EXPECT_EQ(m_host.analysed.size(), 1u);
}

TEST_F(Runner, AnIntentScanRunsBesideTheBackgroundScan)
{
    queueGroups(3);
    m_host.holdNext = 1;
    m_runner.start(true);
    ASSERT_TRUE(runUntil([&] { return m_host.analysed.size() == 1; }));

    m_runner.requestIntentScan("g0", false);
    ASSERT_TRUE(m_runner.intent());
    EXPECT_EQ(m_runner.intent()->groupID, u"g0");
    EXPECT_EQ(m_runner.state(), State::scanning);
    EXPECT_FALSE(m_runner.canResume());
    EXPECT_TRUE(m_runner.tracks(QStringLiteral("g0")));
    EXPECT_FALSE(m_runner.tracks(QStringLiteral("g2")));
    EXPECT_EQ(m_runner.leafProgress()->groupID, u"g0");

    // Past the start delay the intent scan analyses its group and ends.
    ASSERT_TRUE(runUntil([&] { return m_clock.activeTimerCount() > 0; }));
    m_clock.advance(ScanRunner::intentStartDelay);
    ASSERT_TRUE(runUntil([&] { return !m_runner.intent(); }));
    EXPECT_EQ(phaseOf("g0"), GroupScanPhase::Kind::ready);
    EXPECT_EQ(m_runner.state(), State::scanning);

    // The background loop goes on and passes over the group done for the
    // user; with every group of the startup prefix finished before its last
    // pass it stops there, and with nothing left it is not paused.
    m_host.release(0);
    ASSERT_TRUE(loopEnds());
    EXPECT_EQ(m_runner.state(), State::idle);
    EXPECT_FALSE(m_runner.canResume());
    EXPECT_EQ(m_host.analysed, (std::vector<std::string>{"g2", "g0", "g1"}));
}

TEST_F(Runner, RegisteredGroupsEndARunningScanWhenNoneIsForTheBackground)
{
    queueGroups(2);
    m_host.holdNext = 1;
    m_runner.start(true);
    ASSERT_TRUE(runUntil([&] { return m_host.analysed.size() == 1; }));
    const std::int64_t generation = m_runner.generation();

    // Only a catch-all group now: nothing the background scan takes up.
    m_queue.replace({ScanQueue::workItem("loc:none", {photo("n1", 1), photo("n2", 2)}, QString())},
                    ScanQueue::Replace::registration, true);
    m_runner.registered(true);
    EXPECT_EQ(m_runner.generation(), generation + 1);
    EXPECT_EQ(m_runner.loopTask(), nullptr);
    // The prefix holds a pending group: stopped, not paused; the background
    // scan would pass it over, so there is nothing to resume.
    EXPECT_EQ(m_runner.state(), State::idle);
    EXPECT_FALSE(m_runner.canResume());
    EXPECT_EQ(phaseOf("g1"), GroupScanPhase::Kind::deferred);
}

} // namespace
} // namespace pq::session::test
