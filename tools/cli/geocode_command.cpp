// `geocode [--language LANG] LAT LON`: the place at a position, as the
// place-name cache would get it, offline. Prints "City, Country", or
// "no place" when nothing populated is near (both exit 0).
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/geocoder/offlinereversegeocoder.h"
#include "tools/cli/command.h"

namespace pq::cli {

namespace geocodecommand {

// Printed to stderr after the specific complaint in badInput, so each rejected call also shows the
// expected form.
constexpr const char* kUsage = "usage: pelloquintar-cli geocode [--language LANG] LATITUDE LONGITUDE\n";

// Accepts the text only if from_chars consumes all of it: "48.1" gives 48.1, while "48.1x", "
// 48.1", "+48.1" and "" give nothing. from_chars ignores the locale, so the decimal separator is a
// point everywhere.
std::optional<double> number(const std::string& text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan", which isfinite turns away; NaN would otherwise pass
    // both range checks in run, since every comparison with it is false.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int badInput(const char* what)
{
    std::fprintf(stderr, "pelloquintar-cli geocode: %s\n%s", what, kUsage);
    return kBadInput;
}

int run(const Arguments& arguments)
{
    std::optional<std::string> language;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        if (argument == "--language") {
            // The increment moves on to the option's value, so the loop doesn't see that value
            // again as a position.
            if (++i == arguments.size())
                return badInput("--language needs a language such as \"de\"");
            language = arguments[i];
        } else if (argument.starts_with("--language=")) {
            // 11 is the length of "--language=", so "--language=de" leaves "de".
            language = argument.substr(11);
        } else if (argument.starts_with("--")) {
            // Only a double dash marks an option, so a negative coordinate such as "-33.9" falls
            // through to the positional arguments.
            return badInput(("unknown option " + argument).c_str());
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 2)
        return badInput("expected a latitude and a longitude in degrees");
    const auto latitude = number(positional[0]);
    const auto longitude = number(positional[1]);
    // The empty case is tested first because the comparisons dereference the value. Both limits
    // are allowed: 90 passes, 90.5 does not.
    if (!latitude || *latitude < -90 || *latitude > 90)
        return badInput("the latitude must be a number from -90 to 90");
    if (!longitude || *longitude < -180 || *longitude > 180)
        return badInput("the longitude must be a number from -180 to 180");

    geocoder::OfflineGeocoderOptions options;
    if (language)
        options.languages = {*language};
    geocoder::OfflineReverseGeocoder geocoder(std::move(options));
    const auto place = geocoder.reverseGeocode(*latitude, *longitude);
    // A place without a country prints its city alone, with no trailing comma.
    if (!place)
        std::printf("no place\n");
    else if (place->country.empty())
        std::printf("%s\n", place->city.c_str());
    else
        std::printf("%s, %s\n", place->city.c_str(), place->country.c_str());
    return 0;
}

const CommandRegistration registration{
    {"geocode", "[--language LANG] LAT LON   the place at a position (\"City, Country\" or \"no place\"), offline", run}};

} // namespace geocodecommand

} // namespace pq::cli
