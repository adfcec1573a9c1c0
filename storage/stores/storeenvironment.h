// What a store works with besides its file: the clock (stamps, waits and
// the cloud-write delay), the container monitor, the seams of its writes and
// the board where its failures are told. The application uses the defaults; tests put in a manual clock,
// their own monitor or failing file operations.
#pragma once

#include "platform/core/clock.h"
#include "platform/core/fileops.h"
#include "storage/cloud/containerfileops.h"

namespace pq::storage {

class StoreProblems;
class UbiquitousCacheMonitor;

struct StoreEnvironment {
    platform::Clock* clock = &platform::Clock::system();
    // None: the application's shared monitor.
    UbiquitousCacheMonitor* monitor = nullptr;
    platform::FileOps* fileOps = &platform::FileOps::system();
    ContainerFileOps* containerOps = &ContainerFileOps::system();
    // Where failures are told; none: the application's board.
    StoreProblems* problems = nullptr;

    UbiquitousCacheMonitor& containerMonitor() const;
    StoreProblems& problemBoard() const;
};

} // namespace pq::storage
