/*
 * Reads the leading assets array of a JSON text in one pass, without building a document tree, and
 * accepts just one layout: fixed key order, no whitespace. A cursor moves over the text while each
 * entry's fields are matched in turn and copied into a decision. The first mismatch gives up the
 * whole read with nullopt, so a partial list is never returned. On success the result also carries
 * the offset where the array ended, since what follows it is not looked at here.
 */
#include "decisions/canonicalassetsreader.h"

#include <cstdint>
#include <limits>
#include <string>

#include "storage/json/storejson.h"

namespace pq::decisions {

namespace {

// The length of the UTF-8 sequence at `at`, as a strict JSON reader takes it
// (no overlong forms, no surrogates, nothing above U+10FFFF); 0 when it is
// not one.
std::size_t utf8Length(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto follows = [&](std::size_t i, unsigned char low, unsigned char high) {
        return i < text.size() && byte(i) >= low && byte(i) <= high;
    };
    // Needs `at` inside the text; the continuation bytes are bounds-checked by `follows`, so a
    // sequence cut off at the end gives 0.
    const unsigned char lead = byte(at);
    if (lead >= 0xc2 && lead <= 0xdf)
        return follows(at + 1, 0x80, 0xbf) ? 2 : 0;
    if (lead >= 0xe0 && lead <= 0xef) {
        // The second byte's range narrows for two leads: E0 80 80 would be an overlong form, and
        // ED A0 80 would be the surrogate U+D800.
        const unsigned char low = lead == 0xe0 ? 0xa0 : 0x80;
        const unsigned char high = lead == 0xed ? 0x9f : 0xbf;
        return follows(at + 1, low, high) && follows(at + 2, 0x80, 0xbf) ? 3 : 0;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        // Same narrowing for four bytes: F0 80 starts an overlong form, and F4 90 would begin at
        // U+110000.
        const unsigned char low = lead == 0xf0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xf4 ? 0x8f : 0xbf;
        return follows(at + 1, low, high) && follows(at + 2, 0x80, 0xbf) && follows(at + 3, 0x80, 0xbf) ? 4 : 0;
    }
    return 0;
}

class Cursor {
public:
    explicit Cursor(std::string_view text) : m_text(text) {}

    std::size_t at() const { return m_at; }
    bool next(char c) const { return m_at < m_text.size() && m_text[m_at] == c; }

    // Moves only on a full match, so a failed call doubles as a test and the caller can try
    // another literal at the same place. The position never passes the end of the text, which
    // keeps substr from throwing.
    bool literal(std::string_view expected)
    {
        if (m_text.substr(m_at, expected.size()) != expected)
            return false;
        m_at += expected.size();
        return true;
    }

    // A string: printable ASCII and UTF-8, with only "\/" escaped (as the
    // writer escapes), or "\"" and "\\".
    bool string(std::string& out)
    {
        out.clear();
        if (!literal("\""))
            return false;
        // Start of the stretch not yet copied; plain bytes are appended in one go at an escape or
        // at the closing quote.
        std::size_t run = m_at;
        while (m_at < m_text.size()) {
            const unsigned char c = static_cast<unsigned char>(m_text[m_at]);
            if (c == '"') {
                out.append(m_text.data() + run, m_at - run);
                ++m_at;
                return true;
            }
            if (c == '\\') {
                out.append(m_text.data() + run, m_at - run);
                if (m_at + 1 >= m_text.size())
                    return false;
                const char escaped = m_text[m_at + 1];
                if (escaped != '/' && escaped != '"' && escaped != '\\')
                    return false;
                out += escaped;
                m_at += 2;
                run = m_at;
                continue;
            }
            if (c < 0x20)
                return false;
            if (c < 0x80) {
                ++m_at;
                continue;
            }
            const std::size_t length = utf8Length(m_text, m_at);
            if (length == 0)
                return false;
            m_at += length;
        }
        return false;
    }

    // Digits as JSON has them: no leading zero, no fraction or exponent.
    bool digits(std::uint64_t& value)
    {
        const std::size_t from = m_at;
        value = 0;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
            const std::uint64_t digit = static_cast<std::uint64_t>(m_text[m_at] - '0');
            // Tested before multiplying, so the value cannot wrap: at 1844674407370955161 a
            // further 5 still fits (the 64-bit maximum), a 6 is refused.
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                return false;
            value = value * 10 + digit;
            ++m_at;
        }
        const std::size_t count = m_at - from;
        // "0" passes, "" and "07" do not.
        if (count == 0 || (count > 1 && m_text[from] == '0'))
            return false;
        return !(next('.') || next('e') || next('E'));
    }

    // The magnitude is limited to the largest int, so negating it cannot overflow; the smallest
    // int is therefore refused.
    bool integer(int& value)
    {
        const bool negative = literal("-");
        std::uint64_t magnitude = 0;
        if (!digits(magnitude) || magnitude > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            return false;
        value = negative ? -static_cast<int>(magnitude) : static_cast<int>(magnitude);
        return true;
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

// Most decisions of a file share a few dates: each is read once.
struct DateMemo {
    std::string text;
    kit::Date date;

    bool read(const std::string& raw, kit::Date& out)
    {
        // The empty check keeps a fresh memo, whose date was never parsed, from matching an empty
        // string. A failed parse leaves the remembered pair as it was.
        if (raw != text || text.empty()) {
            const std::optional<kit::Date> parsed = storage::dateFromIsoText(raw);
            if (!parsed)
                return false;
            text = raw;
            date = *parsed;
        }
        out = date;
        return true;
    }
};

// On false the decision may be half filled and must be dropped. `scratch` is overwritten by each
// string read into it, and shared between entries to reuse its buffer.
bool readAsset(Cursor& cursor, PersistedAssetDecision& decision, DateMemo& dates, std::string& scratch)
{
    if (!cursor.literal(R"({"identity":{"wires":[)"))
        return false;
    if (!cursor.next(']')) {
        // After a comma another string is required, so a trailing comma fails.
        do {
            if (!cursor.string(scratch))
                return false;
            decision.identity.wires.push_back(scratch);
        } while (cursor.literal(","));
    }
    std::uint64_t seq = 0;
    if (!cursor.literal(R"(]},"rating":)") || !cursor.integer(decision.rating) || !cursor.literal(R"(,"seq":)")
        || !cursor.digits(seq) || !cursor.literal(R"(,"tombstone":)"))
        return false;
    decision.seq = seq;
    // "false" assigns nothing: the decision must come in newly made, as its wires are also
    // appended to.
    if (cursor.literal("true"))
        decision.tombstone = true;
    else if (!cursor.literal("false"))
        return false;
    if (!cursor.literal(R"(,"updatedAt":)") || !cursor.string(scratch) || !dates.read(scratch, decision.updatedAt)
        || !cursor.literal(R"(,"updatedByDeviceId":)") || !cursor.string(decision.updatedByDeviceId))
        return false;
    return cursor.literal("}");
}

} // namespace

std::optional<CanonicalAssets> readCanonicalAssets(std::string_view text)
{
    Cursor cursor(text);
    if (!cursor.literal(R"({"assets":[)"))
        return std::nullopt;
    CanonicalAssets read;
    // About 250 bytes an entry: the list grows once or twice.
    read.assets.reserve(text.size() / 256);
    DateMemo dates;
    std::string scratch;
    if (!cursor.next(']')) {
        do {
            PersistedAssetDecision decision;
            if (!readAsset(cursor, decision, dates, scratch))
                return std::nullopt;
            read.assets.push_back(std::move(decision));
        } while (cursor.literal(","));
    }
    if (!cursor.literal("]"))
        return std::nullopt;
    read.assets.shrink_to_fit();
    // Offset just past the closing bracket, from which a caller can go on with the rest of the
    // text.
    read.end = cursor.at();
    return read;
}

} // namespace pq::decisions
