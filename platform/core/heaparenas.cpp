#include "platform/core/heaparenas.h"

#include <algorithm>

#include <QThread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pq::platform {

void limitHeapArenas()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, std::max(2, QThread::idealThreadCount()));
#endif
}

} // namespace pq::platform
