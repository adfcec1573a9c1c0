/*
 * Turns the kind of a failure, and the library's own error when there is one, into the sentence
 * the user sees. Both exception classes use a free function for this twice: on construction, to
 * give std::runtime_error its UTF-8 text, and again in errorDescription(), from the stored kind
 * and error. The two texts therefore say the same.
 */
#include "destinations/photos/photoscommiterror.h"

namespace pq::destinations {

namespace {

// `underlying` counts only for the kind photos; when that kind comes without an error, as through
// the public constructor, the text is empty.
QString commitMessage(PhotosCommitError::Kind kind, const std::optional<UnderlyingLibraryError>& underlying)
{
    switch (kind) {
    case PhotosCommitError::Kind::photos:
        return underlying ? underlying->localizedDescription : QString();
    case PhotosCommitError::Kind::empty:
        return QStringLiteral("Nothing selected to remove.");
    case PhotosCommitError::Kind::notAuthorized:
        return QStringLiteral("Photo library write access is required to commit rejected photos.");
    case PhotosCommitError::Kind::albumNotFound:
        return QStringLiteral("The chosen album could not be found. Pick another album or create a new one.");
    case PhotosCommitError::Kind::invalidAlbumTitle:
        return QStringLiteral("Enter a name for the new album.");
    }
    // Reached only by a value outside the enum. With no default label, a compiler that checks enum
    // switches can point out a new kind that has no sentence.
    return {};
}

QString favoriteMessage(PhotosLibraryFavoriteError::Kind kind, const std::optional<UnderlyingLibraryError>& underlying)
{
    if (kind == PhotosLibraryFavoriteError::Kind::notAuthorized)
        return QStringLiteral("Photo library write access is required to update Favorites.");
    return underlying ? underlying->localizedDescription : QString();
}

} // namespace

PhotosCommitError::PhotosCommitError(Kind kind)
    : PhotosCommitError(kind, std::nullopt)
{
}

// The base class is initialized before the members, so commitMessage reads `underlying` before the
// last member moves it away.
PhotosCommitError::PhotosCommitError(Kind kind, std::optional<UnderlyingLibraryError> underlying)
    : std::runtime_error(commitMessage(kind, underlying).toStdString())
    , m_kind(kind)
    , m_underlying(std::move(underlying))
{
}

// The two-argument constructor is private and gets a real error only from here, so an underlying
// error comes only with the kind photos.
PhotosCommitError PhotosCommitError::photos(UnderlyingLibraryError underlying)
{
    return PhotosCommitError(Kind::photos, std::move(underlying));
}

QString PhotosCommitError::errorDescription() const
{
    return commitMessage(m_kind, m_underlying);
}

PhotosLibraryFavoriteError::PhotosLibraryFavoriteError(Kind kind)
    : PhotosLibraryFavoriteError(kind, std::nullopt)
{
}

PhotosLibraryFavoriteError::PhotosLibraryFavoriteError(Kind kind, std::optional<UnderlyingLibraryError> underlying)
    : std::runtime_error(favoriteMessage(kind, underlying).toStdString())
    , m_kind(kind)
    , m_underlying(std::move(underlying))
{
}

PhotosLibraryFavoriteError PhotosLibraryFavoriteError::photos(UnderlyingLibraryError underlying)
{
    return PhotosLibraryFavoriteError(Kind::photos, std::move(underlying));
}

QString PhotosLibraryFavoriteError::errorDescription() const
{
    return favoriteMessage(m_kind, m_underlying);
}

} // namespace pq::destinations
