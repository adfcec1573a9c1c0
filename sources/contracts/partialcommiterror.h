// A commit that stopped after it had already dealt with some photos: those
// travel with the error, so the caller records them as committed instead of
// handing them over again.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "sources/contracts/photoscommitresult.h"

namespace pq::destinations {

class PartialCommitError : public std::runtime_error {
public:
    explicit PartialCommitError(const std::string& what)
        : std::runtime_error(what)
    {
    }

    // The photos dealt with before the failure (empty list when none).
    const PhotosCommitResult& committed() const { return m_committed; }
    void setCommitted(PhotosCommitResult committed) { m_committed = std::move(committed); }

private:
    PhotosCommitResult m_committed;
};

} // namespace pq::destinations
