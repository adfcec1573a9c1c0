// Names for what a thread runs, so that a watcher of the main thread's turns
// (the window bench preloads one) can tell which task a long turn belonged
// to. A name follows the work across the hops of this layer: work posted to
// the main thread, work started on a pool, a yield and the continuation of
// an awaited pool future each carry on under the name that was current
// where they were made.
//
// Threads: any; the name is the calling thread's own. Without a watcher a
// name costs a thread-local write.
#pragma once

namespace pq::platform {

// From now on the calling thread runs `name` (nullptr: nothing named).
void nameWork(const char* name);
// The same name for a text that need not outlive the call.
const char* internedWorkName(const char* name);
// The name the calling thread runs under.
const char* currentWorkName();

} // namespace pq::platform

// A watcher defines this; it hears each name given on any thread.
extern "C" using PqWorkNameHook = void (*)(const char* name);
