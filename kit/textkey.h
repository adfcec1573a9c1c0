// Text keys of the stores (uris, identity keys, group keys, names) compare
// by canonical equivalence: "é" typed as one code point or as "e" and an
// accent are the same key. They compare and sort by the code points of their
// composed (NFC) forms, which for ASCII is plain byte order. Maps keyed by
// such texts hold the composed form.
//
// Text that is not valid UTF-8 is left as it is (compared by its bytes), so
// that two different undecodable names never collapse into one key.
#pragma once

#include <string>
#include <string_view>

namespace pq::kit {

// The NFC form; the text itself when it is ASCII, already composed, or not
// valid UTF-8.
std::string composedText(std::string_view text);

// -1, 0 or 1.
int compareTexts(std::string_view a, std::string_view b);
bool textsEqual(std::string_view a, std::string_view b);
inline bool textLess(std::string_view a, std::string_view b)
{
    return compareTexts(a, b) < 0;
}

// Without white space and line breaks (the Unicode sets: category Zs,
// U+0009 to U+000D, U+0085, U+2028 and U+2029) at either end.
std::string trimmedText(std::string_view text);

} // namespace pq::kit
