/*
 * Recovers what it can from statistics text that the strict decoder refuses, such as a file cut
 * short. A small scanner finds root keys and the ends of values without parsing the whole text,
 * and each piece is then decoded by itself. The scanner looks only at strings, separators and
 * nesting, leaving the validity of a value to the decoders. The salvage is finally laid over a
 * base envelope to give one that can be merged.
 */
#include "stats/cleanupstatssalvage.h"

#include <cstddef>

#include <nlohmann/json.hpp>

#include "stats/cleanupstatscodec.h"

namespace pq::stats {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Returns text.size() when only space is left, so callers test the range before they index.
std::size_t skipSpace(std::string_view text, std::size_t at)
{
    while (at < text.size() && isSpace(text[at]))
        ++at;
    return at;
}

// Just past the string that opens at `at`; npos when it is cut.
std::size_t endOfString(std::string_view text, std::size_t at)
{
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        // Steps over the character after a backslash, so an escaped quote does not end the string
        // and an escaped backslash does not hide the closing quote.
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return npos;
}

// Just past the value that begins at `at`; npos when it is cut. A plain
// scan (no recursion): a value nested however deep costs no stack.
std::size_t endOfValue(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return npos;
    const char first = text[at];
    if (first == '"')
        return endOfString(text, at);
    if (first != '{' && first != '[') {
        std::size_t i = at;
        while (i < text.size() && !isSpace(text[i]) && text[i] != ',' && text[i] != ']' && text[i] != '}')
            ++i;
        // A number or word counts as whole only when a delimiter follows: text that ends after 12
        // may have been cut from 123. An empty token is refused as well, so a caller's loop always
        // moves forward.
        return i < text.size() && i > at ? i : npos;
    }
    // One depth serves both kinds of bracket, and whether they match is not checked here. For
    // {"a":[1]} it runs 1, 2, 1, 0, and the index past the last brace is returned.
    std::size_t depth = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            i = endOfString(text, i);
            if (i == npos)
                return npos;
            // endOfString returns the index past the closing quote and the loop adds one more;
            // without this step a bracket right after the string would be missed.
            --i;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0)
                return i + 1;
        }
    }
    return npos;
}

// Where the value under `key` of the root object begins; npos when the
// object holds none before the damage.
std::size_t valueOfKey(std::string_view text, std::string_view key)
{
    std::size_t at = skipSpace(text, 0);
    if (at >= text.size() || text[at] != '{')
        return npos;
    ++at;
    for (;;) {
        at = skipSpace(text, at);
        if (at < text.size() && text[at] == ',')
            at = skipSpace(text, at + 1);
        if (at >= text.size() || text[at] != '"')
            return npos;
        const std::size_t keyEnd = endOfString(text, at);
        if (keyEnd == npos)
            return npos;
        // keyEnd lies past the closing quote, so both quotes are taken off: with "events" opening
        // at 10, keyEnd is 18 and the name has 18 - 10 - 2 = 6 characters. It is compared as
        // written, with escapes unresolved.
        const std::string_view name = text.substr(at + 1, keyEnd - at - 2);
        at = skipSpace(text, keyEnd);
        if (at >= text.size() || text[at] != ':')
            return npos;
        at = skipSpace(text, at + 1);
        if (name == key)
            return at < text.size() ? at : npos;
        // Skipping the value whole keeps a key of the same name nested inside it from being taken
        // for the root's.
        at = endOfValue(text, at);
        if (at == npos)
            return npos;
    }
}

std::optional<std::string> stringOfKey(std::string_view text, std::string_view key)
{
    const std::size_t at = valueOfKey(text, key);
    if (at == npos || text[at] != '"')
        return std::nullopt;
    const std::size_t end = endOfString(text, at);
    if (end == npos)
        return std::nullopt;
    // Parsing resolves the escapes. The last argument turns exceptions off, so a bad string gives
    // a discarded value, which the next test refuses.
    const nlohmann::json value = nlohmann::json::parse(text.substr(at, end - at), nullptr, false);
    if (!value.is_string())
        return std::nullopt;
    return value.get<std::string>();
}

std::optional<kit::Date> dateOfKey(std::string_view text, std::string_view key)
{
    const std::optional<std::string> value = stringOfKey(text, key);
    return value ? decodeStatsDate(*value) : std::nullopt;
}

} // namespace

// The views point into text, which must outlive them. A closed array and a cut one both return the
// values completed so far: [{"a":1},{"b": gives just the first object.
std::optional<std::vector<std::string_view>> wholeArrayValues(std::string_view text, std::string_view key)
{
    std::size_t at = valueOfKey(text, key);
    if (at == npos || text[at] != '[')
        return std::nullopt;
    std::vector<std::string_view> values;
    ++at;
    for (;;) {
        at = skipSpace(text, at);
        if (at < text.size() && text[at] == ',')
            at = skipSpace(text, at + 1);
        if (at >= text.size() || text[at] == ']')
            return values;
        const std::size_t end = endOfValue(text, at);
        if (end == npos)
            return values;
        values.push_back(text.substr(at, end - at));
        at = end;
    }
}

std::optional<CleanupStatsSalvage> salvageCleanupStats(std::string_view text)
{
    const auto events = wholeArrayValues(text, "events");
    if (!events)
        return std::nullopt;
    CleanupStatsSalvage salvage;
    for (const std::string_view value : *events) {
        // One event that does not read (nested too deeply, a field gone
        // wrong) is lost alone.
        if (std::optional<CleanupEvent> event = decodeCleanupEvent(value))
            salvage.events.push_back(std::move(*event));
    }
    salvage.contributorId = stringOfKey(text, "contributorId");
    if (salvage.contributorId && salvage.contributorId->empty())
        salvage.contributorId.reset();
    salvage.createdAt = dateOfKey(text, "createdAt");
    // Keys after the damage are out of reach. The encoder's sorted keys put "resetAt" after
    // "events", so a text cut inside the events yields no stamp.
    salvage.resetAt = dateOfKey(text, "resetAt");
    return salvage;
}

CleanupStatsEnvelope salvagedEnvelope(const CleanupStatsSalvage& salvage, const CleanupStatsEnvelope& base)
{
    CleanupStatsEnvelope envelope = base;
    // Taken only as a pair, because a merge picks a history by its creation date and takes the
    // contributor id along with it.
    if (salvage.contributorId && salvage.createdAt) {
        envelope.contributorId = *salvage.contributorId;
        envelope.createdAt = *salvage.createdAt;
    }
    // Assigned even when none, so the base's stamp is not carried over to the salvaged history.
    envelope.resetAt = salvage.resetAt;
    envelope.shareOptIn = false;
    // Never newer than this machine's choice: the merge keeps that.
    envelope.shareOptInUpdatedAt = kit::Date{};
    envelope.updatedAt = base.updatedAt;
    envelope.events = salvage.events;
    envelope.pendingShareEventIds.clear();
    return envelope;
}

} // namespace pq::stats
