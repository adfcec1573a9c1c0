/*
 * Wraps glibc's malloc controls; with another C library the two actions do nothing and the query
 * gives 0.
 */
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

std::size_t freeHeapBytes()
{
#if defined(__GLIBC__)
    return mallinfo2().fordblks;
#else
    return 0;
#endif
}

void releaseFreedHeap()
{
#if defined(__GLIBC__)
    // Zero keeps no spare room at the heap's top.
    malloc_trim(0);
#endif
}

} // namespace pq::platform
