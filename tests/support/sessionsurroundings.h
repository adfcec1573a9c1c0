// What a session is made with in the tests, beside its catalog and sources:
// defaults in memory, a power monitor the test sets, a manual clock and the
// container monitor on it. Fixtures derive from it and use the four by name.
#pragma once

#include <memory>

#include "platform/core/defaultsstore.h"
#include "platform/core/manualclock.h"
#include "platform/power/fakepowermonitor.h"
#include "session/pelloquintsession.h"
#include "sources/folders/folderimagemetadata.h"
#include "storage/cloud/ubiquitouscachemonitor.h"

namespace pq::test {

class SessionSurroundings {
public:
    // Without statistics; a test adds its stores.
    session::SessionEnvironment environment()
    {
        return session::SessionEnvironment{
            .defaults = *m_defaults, .power = m_power, .clock = m_clock, .containerMonitor = m_containerMonitor,
            .folderMetadata = sources::FolderMetadataMemo::shared()};
    }

    std::unique_ptr<platform::DefaultsStore> m_defaults = platform::DefaultsStore::inMemory();
    platform::FakePowerMonitor m_power;
    platform::ManualClock m_clock;
    storage::UbiquitousCacheMonitor m_containerMonitor{m_clock};
};

} // namespace pq::test
