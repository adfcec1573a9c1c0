// Marks where work passes from one thread to another through Qt's own
// queues (a thread pool's queue, posted events). Qt is not built with
// ThreadSanitizer, so the locks inside it that order the two sides are
// invisible to it; the handing side releases an address the work owns and
// the receiving side acquires it before touching the work. Outside a
// ThreadSanitizer build both do nothing.
//
// Threads: any.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define PQ_HANDOFF_ANNOTATED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PQ_HANDOFF_ANNOTATED 1
#endif
#endif

#ifdef PQ_HANDOFF_ANNOTATED
#include <sanitizer/tsan_interface.h>
#endif

namespace pq::platform {

// Before handing `token`'s work to another thread.
inline void handOffRelease([[maybe_unused]] const void* token)
{
#ifdef PQ_HANDOFF_ANNOTATED
    __tsan_release(const_cast<void*>(token));
#endif
}

// On the receiving thread, before the work is touched.
inline void handOffAcquire([[maybe_unused]] const void* token)
{
#ifdef PQ_HANDOFF_ANNOTATED
    __tsan_acquire(const_cast<void*>(token));
#endif
}

} // namespace pq::platform
