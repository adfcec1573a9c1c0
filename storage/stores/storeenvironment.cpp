#include "storage/stores/storeenvironment.h"

#include "storage/cloud/ubiquitouscachemonitor.h"
#include "storage/stores/storeproblems.h"

namespace pq::storage {

UbiquitousCacheMonitor& StoreEnvironment::containerMonitor() const
{
    return monitor ? *monitor : UbiquitousCacheMonitor::shared();
}

StoreProblems& StoreEnvironment::problemBoard() const
{
    return problems ? *problems : StoreProblems::shared();
}

} // namespace pq::storage
