// One entry of the photo library's flat album list.
#pragma once

#include <cstddef>

#include <QHashFunctions>
#include <QString>

namespace pq::sources {

struct PhotoAlbumSummary {
    enum class Kind {
        recents,
        allPhotos,
        userAlbum,
        smartAlbum,
    };

    // The album's local identifier, or "all-photos".
    QString id;
    QString title;
    int estimatedCount = 0;
    Kind kind = Kind::userAlbum;

    bool operator==(const PhotoAlbumSummary&) const = default;
};

inline std::size_t qHash(const PhotoAlbumSummary& s, std::size_t seed = 0) noexcept
{
    return qHashMulti(seed, s.id, s.title, s.estimatedCount, static_cast<int>(s.kind));
}

} // namespace pq::sources
