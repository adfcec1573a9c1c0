// makeplaceindex GEONAMES_PLACES ISO_3166_1_JSON OUTPUT
//
// Build step: turns a GeoNames list of populated places (the tab-separated
// "cities" export: name, position, feature code, country, administrative
// codes, population) and iso-codes' country list into the place index that
// the geocoder embeds.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/geocoder/placeindexbuilder.h"

namespace {

using Json = nlohmann::json;

// Codes that GeoNames uses and ISO 3166-1 has not assigned.
const std::map<std::string, std::string> kUnassignedCodes = {{"XK", "Kosovo"}};

// Columns of the GeoNames export.
enum Column : std::size_t {
    // Zero-based positions in a line split at tabs; kColumnCount is the exact number of fields a
    // line must have.
    kName = 1,
    kLatitude = 4,
    kLongitude = 5,
    kFeatureClass = 6,
    kFeatureCode = 7,
    kCountry = 8,
    kAdmin1 = 10,
    kPopulation = 14,
    kColumnCount = 19,
};

// Populated places that are no longer there: abandoned, destroyed,
// historical. Sections (PPLX) are kept to be named after their city.
const std::set<std::string_view> kGone = {"PPLH", "PPLQ", "PPLW", "PPLCH"};

// Malformed JSON makes parse throw, which main reports like a file that cannot be opened.
Json readJson(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path.string());
    return Json::parse(in);
}

// A missing key and a value that is not a string both give an empty string, so the caller need
// only test for empty.
std::string text(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Keeps empty fields, since columns are found by position: "a\t\tb" gives "a", "" and "b", and an
// empty line gives one empty field. The views point into the caller's line.
std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> out;
    while (true) {
        const auto tab = line.find('\t');
        out.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos)
            return out;
        line.remove_prefix(tab + 1);
    }
}

// Succeeds only when the whole text is a number in the range of T: "12" passes, while "12x", " 12"
// and an empty text fail.
template <class T> bool number(std::string_view text, T& out)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

// Adds the countries, then the places, and writes the built index. Returns 0 on success, 2 for a
// wrong argument count and 1 for an exception, whose text goes to stderr.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: makeplaceindex GEONAMES_PLACES ISO_3166_1_JSON OUTPUT\n");
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    try {
        pq::geocoder::PlaceIndexBuilder builder;

        // iso-codes' short name where it has one ("Bolivia", not "Bolivia,
        // Plurinational State of"); both are translated in its catalogues.
        const Json countries = readJson(argv[2]);
        // at() throws when the list is missing, so a wrong JSON file ends the build.
        for (const auto& country : countries.at("3166-1")) {
            const auto common = text(country, "common_name");
            builder.addCountry(text(country, "alpha_2"), common.empty() ? text(country, "name") : common);
        }
        for (const auto& [code, name] : kUnassignedCodes)
            builder.addCountry(code, name);

        std::ifstream in(argv[1], std::ios::binary);
        if (!in)
            throw std::runtime_error(std::string("cannot open ") + argv[1]);
        std::size_t skipped = 0, gone = 0;
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty())
                continue;
            // The fields are views into line, which the next getline overwrites; nothing may keep
            // them past this pass.
            const auto f = fields(line);
            double latitude = 0, longitude = 0;
            std::uint64_t population = 0;
            // An empty population is accepted and stays 0, but an empty latitude or longitude
            // skips the line. The size test comes first because the others index f.
            if (f.size() != kColumnCount || f[kFeatureClass] != "P" || !number(f[kLatitude], latitude)
                || !number(f[kLongitude], longitude) || (!f[kPopulation].empty() && !number(f[kPopulation], population))) {
                ++skipped;
                continue;
            }
            if (kGone.contains(f[kFeatureCode])) {
                ++gone;
                continue;
            }
            pq::geocoder::PlaceIndexBuilder::Details details;
            details.population = population;
            details.section = f[kFeatureCode] == "PPLX";
            // The codes lie in adjacent columns: code k comes from column 10 + k, so code 1 from
            // column 11.
            for (std::size_t k = 0; k < details.adminCodes.size(); ++k)
                details.adminCodes[k] = std::string(f[kAdmin1 + k]);
            if (!builder.addPlace(f[kName], latitude, longitude, f[kCountry], std::move(details)))
                ++skipped;
        }
        // Stops before the output is touched when no line gave a place, as with a file of another
        // format.
        if (builder.placeCount() == 0)
            throw std::runtime_error(std::string(argv[1]) + " holds no list of places");

        const auto bytes = builder.build();
        const std::filesystem::path output = argv[3];
        const auto temporary = std::filesystem::path(output).concat(".tmp");
        {
            // Written beside the output and renamed once complete, so a failed write leaves any
            // earlier output as it was. A failed open also shows at the flush below.
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            if (!out.flush())
                throw std::runtime_error("cannot write " + temporary.string());
        }
        // The block above has closed the stream before the rename.
        std::filesystem::rename(temporary, output);

        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("place index: %zu places read (%zu no longer there, %zu skipped), %.1f MB, built in %.2f s\n",
                    builder.placeCount(), gone, skipped, double(bytes.size()) / 1e6, seconds);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "makeplaceindex: %s\n", error.what());
        return 1;
    }
}
