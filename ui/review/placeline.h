// A photo's city and country as one short line ("Paris, FR"). Country texts
// come in many forms (names in the user's language or in English, short
// forms, codes); they are normalised to a two-letter region code where one
// is known.
//
// Threads: any. The region tables are built once, on first use, in a
// thread-safe way, and never change afterwards (a change of the user's
// locale while the program runs is not picked up).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace pq::review {

class RegionNameTable {
public:
    // The region names of one display locale (an ICU locale id such as
    // "de_DE"), then of English; a name keeps the first code it was given,
    // and the common aliases ("usa", "holland", …) fill in after them.
    explicit RegionNameTable(const std::string& displayLocaleId);

    // The table of the user's locale, built on first use.
    static const RegionNameTable& shared();

    // Upper-case two-letter region codes.
    const std::unordered_set<std::string>& isoRegionCodes() const { return m_isoRegionCodes; }
    // Lower-cased name -> upper-case two-letter code.
    const std::unordered_map<std::string, std::string>& countryCodeByName() const { return m_countryCodeByName; }

private:
    std::unordered_set<std::string> m_isoRegionCodes;
    std::unordered_map<std::string, std::string> m_countryCodeByName;
};

// The text trimmed of white space and line breaks at both ends.
std::string trimmedText(std::string_view text);

// The two-letter region code of a country text, if one is known.
std::optional<std::string> normalizedRegionCode(std::string_view country, const RegionNameTable& table);
std::optional<std::string> normalizedRegionCode(std::string_view country);

// "city, country", or the one part present; nothing when both are missing or
// blank. With abbreviateCountry the country becomes its code where one is
// known, and stays as given otherwise.
std::optional<std::string> placeLine(const std::optional<std::string>& city, const std::optional<std::string>& country,
                                     bool abbreviateCountry, const RegionNameTable& table);
std::optional<std::string> placeLine(const std::optional<std::string>& city, const std::optional<std::string>& country,
                                     bool abbreviateCountry);

} // namespace pq::review
