// An album of the photo library that rejected photos can be put into, as the
// reject-destination sheet lists it.
#pragma once

#include <QString>

namespace pq::destinations {

struct RejectAlbum {
    QString id;
    QString title;
    // Folder titles, outermost first, each followed by " / ".
    QString pathPrefix;

    QString label() const { return pathPrefix + title; }
    bool operator==(const RejectAlbum&) const = default;
};

} // namespace pq::destinations
