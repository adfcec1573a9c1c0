/*
 * Joins a city and a country into one line, putting the region code in the country's place when
 * asked to and able to. Both placeLine overloads go through joinedPlaceLine, which trims each part
 * and, given a table, hands the country to normalizedRegionCode. That tries the text as a code
 * first, then looks up its lower-cased form among the table's names. The table fills its code set
 * and name map from ICU behind one once_flag, and both accessors call build() first, so neither
 * hands out a half-filled container.
 */
#include "ui/review/placeline.h"

#include <array>
#include <utility>
#include <vector>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace pq::ui::review {

namespace {

// Short and older forms people type that the locales do not name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kAliases{{
    {"usa", "US"},
    {"u.s.a.", "US"},
    {"u.s.", "US"},
    {"united states of america", "US"},
    {"uk", "GB"},
    {"great britain", "GB"},
    {"the netherlands", "NL"},
    {"holland", "NL"},
    {"south korea", "KR"},
    {"republic of korea", "KR"},
    {"north korea", "KP"},
    {"russia", "RU"},
    {"viet nam", "VN"},
    {"czech republic", "CZ"},
}};

// The root locale keeps the result the same for every user: under Turkish rules "INDIA" would get
// dotless letters and miss the key "india".
std::string lowercased(std::string_view text)
{
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

// Changes only a to z, so the bytes of longer UTF-8 characters pass through whole.
std::string asciiUppercased(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The display name of a region in one locale; nothing when the locale only
// falls back to the code itself.
std::optional<std::string> displayCountry(const char* region, const char* displayLocale)
{
    const std::string localeId = std::string("und_") + region;
    UErrorCode status = U_ZERO_ERROR;
    std::array<UChar, 256> buffer{};
    const int32_t length = uloc_getDisplayCountry(localeId.c_str(), displayLocale, buffer.data(),
                                                  static_cast<int32_t>(buffer.size()), &status);
    // A name longer than the buffer comes back as an ICU failure, so it is left out rather than
    // cut short.
    if (U_FAILURE(status) || length <= 0 || length > static_cast<int32_t>(buffer.size()))
        return std::nullopt;
    std::string name;
    icu::UnicodeString(buffer.data(), length).toUTF8String(name);
    if (asciiUppercased(name) == asciiUppercased(region))
        return std::nullopt;
    return name;
}

} // namespace

RegionNameTable::RegionNameTable(const std::string& displayLocaleId)
    : m_displayLocaleId(displayLocaleId)
{
    // Fills the table at once, so later accessor calls find it ready; an empty id means ICU's
    // default locale here too.
    build();
}

RegionNameTable::RegionNameTable() = default;

const std::unordered_set<std::string>& RegionNameTable::isoRegionCodes() const
{
    build();
    return m_isoRegionCodes;
}

const std::unordered_map<std::string, std::string>& RegionNameTable::countryCodeByName() const
{
    build();
    return m_countryCodeByName;
}

void RegionNameTable::build() const
{
    // Threads that arrive during the first build wait for it to end. The accessors return
    // references into these containers, so nothing may change them afterwards.
    std::call_once(m_built, [this] {
        const std::string displayLocaleId =
            m_displayLocaleId.empty() ? std::string(icu::Locale::getDefault().getName()) : m_displayLocaleId;
        std::vector<std::string> regions;
        for (const char* const* it = uloc_getISOCountries(); it && *it; ++it) {
            std::string code = asciiUppercased(*it);
            if (code.size() != 2)
                continue;
            m_isoRegionCodes.insert(code);
            regions.push_back(std::move(code));
        }

        const std::array<const char*, 2> locales{displayLocaleId.c_str(), "en"};
        // With "de_DE", the region DE adds "deutschland" and then "germany", both leading to "DE".
        // A name that two regions share stays with the region handled first.
        for (const std::string& region : regions) {
            for (const char* locale : locales) {
                if (const auto name = displayCountry(region.c_str(), locale))
                    m_countryCodeByName.try_emplace(lowercased(*name), region);
            }
        }
        // Aliases go in as written, without lowercased(), so an entry in kAliases must already be
        // lower case to be found.
        for (const auto& [alias, code] : kAliases)
            m_countryCodeByName.try_emplace(std::string(alias), std::string(code));
    });
}

std::string trimmedText(std::string_view text)
{
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        // Malformed UTF-8 gives a negative value and stops the trimming, so broken bytes stay in
        // the text.
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        begin = next;
    }
    int32_t end = length;
    // Stops at begin, so blank text ends up empty. For " Paris\n" begin is 1 and end is 6, which
    // leaves "Paris".
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(s, begin, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

std::optional<std::string> normalizedRegionCode(std::string_view country, const RegionNameTable& table)
{
    const std::string trimmed = trimmedText(country);
    if (trimmed.empty())
        return std::nullopt;
    // The size is in bytes. Two letters that are no region code fall through to the names: "uk" is
    // not in the set, but its alias gives "GB".
    if (trimmed.size() == 2) {
        std::string code = asciiUppercased(trimmed);
        if (table.isoRegionCodes().contains(code))
            return code;
    }
    const auto found = table.countryCodeByName().find(lowercased(trimmed));
    if (found == table.countryCodeByName().end())
        return std::nullopt;
    return found->second;
}

namespace {

// Shortens the country when given a table.
std::optional<std::string> joinedPlaceLine(const std::optional<std::string>& city,
                                           const std::optional<std::string>& country, const RegionNameTable* table)
{
    // A blank part counts as missing, so a blank city with "France" gives "France" and no stray
    // comma.
    std::optional<std::string> cityPart;
    if (city) {
        if (std::string trimmed = trimmedText(*city); !trimmed.empty())
            cityPart = std::move(trimmed);
    }
    std::optional<std::string> countryPart;
    if (country) {
        if (std::string trimmed = trimmedText(*country); !trimmed.empty()) {
            std::optional<std::string> code;
            if (table)
                code = normalizedRegionCode(trimmed, *table);
            // The trimmed text is moved from only when no code was found: with a table "france"
            // becomes "FR", while "Atlantis" stays as it is.
            countryPart = code ? std::move(*code) : std::move(trimmed);
        }
    }
    if (cityPart && countryPart)
        return *cityPart + ", " + *countryPart;
    if (cityPart)
        return cityPart;
    return countryPart;
}

} // namespace

std::optional<std::string> placeLine(const std::optional<std::string>& city, const std::optional<std::string>& country,
                                     bool abbreviateCountry, const RegionNameTable& table)
{
    return joinedPlaceLine(city, country, abbreviateCountry ? &table : nullptr);
}

std::optional<std::string> placeLine(const std::optional<std::string>& city, const std::optional<std::string>& country)
{
    return joinedPlaceLine(city, country, nullptr);
}

} // namespace pq::ui::review
