// "place-names.json": one JSON object from cell key to a place name object
// with the keys "city" and "country", each left out when unknown. Written
// compactly and replaced as a whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "kit/placename.h"
#include "platform/core/fileops.h"

namespace pq::storage {

struct PlaceNamesFileRead {
    enum class Status {
        ok,
        missing,
        // Present but unreadable or not a valid map of place names.
        damaged,
    };
    Status status = Status::missing;
    kit::PlacesByCell places;
};

// The map, or none when the text is not JSON or any entry is not a place
// name (a key of another type, a value that is not an object).
std::optional<kit::PlacesByCell> decodePlaceNames(std::string_view json);
// Throws std::runtime_error for names that are not valid UTF-8.
std::string encodePlaceNames(const kit::PlacesByCell& places);

PlaceNamesFileRead readPlaceNamesFile(const QString& path);
// Atomic replacement; throws platform::FileWriteError.
void writePlaceNamesFile(const QString& path, const kit::PlacesByCell& places,
                         platform::FileOps& ops = platform::FileOps::system());

} // namespace pq::storage
