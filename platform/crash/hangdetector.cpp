/*
 * Alternates between starting a ping and timing it: answered() clears the waiting flag, and the
 * next tick() starts a new ping and makes a new hang reportable.
 */
#include "platform/crash/hangdetector.h"

namespace pq::crash {

HangDetector::HangDetector(platform::Duration threshold)
    : m_threshold(threshold)
{
}

HangDetector::Tick HangDetector::tick(platform::Instant now)
{
    Tick tick;
    if (!m_pingWaiting.load()) {
        // Set before the caller posts the ping, so that a quick answer is not overwritten.
        m_pingWaiting.store(true);
        m_pingSentAt = now;
        m_reported = false;
        tick.sendPing = true;
        return tick;
    }
    if (!m_armed.load() || m_reported)
        return tick;
    const platform::Duration waited = now - m_pingSentAt;
    if (waited >= m_threshold) {
        m_reported = true;
        tick.hang = waited;
    }
    return tick;
}

void HangDetector::answered()
{
    m_armed.store(true);
    m_pingWaiting.store(false);
}

} // namespace pq::crash
