// How the allocator's heaps hold the process's memory.
#pragma once

#include <cstddef>

namespace pq::platform {

// At most one heap per core. By default glibc gives up to eight per core,
// one to each thread that allocates, and every heap keeps the memory its
// thread freed for that thread alone. Call once, at the start of main(),
// before threads start.
void limitHeapArenas();

// The bytes freed inside the heaps and still held by the process; 0 where
// the allocator does not say.
std::size_t freeHeapBytes();

// Gives the heaps' free pages back to the system. Takes every heap's lock in
// turn: call it on a worker thread.
void releaseFreedHeap();

} // namespace pq::platform
