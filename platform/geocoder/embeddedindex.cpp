#include "platform/geocoder/embeddedindex.h"

#ifndef PQ_GEOCODER_INDEX_FILE
#error "PQ_GEOCODER_INDEX_FILE must name the generated place index"
#endif

// The assembler copies the file in as it is: far quicker to build than a
// generated array of several megabytes. (ccache sees .incbin and leaves this
// file to the compiler, so a new index is never hidden by a cached object.)
asm(".pushsection .rodata\n"
    ".balign 16\n"
    ".globl pq_geocoder_index_begin\n"
    ".hidden pq_geocoder_index_begin\n"
    ".globl pq_geocoder_index_end\n"
    ".hidden pq_geocoder_index_end\n"
    "pq_geocoder_index_begin:\n"
    ".incbin \"" PQ_GEOCODER_INDEX_FILE "\"\n"
    "pq_geocoder_index_end:\n"
    ".popsection\n");

extern "C" __attribute__((visibility("hidden"))) const std::byte pq_geocoder_index_begin[];
extern "C" __attribute__((visibility("hidden"))) const std::byte pq_geocoder_index_end[];

namespace pq::geocoder {

std::span<const std::byte> embeddedPlaceIndex()
{
    return {pq_geocoder_index_begin, pq_geocoder_index_end};
}

} // namespace pq::geocoder
