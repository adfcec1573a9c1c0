/*
 * Decides which photos the browser hides because they are already in the reject album.
 * visibleAssets() first asks whether the browsed scope is that album, then finds the album, reads
 * its image identifiers and drops the matching assets. The object never changes after
 * construction, and a failed library call yields an empty result, so the outcome is that nothing
 * is hidden.
 */
#include "destinations/photos/rejectalbumfilter.h"

#include <exception>

namespace pq::destinations {

RejectAlbumFilter::RejectAlbumFilter(bool relocates, RejectDestinationTarget target, LibraryRef library)
    : m_relocates(relocates)
    , m_target(std::move(target))
    , m_library(std::move(library))
{
}

bool RejectAlbumFilter::isRejectAlbum(const sources::PhotoLibraryScope& scope) const
{
    if (!m_relocates || scope.kind() != sources::PhotoLibraryScope::Kind::album)
        return false;
    if (m_target.targetID && *m_target.targetID == scope.localIdentifier())
        return true;
    // Also reached when a target ID is set but differs, so an album with exactly the stored title
    // counts too.
    return scope.title() == m_target.targetTitle;
}

std::optional<photolibrary::LibraryCollection> RejectAlbumFilter::findRejectAlbum() const
{
    if (!m_library)
        return std::nullopt;
    try {
        if (m_target.targetID && !m_target.targetID->isEmpty()) {
            // An identifier that finds nothing, as after the album was deleted, falls through to
            // the search by title.
            const auto found = m_library->fetchAssetCollections({m_target.targetID->toStdString()});
            if (!found.empty())
                return found.front();
        }
        const QString title = m_target.targetTitle.trimmed();
        if (title.isEmpty())
            return std::nullopt;
        return firstRegularAlbum(title, m_library);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::set<std::string> RejectAlbumFilter::assetIdentifiers(const photolibrary::LibraryCollection& album) const
{
    if (!m_library)
        return {};
    photolibrary::FetchOptions options;
    // Other media in the album is not reported.
    options.mediaType = photolibrary::MediaType::image;
    try {
        const auto fetch = m_library->fetchAssets(album.localIdentifier, options);
        return {fetch.localIdentifiers().begin(), fetch.localIdentifiers().end()};
    } catch (const std::exception&) {
        return {};
    }
}

std::set<std::string> RejectAlbumFilter::rejectAlbumAssetIdentifiers() const
{
    // Checked before the lookup, so no library call is made when no album is chosen.
    if (!m_relocates)
        return {};
    const auto album = findRejectAlbum();
    if (!album)
        return {};
    return assetIdentifiers(*album);
}

sources::DedupAssetList RejectAlbumFilter::visibleAssets(const sources::DedupAssetList& assets,
                                                         const sources::PhotoLibraryScope& scope) const
{
    // Without this the album's own view would come out empty, since all its photos are in the
    // hidden set.
    if (isRejectAlbum(scope))
        return assets;
    const auto hidden = rejectAlbumAssetIdentifiers();
    if (hidden.empty())
        return assets;
    sources::DedupAssetList visible;
    visible.reserve(assets.size());
    // An asset's uri() is matched against the library's local identifiers. Assets a, b, c with b
    // hidden give a, c.
    for (const auto& asset : assets)
        if (!hidden.count(asset->uri()))
            visible.push_back(asset);
    return visible;
}

} // namespace pq::destinations
