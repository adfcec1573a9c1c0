/*
 * Builds the four kinds of scope through named factories over one private constructor, and derives
 * their keys. Album and folder keep their identifier in the same member, so the kind decides which
 * getter returns it and which returns an empty string.
 */
#include "sources/contracts/photolibraryscope.h"

namespace pq::sources {

PhotoLibraryScope::PhotoLibraryScope(Kind kind, QString identifier, QString relativePath, QString title)
    : m_kind(kind)
    , m_identifier(std::move(identifier))
    , m_relativePath(std::move(relativePath))
    , m_title(std::move(title))
{
}

PhotoLibraryScope PhotoLibraryScope::album(QString localIdentifier, QString title)
{
    return PhotoLibraryScope(Kind::album, std::move(localIdentifier), {}, std::move(title));
}

PhotoLibraryScope PhotoLibraryScope::folder(QString rootId, QString relativePath, QString title)
{
    return PhotoLibraryScope(Kind::folder, std::move(rootId), std::move(relativePath), std::move(title));
}

PhotoLibraryScope PhotoLibraryScope::recents()
{
    return PhotoLibraryScope(Kind::recents, {}, {}, {});
}

PhotoLibraryScope PhotoLibraryScope::allPhotos()
{
    return PhotoLibraryScope(Kind::allPhotos, {}, {}, {});
}

QString PhotoLibraryScope::localIdentifier() const
{
    return m_kind == Kind::album ? m_identifier : QString();
}

QString PhotoLibraryScope::rootId() const
{
    return m_kind == Kind::folder ? m_identifier : QString();
}

QString PhotoLibraryScope::id() const
{
    switch (m_kind) {
    case Kind::album:
        return QStringLiteral("scope.album.") + m_identifier;
    case Kind::folder:
        // Root "r1" alone gives "scope.folder.r1", without a trailing dot; with the path
        // "2024/May" it gives "scope.folder.r1.2024/May".
        if (m_relativePath.isEmpty())
            return QStringLiteral("scope.folder.") + m_identifier;
        return QStringLiteral("scope.folder.") + m_identifier + u'.' + m_relativePath;
    case Kind::recents:
        return QStringLiteral("scope.recents");
    case Kind::allPhotos:
        return QStringLiteral("scope.all");
    }
    return {};
}

std::size_t qHash(const PhotoLibraryScope& scope, std::size_t seed) noexcept
{
    // Covers the same values as operator==, so equal scopes hash alike. Unlike id(), the title
    // counts here: a renamed album is a different hash key but keeps its id.
    return qHashMulti(seed, static_cast<int>(scope.kind()), scope.localIdentifier(), scope.rootId(),
                      scope.relativePath(), scope.title());
}

} // namespace pq::sources
