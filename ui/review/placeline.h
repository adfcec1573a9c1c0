// A photo's city and country as one short line ("Paris, FR"). Country texts
// come in many forms (names in the user's language or in English, short
// forms, codes); they are normalised to a two-letter region code where one
// is known.
//
// Threads: any. A region table is built once, on its first use, in a
// thread-safe way, and never changes afterwards (a change of the user's
// locale while the program runs is not picked up).
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace pq::ui::review {

class RegionNameTable {
public:
    // The region names of one display locale (an ICU locale id such as
    // "de_DE"), then of English; a name keeps the first code it was given,
    // and the common aliases ("usa", "holland", …) fill in after them.
    explicit RegionNameTable(const std::string& displayLocaleId);
    // The user's locale: the composition root makes the one the screens
    // share. Built on first use, not here.
    RegionNameTable();
    RegionNameTable(const RegionNameTable&) = delete;
    RegionNameTable& operator=(const RegionNameTable&) = delete;

    // Upper-case two-letter region codes.
    const std::unordered_set<std::string>& isoRegionCodes() const;
    // Lower-cased name -> upper-case two-letter code.
    const std::unordered_map<std::string, std::string>& countryCodeByName() const;

private:
    void build() const;

    // Empty: the user's locale.
    std::string m_displayLocaleId;
    mutable std::once_flag m_built;
    mutable std::unordered_set<std::string> m_isoRegionCodes;
    mutable std::unordered_map<std::string, std::string> m_countryCodeByName;
};

// The text trimmed of white space and line breaks at both ends.
std::string trimmedText(std::string_view text);

// The two-letter region code of a country text, if one is known.
std::optional<std::string> normalizedRegionCode(std::string_view country, const RegionNameTable& table);

// "city, country", or the one part present; nothing when both are missing or
// blank. With abbreviateCountry the country becomes its code where one is
// known, and stays as given otherwise.
std::optional<std::string> placeLine(const std::optional<std::string>& city, const std::optional<std::string>& country,
                                     bool abbreviateCountry, const RegionNameTable& table);
// The same with the country as given.
std::optional<std::string> placeLine(const std::optional<std::string>& city, const std::optional<std::string>& country);

} // namespace pq::ui::review
