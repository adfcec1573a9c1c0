// A request to set up the reject destination of one photo source; screens
// show the setup sheet while they hold one. Identified, compared and hashed
// by the source identifier alone.
#pragma once

#include <cstddef>
#include <functional>

#include <QHashFunctions>
#include <QString>

namespace pq::destinations {

struct RejectDestinationRequest {
    // The photo source's identifier.
    QString id;

    bool operator==(const RejectDestinationRequest&) const = default;
};

inline std::size_t qHash(const RejectDestinationRequest& request, std::size_t seed = 0) noexcept
{
    return qHash(request.id, seed);
}

} // namespace pq::destinations

template <>
struct std::hash<pq::destinations::RejectDestinationRequest> {
    std::size_t operator()(const pq::destinations::RejectDestinationRequest& r) const noexcept { return qHash(r); }
};
