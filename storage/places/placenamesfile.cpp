/*
 * Converts the map of place names to and from JSON, as text and as a file. Both readers end in
 * decodeValue, which takes a document whole or rejects it whole, and both writers start from
 * encodeValue, so text and file share one format. Only the file reader tells a missing file from a
 * damaged one.
 */
#include "storage/places/placenamesfile.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/core/boundedjson.h"
#include "platform/core/jsonfile.h"

namespace pq::storage {

namespace {

using nlohmann::json;

// Absent and null both mean unknown; any other type spoils the file.
bool readOptionalText(const json& object, const char* key, std::optional<std::string>& out)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        out.reset();
        return true;
    }
    if (!it->is_string())
        return false;
    out = it->get<std::string>();
    return true;
}

std::optional<kit::PlacesByCell> decodeValue(const json& value)
{
    if (!value.is_object())
        return std::nullopt;
    kit::PlacesByCell places;
    places.reserve(value.size());
    // One bad entry rejects the whole map; names already collected are dropped with it.
    for (const auto& [key, entry] : value.items()) {
        if (!entry.is_object())
            return std::nullopt;
        kit::PlaceName name;
        if (!readOptionalText(entry, "city", name.city) || !readOptionalText(entry, "country", name.country))
            return std::nullopt;
        places.emplace(key, std::move(name));
    }
    return places;
}

// A name with neither field is still written, as an empty object: {"48.75,2.25":{}} reads back as
// a known cell without names, so the key is not lost.
json encodeValue(const kit::PlacesByCell& places)
{
    json object = json::object();
    for (const auto& [key, name] : places) {
        json entry = json::object();
        if (name.city)
            entry["city"] = *name.city;
        if (name.country)
            entry["country"] = *name.country;
        object[key] = std::move(entry);
    }
    return object;
}

} // namespace

std::optional<kit::PlacesByCell> decodePlaceNames(std::string_view text)
{
    // A discarded value marks text that did not parse; a literal null does parse and is turned
    // away by decodeValue as no object.
    const json value = platform::parseBoundedJson(text);
    if (value.is_discarded())
        return std::nullopt;
    return decodeValue(value);
}

std::string encodePlaceNames(const kit::PlacesByCell& places)
{
    try {
        // dump() is what throws on invalid UTF-8; building the object does not check it.
        return encodeValue(places).dump();
    } catch (const json::exception& e) {
        throw std::runtime_error(std::string("Could not encode place names: ") + e.what());
    }
}

PlaceNamesFileRead readPlaceNamesFile(const QString& path)
{
    PlaceNamesFileRead result;
    const platform::JsonFileReadResult file = platform::readJsonFile(path);
    if (file.isMissing())
        return result;
    // Set ahead of the checks, so an unreadable file and valid JSON of the wrong shape both end as
    // damaged.
    result.status = PlaceNamesFileRead::Status::damaged;
    if (!file.isOk())
        return result;
    if (auto places = decodeValue(file.value)) {
        result.status = PlaceNamesFileRead::Status::ok;
        result.places = std::move(*places);
    }
    return result;
}

void writePlaceNamesFile(const QString& path, const kit::PlacesByCell& places, platform::FileOps& ops)
{
    platform::writeJsonFileAtomically(path, encodeValue(places), platform::JsonLayout::compact, ops);
}

} // namespace pq::storage
