// Country names in the user's language, from the translations that Debian's
// iso-codes package installs ("iso_3166-1" gettext domain). The English
// names themselves come with the place index.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geocoder/gettextcatalog.h"

namespace pq::geocoder {

class CountryNames {
public:
    static inline const std::filesystem::path kSystemLocaleFolder = "/usr/share/locale";

    // languages: most wanted first, as locale names ("de_AT.UTF-8", "pt_BR",
    // "sr@latin", "de"). Each is tried as it is and without territory,
    // codeset and modifier. English ("en", "C", "POSIX") ends the list: the
    // names are English already. Catalogues are read here, once.
    explicit CountryNames(const std::vector<std::string>& languages,
                          const std::filesystem::path& localeFolder = kSystemLocaleFolder);

    // The name in the first language that translates it, else englishName.
    std::string localized(std::string_view englishName) const;

    // Whether any wanted language had a catalogue.
    bool isTranslating() const { return !m_catalogs.empty(); }

    // The user's languages as gettext finds them: none when the message
    // locale (LC_ALL, else LC_MESSAGES, else LANG) is unset, "C" or "POSIX";
    // otherwise the entries of LANGUAGE (a colon-separated list) followed by
    // that locale.
    using Environment = std::function<const char*(const char*)>;
    static std::vector<std::string> userLanguages(const Environment& environment = defaultEnvironment());

    // "de_AT.UTF-8@euro" -> "de_AT@euro", "de@euro", "de_AT", "de".
    static std::vector<std::string> lookupNames(std::string_view language);

private:
    static Environment defaultEnvironment();

    std::vector<GettextCatalog> m_catalogs;
};

} // namespace pq::geocoder
