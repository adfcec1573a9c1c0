// The identifiers of the two photo sources. They key the catalog lookup, the
// destination preferences and the cache folders, and are every asset's
// typeId.
#pragma once

#include <QLatin1String>

namespace pq::sources {

inline constexpr QLatin1String photosSourceId("apple.photos");
inline constexpr QLatin1String foldersSourceId("local.folders");

} // namespace pq::sources
