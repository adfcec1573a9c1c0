/*
 * Drives a hang detector with made-up times, so nothing really waits. A tick either asks for a
 * ping or checks how long the last one has gone unanswered; answered() ends that wait and lets the
 * next tick send again.
 */
#include <gtest/gtest.h>

#include "platform/crash/hangdetector.h"

namespace pq::crash {
namespace {

using namespace std::chrono_literals;

class HangDetectorTest : public ::testing::Test {
protected:
    platform::Instant at(platform::Duration offset) const { return m_start + offset; }

    HangDetector m_detector{4s};
    platform::Instant m_start = platform::Instant(std::chrono::hours(100));
};

TEST_F(HangDetectorTest, AStartupLongerThanTheThresholdIsNoHang)
{
    // The first ping waits until the event loop runs.
    EXPECT_TRUE(m_detector.tick(at(0s)).sendPing);
    // Ten seconds exceed the threshold of four, but the first ping is exempt until it is answered.
    EXPECT_FALSE(m_detector.tick(at(10s)).hang);
    EXPECT_FALSE(m_detector.isArmed());
    m_detector.answered();
    EXPECT_TRUE(m_detector.isArmed());
    EXPECT_TRUE(m_detector.tick(at(10500ms)).sendPing);
}

TEST_F(HangDetectorTest, APingWaitingTheThresholdIsOneHang)
{
    m_detector.tick(at(0s));
    m_detector.answered();
    ASSERT_TRUE(m_detector.tick(at(1s)).sendPing);

    const struct {
        platform::Duration time;
        std::optional<platform::Duration> hang;
    } ticks[] = {
        {1250ms, std::nullopt},
        {4999ms, std::nullopt},
        {5s, 4s},
        {5250ms, std::nullopt},
        {30s, std::nullopt},
    };
    // The ping left at 1 s. At 4999 ms it has waited 3999 ms, too little; at 5 s exactly 4 s,
    // which counts. Later ticks stay silent.
    for (const auto& t : ticks) {
        const HangDetector::Tick tick = m_detector.tick(at(t.time));
        EXPECT_FALSE(tick.sendPing);
        EXPECT_EQ(tick.hang, t.hang) << std::chrono::duration_cast<std::chrono::milliseconds>(t.time).count();
    }
}

TEST_F(HangDetectorTest, AnAnsweredPingStartsAFreshWatch)
{
    m_detector.tick(at(0s));
    m_detector.answered();
    m_detector.tick(at(1s));
    ASSERT_TRUE(m_detector.tick(at(6s)).hang);
    m_detector.answered();

    EXPECT_TRUE(m_detector.tick(at(7s)).sendPing);
    // Only 3 s since the ping at 7 s.
    EXPECT_FALSE(m_detector.tick(at(10s)).hang);
    m_detector.answered();
    EXPECT_TRUE(m_detector.tick(at(10250ms)).sendPing);
    // A second hang is reported again.
    EXPECT_EQ(m_detector.tick(at(15s)).hang, platform::Duration(4750ms));
}

} // namespace
} // namespace pq::crash
