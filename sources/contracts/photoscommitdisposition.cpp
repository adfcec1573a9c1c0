/*
 * Builds each outcome of a commit through a factory that sets the kind together with its texts. An
 * album's identifier and a folder record's id share one member, so the getters check the kind
 * first and neither can be mistaken for the other.
 */
#include "sources/contracts/photoscommitdisposition.h"

namespace pq::destinations {

PhotosCommitDisposition::PhotosCommitDisposition(Kind kind, QString title, QString identifier)
    : m_kind(kind)
    , m_title(std::move(title))
    , m_identifier(std::move(identifier))
{
}

PhotosCommitDisposition PhotosCommitDisposition::album(QString title, QString localIdentifier)
{
    return PhotosCommitDisposition(Kind::album, std::move(title), std::move(localIdentifier));
}

PhotosCommitDisposition PhotosCommitDisposition::relocated(QString title, QString persistentID)
{
    return PhotosCommitDisposition(Kind::relocated, std::move(title), std::move(persistentID));
}

// Both texts stay empty, which makes this equal to a default-constructed disposition.
PhotosCommitDisposition PhotosCommitDisposition::deleted()
{
    return PhotosCommitDisposition(Kind::deleted, {}, {});
}

PhotosCommitDisposition PhotosCommitDisposition::trashed()
{
    return PhotosCommitDisposition(Kind::trashed, {}, {});
}

QString PhotosCommitDisposition::localIdentifier() const
{
    return m_kind == Kind::album ? m_identifier : QString();
}

QString PhotosCommitDisposition::persistentID() const
{
    return m_kind == Kind::relocated ? m_identifier : QString();
}

} // namespace pq::destinations
