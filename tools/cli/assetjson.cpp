/*
 * Turns JSON text into a list of assets and gives up at the first problem, so a caller gets the
 * whole list or an exception. The text is parsed completely first; then each array element gets
 * its own short-lived reader, which checks the keys, converts the values and builds the asset.
 * Problems found in the input leave as AssetJsonError, whose message grows outwards: the helper
 * that finds the fault names the field, the reader puts the element's index before it, and the
 * file-level function adds the file's name.
 */
#include "tools/cli/assetjson.h"

#include <cmath>
#include <cstdio>
#include <set>

#include <nlohmann/json.hpp>

#include "kit/plainasset.h"
#include "tools/cli/envelopefile.h"

namespace pq::cli {

using nlohmann::json;

namespace {

// A new key has to be added here as well as in read(): a key missing from this set is refused
// before its value is looked at.
const std::set<std::string, std::less<>> kKeys = {
    "uri",        "date",     "location", "pixel_size",   "burst",   "screenshot",        "panorama",
    "info",       "camera_model", "city",  "country",     "prefers_as_keeper", "source_favorite",
};

// A value as it appears in the file, cut short so the message stays a line.
// Arrays and objects are only named: they may be nested arbitrarily deep.
std::string shown(const json& value)
{
    if (value.is_array())
        return "an array";
    if (value.is_object())
        return "an object";
    // Escaping to ASCII keeps line breaks out of the message and means the cut below cannot split
    // a multi-byte character. The replace handler keeps dump() from throwing on invalid UTF-8.
    std::string text = value.dump(-1, ' ', true, json::error_handler_t::replace);
    // 40 characters stay whole; 41 become 37 plus three dots, again 40.
    if (text.size() > 40)
        text = text.substr(0, 37) + "...";
    return text;
}

// Reads one array element. It keeps a reference to that element, so the parsed document must
// outlive it.
class AssetReader {
public:
    AssetReader(const json& object, std::size_t index)
        : m_object(object)
        , m_where("[" + std::to_string(index) + "]")
    {
    }

    kit::AssetRef read()
    {
        // Must come before the key loop: items() also walks arrays, so the element [5] would
        // otherwise be reported as having an unknown key "0".
        if (!m_object.is_object())
            fail("", "expected an asset object, got " + shown(m_object));
        // Keys are checked before required values, so a misspelt "dat" is reported by name and not
        // as a missing "date".
        for (const auto& [key, value] : m_object.items()) {
            if (!kKeys.contains(key))
                fail("", "unknown key \"" + key + "\"");
        }

        kit::PlainAsset::Fields f;
        f.uri = text(required("uri"), "uri");
        const json& date = required("date");
        if (!date.is_string())
            fail(".date", "expected an ISO-8601 date, got " + shown(date));
        const auto parsed = kit::Date::fromIso8601(date.get_ref<const std::string&>());
        if (!parsed)
            fail(".date", "expected an ISO-8601 date, got " + shown(date));
        f.creationDate = *parsed;

        // From here on an absent or null key leaves the field as Fields initialised it.
        if (const json* v = optional("location"))
            f.location = location(*v);
        if (const json* v = optional("pixel_size"))
            f.pixelSize = pixelSize(*v);
        if (const json* v = optional("burst"))
            f.burstIdentifier = text(*v, "burst");
        if (const json* v = optional("screenshot"))
            f.isScreenshot = flag(*v, "screenshot");
        if (const json* v = optional("panorama"))
            f.isPanorama = flag(*v, "panorama");
        if (const json* v = optional("info")) {
            // Both kinds of exception are rethrown through fail(), so that the message gains the
            // element's index.
            try {
                f.imageInfo = std::make_shared<const kit::ImageInfo>(kit::ImageInfo::fromJson(*v));
            } catch (const kit::ImageInfoJsonError& error) {
                fail(".info", error.what());
            } catch (const json::exception& error) {
                fail(".info", error.what());
            }
        }
        if (const json* v = optional("camera_model"))
            f.cameraModel = text(*v, "camera_model");
        if (const json* v = optional("city"))
            f.locationCity = text(*v, "city");
        if (const json* v = optional("country"))
            f.locationCountry = text(*v, "country");
        if (const json* v = optional("prefers_as_keeper"))
            f.prefersAsKeeper = flag(*v, "prefers_as_keeper");
        if (const json* v = optional("source_favorite"))
            f.isSourceFavorite = flag(*v, "source_favorite");
        return kit::PlainAsset::make(std::move(f));
    }

private:
    // Being noreturn lets callers use the checked value straight after their test. The path is
    // empty for the element as a whole, or starts with a dot: "[2]" and ".burst" give "[2].burst:
    // ...".
    [[noreturn]] void fail(const std::string& path, const std::string& what) const
    {
        throw AssetJsonError(m_where + path + ": " + what);
    }

    const json& required(const char* key) const
    {
        // An explicit null counts as missing here.
        auto it = m_object.find(key);
        if (it == m_object.end() || it->is_null())
            fail("", std::string("missing \"") + key + "\"");
        return *it;
    }

    const json* optional(const char* key) const
    {
        auto it = m_object.find(key);
        return it == m_object.end() || it->is_null() ? nullptr : &*it;
    }

    std::string text(const json& v, const std::string& key) const
    {
        if (!v.is_string())
            fail("." + key, "expected text, got " + shown(v));
        return v.get<std::string>();
    }

    bool flag(const json& v, const std::string& key) const
    {
        if (!v.is_boolean())
            fail("." + key, "expected true or false, got " + shown(v));
        return v.get<bool>();
    }

    // Accepts integers and fractions, with both bounds included. The finite test comes first
    // because NaN would pass both range comparisons.
    double number(const json& v, const std::string& key, double min, double max) const
    {
        if (!v.is_number() || !std::isfinite(v.get<double>()))
            fail("." + key, "expected a number, got " + shown(v));
        const double d = v.get<double>();
        if (d < min || d > max)
            fail("." + key, "out of range: " + shown(v));
        return d;
    }

    kit::GeoLocation location(const json& v) const
    {
        if (!v.is_object())
            fail(".location", "expected {\"latitude\", \"longitude\", \"accuracy\"}, got " + shown(v));
        for (const auto& [key, value] : v.items()) {
            if (key != "latitude" && key != "longitude" && key != "accuracy")
                fail(".location", "unknown key \"" + key + "\"");
        }
        // Unlike accuracy, a null latitude or longitude is found here and then refused by
        // number().
        auto member = [&](const char* key) -> const json& {
            auto it = v.find(key);
            if (it == v.end())
                fail(".location", std::string("missing \"") + key + "\"");
            return *it;
        };
        kit::GeoLocation location;
        location.latitude = number(member("latitude"), "location.latitude", -90, 90);
        location.longitude = number(member("longitude"), "location.longitude", -180, 180);
        auto accuracy = v.find("accuracy");
        // The infinite bounds set no limit, so a negative accuracy is accepted.
        if (accuracy != v.end() && !accuracy->is_null())
            location.horizontalAccuracy = number(*accuracy, "location.accuracy", -HUGE_VAL, HUGE_VAL);
        return location;
    }

    kit::PixelSize pixelSize(const json& v) const
    {
        if (!v.is_array() || v.size() != 2)
            fail(".pixel_size", "expected [width, height], got " + shown(v));
        // Zero and fractional sizes pass; negative ones do not.
        return kit::PixelSize{number(v[0], "pixel_size[0]", 0, HUGE_VAL), number(v[1], "pixel_size[1]", 0, HUGE_VAL)};
    }

    const json& m_object;
    std::string m_where;
};

// The parser's messages open with an internal tag such as
// "[json.exception.parse_error.101] ".
std::string parseMessage(const json::exception& error)
{
    std::string text = error.what();
    // "[a.1] bad" has "] " at index 4, so six characters go and "bad" remains. Text without that
    // ending is left whole.
    if (!text.empty() && text.front() == '[') {
        const auto end = text.find("] ");
        if (end != std::string::npos)
            text.erase(0, end + 2);
    }
    return text;
}

} // namespace

kit::AssetList readAssets(std::string_view text)
{
    json document;
    try {
        document = json::parse(text);
    } catch (const json::exception& error) {
        throw AssetJsonError("not JSON: " + parseMessage(error));
    }
    // An empty array passes and gives an empty list.
    if (!document.is_array())
        throw AssetJsonError("expected an array of assets, got " + shown(document));
    kit::AssetList assets;
    assets.reserve(document.size());
    for (std::size_t i = 0; i < document.size(); ++i)
        assets.push_back(AssetReader(document[i], i).read());
    return assets;
}

kit::AssetList readAssetFile(const std::string& path)
{
    std::string text;
    try {
        text = readWholeFile(path);
    } catch (const std::runtime_error& error) {
        throw AssetJsonError(error.what());
    }
    // Kept apart from the read above, so only content errors get the name put in front, as in
    // "list.json: [2].date: ...".
    try {
        return readAssets(text);
    } catch (const AssetJsonError& error) {
        throw AssetJsonError((path == "-" ? std::string("standard input") : path) + ": " + error.what());
    }
}

} // namespace pq::cli
