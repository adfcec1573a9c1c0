// Small text helpers shared by every layer that keys on uris and names.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace pq::kit {

// True when no byte has its high bit set; eight bytes at a time, since this
// runs for every uri of every sort and key lookup.
inline bool isAscii(std::string_view text)
{
    const char* p = text.data();
    std::size_t n = text.size();
    std::uint64_t high = 0;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        high |= word;
    }
    for (; n > 0; ++p, --n)
        high |= static_cast<unsigned char>(*p);
    return (high & 0x8080808080808080ull) == 0;
}

} // namespace pq::kit
