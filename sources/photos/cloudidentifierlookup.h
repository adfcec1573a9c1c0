// The photo library's local-to-cloud identifier call in the form the
// session's environment takes: one answer per identifier asked for, in the
// order asked, none where the library knows no cloud identifier or could
// not be read.
//
// Threads: the lookup may be called on any thread (the library serialises
// its calls); it blocks for the duration of the query.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pq::photolibrary {
class PhotoLibrary;
}

namespace pq::sources {

using CloudIdentifierLookupFunction = std::function<std::vector<std::pair<std::string, std::optional<std::string>>>(
    const std::vector<std::string>& localIdentifiers)>;

// Over the given library; without one every answer is none.
CloudIdentifierLookupFunction photoLibraryCloudIdentifierLookup(std::shared_ptr<photolibrary::PhotoLibrary> library);

} // namespace pq::sources
