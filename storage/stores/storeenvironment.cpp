#include "storage/stores/storeenvironment.h"

#include "storage/cloud/ubiquitouscachemonitor.h"

namespace pq::storage {

UbiquitousCacheMonitor& StoreEnvironment::containerMonitor() const
{
    return monitor ? *monitor : UbiquitousCacheMonitor::shared();
}

} // namespace pq::storage
