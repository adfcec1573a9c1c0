// How many heaps the allocator keeps for the process's threads.
#pragma once

namespace pq::platform {

// At most one heap per core. By default glibc gives up to eight per core,
// one to each thread that allocates, and every heap keeps the memory its
// thread freed: the window's threads (pools, stores, the renderer, the
// image libraries') held about a hundred megabytes that way at 50,000
// photos. Call once, at the start of main(), before threads start.
void limitHeapArenas();

} // namespace pq::platform
