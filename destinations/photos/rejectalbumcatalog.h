// The user's own albums, those inside folders included, each with the titles
// of its folders as a path prefix, ordered by that full label the way the
// user's locale orders names, ignoring case. Read afresh on every call.
#pragma once

#include <memory>
#include <vector>

#include <QString>

#include "platform/photolibrary/photolibrary.h"
#include "sources/contracts/rejectalbum.h"

namespace pq::destinations {

class RejectAlbumCatalog {
public:
    using Entry = RejectAlbum;

    RejectAlbumCatalog() = delete;

    // Empty without access to the library, or without one.
    static std::vector<Entry> loadEntries(const std::shared_ptr<photolibrary::PhotoLibrary>& library);
};

size_t qHash(const RejectAlbumCatalog::Entry& entry, size_t seed = 0);

} // namespace pq::destinations
