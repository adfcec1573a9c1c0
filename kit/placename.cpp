/*
 * Joins city and country into one display text and trims Unicode white space from both ends of
 * UTF-8 names. Trimming walks inward from each end: decodeAt reads the code point at the front,
 * previousStart finds the one at the back, and isWhiteSpace decides whether the walk goes on. The
 * cut falls on the boundaries these walks reach, so white space inside a name stays.
 */
#include "kit/placename.h"

namespace pq::kit {

namespace {

bool isWhiteSpace(char32_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// The code point that starts at `pos` and its length; a byte that does not
// start a well-formed sequence counts as one non-space unit, so broken text is
// kept as it is rather than cut.
char32_t decodeAt(std::string_view s, size_t pos, size_t& length)
{
    // `pos` must be below s.size(). The cast keeps bytes above 0x7F from turning negative where
    // char is signed.
    const auto b0 = static_cast<unsigned char>(s[pos]);
    length = 1;
    if (b0 < 0x80)
        return b0;
    int extra = 0;
    char32_t c = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        c = b0 & 0x07;
    } else {
        return 0xFFFD;
    }
    if (pos + extra >= s.size())
        return 0xFFFD;
    for (int i = 1; i <= extra; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80)
            return 0xFFFD;
        // Each continuation byte adds six bits: E3 80 80 starts as 0x3, becomes 0xC0, then 0x3000,
        // which is white space.
        c = (c << 6) | (b & 0x3F);
    }
    length = static_cast<size_t>(extra) + 1;
    return c;
}

// Start of the code point that ends just before `end`.
size_t previousStart(std::string_view s, size_t end)
{
    // `end` must be above 0. The walk back stops at end - 4, the longest sequence's start.
    size_t start = end - 1;
    const size_t limit = end >= 4 ? end - 4 : 0;
    while (start > limit && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
        --start;
    size_t length = 0;
    decodeAt(s, start, length);
    return start + length == end ? start : end - 1;
}

} // namespace

std::optional<std::string> PlaceName::displayName() const
{
    // An empty string counts as unknown, but one of only spaces does not, since nothing is trimmed
    // here.
    const bool hasCity = city && !city->empty();
    const bool hasCountry = country && !country->empty();
    if (hasCity && hasCountry)
        return *city + ", " + *country;
    if (hasCity)
        return city;
    if (hasCountry)
        return country;
    return std::nullopt;
}

std::optional<std::string> trimmedPlaceName(std::string_view name)
{
    size_t begin = 0;
    while (begin < name.size()) {
        size_t length = 0;
        if (!isWhiteSpace(decodeAt(name, begin, length)))
            break;
        begin += length;
    }
    // Whole code points are tested because "à" ends in byte 0xA0, which is white space only as a
    // code point.
    size_t end = name.size();
    while (end > begin) {
        const size_t start = previousStart(name, end);
        size_t length = 0;
        if (!isWhiteSpace(decodeAt(name, start, length)) || start + length != end)
            break;
        end = start;
    }
    if (begin >= end)
        return std::nullopt;
    return std::string(name.substr(begin, end - begin));
}

std::optional<std::string> trimmedPlaceName(const std::optional<std::string>& name)
{
    if (!name)
        return std::nullopt;
    return trimmedPlaceName(std::string_view(*name));
}

} // namespace pq::kit
