// What every commit returns: the committed assets' uris in the order they
// were given, and what happened to them.
#pragma once

#include <string>
#include <vector>

#include <QStringList>

#include "sources/contracts/photoscommitdisposition.h"

namespace pq::destinations {

struct PhotosCommitResult {
    // Library local identifiers or file-reference uris.
    std::vector<std::string> assetURIs;
    PhotosCommitDisposition disposition;
    // Empty from a destination; the session fills in one line per source when
    // it combines the results of one commit.
    QStringList partSummaries;

    // The number of photos the commit accounts for: always that of assetURIs.
    qsizetype count() const { return static_cast<qsizetype>(assetURIs.size()); }

    bool operator==(const PhotosCommitResult&) const = default;
};

} // namespace pq::destinations
