// The photo library's reject-album filter as a value: the destination's
// choice is read once, on the main thread, where the destination lives;
// the filter itself then runs on any thread (the library serialises its own
// calls), so the browser hides the photos already in the reject album
// without blocking the window.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "destinations/photos/photoscommitexecutors.h"
#include "sources/contracts/dedupasset.h"
#include "sources/contracts/photolibraryscope.h"
#include "sources/contracts/rejectdestinationcontrolling.h"

namespace pq::destinations {

class RejectAlbumFilter {
public:
    // Hides nothing.
    RejectAlbumFilter() = default;
    // `relocates`: a reject album is chosen (the destination is configured
    // to relocate); otherwise nothing is hidden.
    RejectAlbumFilter(bool relocates, RejectDestinationTarget target, LibraryRef library);

    // The scope is the reject album itself (by identifier, else by title).
    bool isRejectAlbum(const sources::PhotoLibraryScope& scope) const;
    // Found by identifier, else the first regular album of the title; an
    // album that cannot be read counts as absent.
    std::optional<photolibrary::LibraryCollection> findRejectAlbum() const;
    std::set<std::string> rejectAlbumAssetIdentifiers() const;
    // The images of the album; empty when it cannot be read.
    std::set<std::string> assetIdentifiers(const photolibrary::LibraryCollection& album) const;
    // The assets minus those in the reject album, in their order; all of
    // them when the scope is the album.
    sources::DedupAssetList visibleAssets(const sources::DedupAssetList& assets,
                                          const sources::PhotoLibraryScope& scope) const;

private:
    bool m_relocates = false;
    RejectDestinationTarget m_target;
    LibraryRef m_library;
};

} // namespace pq::destinations
