/*
 * Picks translation catalogues by language preference and looks country names up in them.
 * userLanguages turns the environment into a list of locales; the constructor expands each through
 * lookupNames and loads the catalogues it can. They stay in order of preference, so localized
 * falls through from one to the next for a missing name, and finally to the English name.
 */
#include "platform/geocoder/countrynames.h"

#include <algorithm>
#include <cstdlib>

namespace pq::geocoder {

namespace {

constexpr const char* kDomain = "iso_3166-1";

bool isEnglishOrPlain(std::string_view language)
{
    // Cuts at the first separator: "en_GB.UTF-8" gives "en" and "C.UTF-8" gives "C". Without one,
    // the whole name is compared.
    const auto base = language.substr(0, language.find_first_of("_.@"));
    return base == "en" || base == "C" || base == "POSIX";
}

} // namespace

CountryNames::CountryNames(const std::vector<std::string>& languages, const std::filesystem::path& localeFolder)
{
    std::vector<std::string> tried;
    for (const auto& language : languages) {
        if (language.empty())
            continue;
        // Stops rather than skips: with "de", "en", "fr", a name missing in German must stay
        // English, not turn French.
        if (isEnglishOrPlain(language))
            break;
        for (const auto& name : lookupNames(language)) {
            // A name that contains a path separator could leave the folder.
            if (name.find('/') != std::string::npos || name == ".." || name == "."
                || std::find(tried.begin(), tried.end(), name) != tried.end())
                continue;
            // Noted before loading, so a name without a catalogue is not tried again either.
            // "de_AT" and "de_DE" both lead to "de", which is loaded once.
            tried.push_back(name);
            if (auto catalog = GettextCatalog::load(localeFolder / name / "LC_MESSAGES" / (std::string(kDomain) + ".mo")))
                m_catalogs.push_back(std::move(*catalog));
        }
    }
}

std::string CountryNames::localized(std::string_view englishName) const
{
    if (englishName.empty())
        return {};
    for (const auto& catalog : m_catalogs) {
        if (const auto translation = catalog.translate(englishName))
            return std::string(*translation);
    }
    return std::string(englishName);
}

std::vector<std::string> CountryNames::lookupNames(std::string_view language)
{
    // The modifier keeps its "@" so that it can be appended as it is: "sr_RS.UTF-8@latin" splits
    // into "@latin", "sr_RS" and "sr".
    const auto at = language.find('@');
    const auto modifier = at == std::string_view::npos ? std::string_view{} : language.substr(at);
    const auto withoutModifier = language.substr(0, at);
    const auto territoryAndLanguage = withoutModifier.substr(0, withoutModifier.find('.'));
    const auto base = territoryAndLanguage.substr(0, territoryAndLanguage.find('_'));

    std::vector<std::string> names;
    const auto add = [&](std::string name) {
        // A leading "@" means the language part was empty. Plain "de" yields the same name with
        // and without territory, and is kept once.
        if (!name.empty() && name.front() != '@' && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    };
    if (!modifier.empty()) {
        add(std::string(territoryAndLanguage) + std::string(modifier));
        add(std::string(base) + std::string(modifier));
    }
    add(std::string(territoryAndLanguage));
    add(std::string(base));
    return names;
}

std::vector<std::string> CountryNames::userLanguages(const Environment& environment)
{
    const auto value = [&](const char* name) {
        const char* text = environment(name);
        // A std::string must not be built from null, so an unset variable counts as an empty one.
        return std::string(text ? text : "");
    };
    std::string locale = value("LC_ALL");
    if (locale.empty())
        locale = value("LC_MESSAGES");
    if (locale.empty())
        locale = value("LANG");
    // Decided before LANGUAGE is read, so LC_ALL=C.UTF-8 gives no languages even with LANGUAGE=de.
    if (locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.") || locale.starts_with("C@"))
        return {};

    std::vector<std::string> languages;
    const std::string list = value("LANGUAGE");
    std::size_t start = 0;
    // Empty entries are skipped: for ":de:" start goes 0, 1, 4 and then 5, which ends the loop
    // with only "de" added.
    while (start <= list.size()) {
        const auto end = std::min(list.find(':', start), list.size());
        if (end > start)
            languages.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    // This may repeat an entry of the list; the constructor skips names it has already tried.
    languages.push_back(locale);
    return languages;
}

CountryNames::Environment CountryNames::defaultEnvironment()
{
    return [](const char* name) -> const char* { return std::getenv(name); };
}

} // namespace pq::geocoder
