// Process-wide set-up of the decoding and metadata libraries. Every entry
// point of this folder starts them itself; callers only need the thread
// clean-up below.
#pragma once

namespace pq::imageio {

// Starts libvips and Exiv2 once per process, from whichever thread comes
// first. libvips runs each decode on the calling thread only (callers spread
// photos over cores themselves) unless VIPS_CONCURRENCY says otherwise.
void startLibraries();

// Frees libvips' buffers kept for the calling thread; call it when a worker
// thread that decoded images ends.
void releaseThreadResources();

} // namespace pq::imageio
