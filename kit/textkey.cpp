/*
 * Decides when two texts are the same key, how keys sort, and what is cut from their ends.
 * Comparison runs through composedText, which tries the cheap ASCII test first, then the encoding,
 * and only then asks ICU to compose. An ICU failure yields the text as given, so callers see no
 * error.
 */
#include "kit/textkey.h"

#include <cstdint>
#include <cstring>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "kit/text.h"

namespace pq::kit {

namespace {

bool isValidUtf8(std::string_view s)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto length = static_cast<std::int32_t>(s.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

bool isWhiteSpaceOrNewline(UChar32 c)
{
    // Tabs and line breaks are not in category Zs, hence the explicit list; the no-break space
    // U+00A0 is in it and gets trimmed.
    return (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029
           || u_charType(c) == U_SPACE_SEPARATOR;
}

} // namespace

std::string composedText(std::string_view text)
{
    // The size test must come before isValidUtf8, which narrows the length to 32 bits. Invalid
    // text must stop here because fromUTF8 would turn its bad bytes into U+FFFD and make different
    // names equal.
    if (isAscii(text) || static_cast<std::int64_t>(text.size()) > INT32_MAX || !isValidUtf8(text))
        return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return std::string(text);
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    if (nfc->isNormalized(source, status) && U_SUCCESS(status))
        return std::string(text);
    // ICU calls do nothing when handed a failed status, so an error from the check above is
    // cleared first.
    status = U_ZERO_ERROR;
    const icu::UnicodeString result = nfc->normalize(source, status);
    if (U_FAILURE(status))
        return std::string(text);
    std::string out;
    result.toUTF8String(out);
    return out;
}

int compareTexts(std::string_view a, std::string_view b)
{
    int c;
    if (a == b)
        return 0;
    if (isAscii(a) && isAscii(b)) {
        c = a.compare(b);
    } else {
        // UTF-8 byte order is code point order. "e" with U+0301 (65 CC 81) composes to C3 A9 and
        // so equals a typed "é".
        c = composedText(a).compare(composedText(b));
    }
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool textsEqual(std::string_view a, std::string_view b)
{
    return compareTexts(a, b) == 0;
}

std::string trimmedText(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !isWhiteSpaceOrNewline(c))
            break;
        start = next;
    }
    std::int32_t end = length;
    // Bounded by start, so text of white space alone ends as an empty string; " a " gives start 1
    // and end 2.
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !isWhiteSpaceOrNewline(c))
            break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

} // namespace pq::kit
