// What a store works with besides its file: the clock (stamps, waits and
// the cloud-write delay), the synced folder, the container monitor, the
// seams of its writes and the board where its failures are told. The composition gives the
// application's monitor and board; tests put in a manual clock, their own
// monitor and board, or failing file operations.
#pragma once

#include "platform/core/clock.h"
#include "platform/core/fileops.h"
#include "storage/cloud/containerfileops.h"
#include "storage/cloud/syncedfolder.h"

namespace pq::storage {

class OwnWriteRegistry;
class StoreProblems;
class UbiquitousCacheMonitor;

struct StoreEnvironment {
    explicit StoreEnvironment(platform::Clock& clock) : clock(&clock) {}

    platform::Clock* clock;
    // Where the synced copies are kept, and below which every walk is
    // link-free; none: no synced copy.
    SyncedFolder syncedFolder = {};
    // None: no monitor (nothing waits for the container's gathering, and
    // writes into it are noted nowhere).
    UbiquitousCacheMonitor* monitor = nullptr;
    platform::FileOps* fileOps = &platform::FileOps::system();
    ContainerFileOps* containerOps = &ContainerFileOps::system();
    // Where failures are told; none: nowhere.
    StoreProblems* problems = nullptr;

    // Where the container writes are noted: the monitor's; none without one.
    OwnWriteRegistry* ownWrites() const;
};

} // namespace pq::storage
