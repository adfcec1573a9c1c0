/*
 * Converts the disposition of a cleanup between three forms: the commit's own kind, the
 * enumeration of the statistics, and the text they store. One switch writes the text and the
 * reader searches with that same switch, so the two directions cannot drift apart.
 */
#include "stats/cleanupdisposition.h"

#include "sources/contracts/photoscommitdisposition.h"

namespace pq::stats {

std::string_view toString(CleanupDisposition disposition)
{
    switch (disposition) {
    case CleanupDisposition::deleted:
        return "deleted";
    case CleanupDisposition::trashed:
        return "trashed";
    case CleanupDisposition::album:
        return "album";
    case CleanupDisposition::relocated:
        return "relocated";
    }
    // Reached only by a value outside the enumerators; leaving out a default case lets compilers
    // warn when a new one is not handled.
    return "deleted";
}

std::optional<CleanupDisposition> cleanupDispositionFromString(std::string_view text)
{
    // A new enumerator has to join this list too, or its text would be written but read back as
    // none.
    for (const auto d : {CleanupDisposition::deleted, CleanupDisposition::trashed, CleanupDisposition::album,
                         CleanupDisposition::relocated}) {
        if (text == toString(d))
            return d;
    }
    return std::nullopt;
}

bool isRemoval(CleanupDisposition disposition)
{
    return disposition == CleanupDisposition::deleted || disposition == CleanupDisposition::trashed;
}

CleanupDisposition cleanupDisposition(const destinations::PhotosCommitDisposition& disposition)
{
    using Kind = destinations::PhotosCommitDisposition::Kind;
    switch (disposition.kind()) {
    case Kind::album:
        return CleanupDisposition::album;
    case Kind::relocated:
        return CleanupDisposition::relocated;
    case Kind::deleted:
        return CleanupDisposition::deleted;
    case Kind::trashed:
        return CleanupDisposition::trashed;
    }
    return CleanupDisposition::deleted;
}

} // namespace pq::stats
