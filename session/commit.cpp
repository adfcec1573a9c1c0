/*
 * Plain conversions around a commit run: the staged photos are first split by source, then each
 * destination's result becomes a statistics disposition and a line of text.
 */
#include "session/commit.h"

#include <unordered_set>

namespace pq::session {

stats::CleanupDisposition cleanupDisposition(const destinations::PhotosCommitDisposition& disposition)
{
    using Kind = destinations::PhotosCommitDisposition::Kind;
    switch (disposition.kind()) {
    case Kind::album: return stats::CleanupDisposition::album;
    case Kind::relocated: return stats::CleanupDisposition::relocated;
    case Kind::deleted: return stats::CleanupDisposition::deleted;
    case Kind::trashed: return stats::CleanupDisposition::trashed;
    }
    // Reached only by a kind outside the four cases, which then counts as deleted.
    return stats::CleanupDisposition::deleted;
}

QString commitSummaryLine(const destinations::PhotosCommitResult& result)
{
    using Kind = destinations::PhotosCommitDisposition::Kind;
    const QString count = QString::number(result.count());
    switch (result.disposition.kind()) {
    case Kind::album: return count + QStringLiteral(" added to ") + result.disposition.title();
    case Kind::relocated: return count + QStringLiteral(" moved to ") + result.disposition.title();
    case Kind::deleted: return count + QStringLiteral(" moved to Recently Deleted");
    case Kind::trashed: return count + QStringLiteral(" moved to Trash");
    }
    // An unlisted kind still reports its number, without words.
    return count;
}

std::map<std::string, sources::DedupAssetList> groupRejectsBySource(const sources::DedupAssetList& assets)
{
    std::map<std::string, sources::DedupAssetList> groups;
    // A photo listed twice would be handed to its destination twice.
    std::unordered_set<std::string> seen;
    for (const auto& asset : assets) {
        // The null test must come first, as the insert reads the URI. Of A, B, A the second A is
        // skipped.
        if (!asset || !seen.insert(asset->uri()).second)
            continue;
        // A list is created with its first photo, so no group is empty.
        groups[asset->typeId().toStdString()].push_back(asset);
    }
    return groups;
}

} // namespace pq::session
