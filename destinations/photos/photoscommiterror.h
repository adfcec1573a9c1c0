// The errors of photo-library commits and Favorite changes. Each case has
// the one sentence the user sees; a library failure is carried with its own
// description and domain.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include <QString>

namespace pq::destinations {

// A failure the photo library reported, kept as the library gave it.
struct UnderlyingLibraryError {
    std::string domain;
    int code = 0;
    QString localizedDescription;

    bool operator==(const UnderlyingLibraryError&) const = default;
};

class PhotosCommitError : public std::runtime_error {
public:
    enum class Kind { photos, empty, notAuthorized, albumNotFound, invalidAlbumTitle };

    explicit PhotosCommitError(Kind kind);
    static PhotosCommitError photos(UnderlyingLibraryError underlying);

    Kind kind() const { return m_kind; }
    QString errorDescription() const;
    // Set for the case photos.
    const std::optional<UnderlyingLibraryError>& underlying() const { return m_underlying; }

private:
    PhotosCommitError(Kind kind, std::optional<UnderlyingLibraryError> underlying);

    Kind m_kind;
    std::optional<UnderlyingLibraryError> m_underlying;
};

class PhotosLibraryFavoriteError : public std::runtime_error {
public:
    enum class Kind { photos, notAuthorized };

    explicit PhotosLibraryFavoriteError(Kind kind);
    static PhotosLibraryFavoriteError photos(UnderlyingLibraryError underlying);

    Kind kind() const { return m_kind; }
    QString errorDescription() const;
    const std::optional<UnderlyingLibraryError>& underlying() const { return m_underlying; }

private:
    PhotosLibraryFavoriteError(Kind kind, std::optional<UnderlyingLibraryError> underlying);

    Kind m_kind;
    std::optional<UnderlyingLibraryError> m_underlying;
};

} // namespace pq::destinations
