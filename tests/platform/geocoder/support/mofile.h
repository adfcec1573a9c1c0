// Writes small gettext catalogues (.mo) for tests, in either byte order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pq::geocoder::testing {

// Returns the whole catalogue as bytes: a header, two tables of length and offset, then the
// strings. Keys are sorted because gettext readers may look them up by binary search.
inline std::string moFile(std::vector<std::pair<std::string, std::string>> messages, bool bigEndian = false)
{
    std::sort(messages.begin(), messages.end());
    std::string out;
    const auto word = [&](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            // Shifting by hand gives the chosen byte order on any machine.
            const int shift = bigEndian ? 24 - 8 * i : 8 * i;
            out.push_back(char((value >> shift) & 0xff));
        }
    };
    const auto count = std::uint32_t(messages.size());
    // The header is seven words of 4 bytes. With two messages the tables start at 28 and 44 and
    // the strings at 60.
    const std::uint32_t originals = 28;
    const std::uint32_t translations = originals + 8 * count;
    std::uint32_t strings = translations + 8 * count;
    word(0x950412de);
    word(0);
    word(count);
    word(originals);
    word(translations);
    word(0); // no hash table
    word(0);
    std::string data;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> keys, values;
    for (const auto& [key, value] : messages) {
        // The length leaves out the closing zero byte, but the data includes it, so the next
        // offset counts it.
        keys.push_back({std::uint32_t(key.size()), strings + std::uint32_t(data.size())});
        data += key;
        data.push_back('\0');
    }
    for (const auto& [key, value] : messages) {
        values.push_back({std::uint32_t(value.size()), strings + std::uint32_t(data.size())});
        data += value;
        data.push_back('\0');
    }
    for (const auto& [length, offset] : keys) {
        word(length);
        word(offset);
    }
    for (const auto& [length, offset] : values) {
        word(length);
        word(offset);
    }
    return out + data;
}

} // namespace pq::geocoder::testing
