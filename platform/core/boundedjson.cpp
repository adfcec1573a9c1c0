/*
 * Measures bracket depth in one pass with constant memory, so that parseBoundedJson can refuse
 * text before parsing it.
 */
#include "platform/core/boundedjson.h"

namespace pq::platform {

const char* jsonTooDeepMessage()
{
    // Fixed text: it must change together with kJsonNestingLimit.
    return "nested more than 256 levels deep";
}

bool jsonNestsDeeperThan(std::string_view text, std::size_t limit)
{
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // Skips just the character after a backslash, so the quote in "a\"[" does not end the
            // string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // With limit 2, "[[" passes and the third "[" answers true.
            if (++depth > limit)
                return true;
            break;
        case ']':
        case '}':
            // Stray closers must not wrap the unsigned depth.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace pq::platform
