// Library photos for the session tests.
#pragma once

#include <string>

#include "sources/contracts/photosdedupasset.h"

namespace pq::session::test {

inline std::shared_ptr<sources::PhotosDedupAsset> photo(const std::string& id, double seconds)
{
    sources::PhotoLibraryAsset a;
    a.localIdentifier = id;
    a.creationDate = kit::Date{seconds};
    a.pixelWidth = 4032;
    a.pixelHeight = 3024;
    return sources::PhotosDedupAsset::make(std::move(a));
}

} // namespace pq::session::test
