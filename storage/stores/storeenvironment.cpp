/*
 * Reaches the own-write registry through the monitor, whose full type the header only
 * forward-declares.
 */
#include "storage/stores/storeenvironment.h"

#include "storage/cloud/ubiquitouscachemonitor.h"

namespace pq::storage {

OwnWriteRegistry* StoreEnvironment::ownWrites() const
{
    return monitor ? &monitor->ownWrites() : nullptr;
}

} // namespace pq::storage
