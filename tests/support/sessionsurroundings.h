// What a session is made with in the tests, beside its catalog and sources:
// the application's object graph (app::compose) over defaults in memory, a
// power monitor the test sets, a manual clock and store folders of its own
// (storeFolders(): decisions, caches, catalog and statistics below a
// temporary folder, no other test's, with the home trash and a synced folder
// beside them; the synced folder is there only once a test makes it),
// commits not recorded. Fixtures derive from it and use the defaults, the
// power monitor, the clock and the graph's container monitor by name.
#pragma once

#include <memory>

#include "app/composition/composition.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/manualclock.h"
#include "platform/power/fakepowermonitor.h"
#include "session/pelloquintsession.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "support/storefolders.h"

namespace pq::test {

class SessionSurroundings {
public:
    // Without statistics; a test adds its stores.
    session::SessionEnvironment environment() { return m_graph->sessionEnvironment(nullptr); }
    // The folders the graph's sessions keep their stores in.
    const platform::StoreFolders& storeFolders() const { return m_graph->storeFolders(); }

    // First, so that it goes last.
    OwnStoreFolders m_ownFolders;
    std::unique_ptr<platform::DefaultsStore> m_defaults = platform::DefaultsStore::inMemory();
    platform::FakePowerMonitor m_power;
    platform::ManualClock m_clock;
    std::unique_ptr<app::Composition> m_graph = app::compose({.settingsStore = *m_defaults,
                                                              .clock = m_clock,
                                                              .power = m_power,
                                                              .storeFolders = m_ownFolders.folders(),
                                                              .syncedFolder = m_ownFolders.syncedFolder(),
                                                              .homeTrash = m_ownFolders.homeTrash(),
                                                              .recordStatistics = false});
    storage::UbiquitousCacheMonitor& m_containerMonitor = m_graph->containerMonitor();
};

} // namespace pq::test
