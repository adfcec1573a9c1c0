// What the browser shows: an album of the photo library, a folder root or
// subfolder of the folder source, the library's recent photos, or all of its
// photos. A plain value; equal when the case and every associated value,
// titles included, are equal.
#pragma once

#include <cstddef>
#include <functional>

#include <QHashFunctions>
#include <QString>

namespace pq::sources {

class PhotoLibraryScope {
public:
    enum class Kind {
        album,
        folder,
        recents,
        allPhotos,
    };

    static PhotoLibraryScope album(QString localIdentifier, QString title);
    // relativePath is empty for the root itself.
    static PhotoLibraryScope folder(QString rootId, QString relativePath, QString title);
    static PhotoLibraryScope recents();
    static PhotoLibraryScope allPhotos();

    Kind kind() const { return m_kind; }
    // The album's local identifier; empty for other scopes.
    QString localIdentifier() const;
    // The folder root's identifier; empty for other scopes.
    QString rootId() const;
    const QString& relativePath() const { return m_relativePath; }
    // The associated title; empty for recents and all photos.
    const QString& title() const { return m_title; }

    // The key that lists and keyed stores use. Titles never enter it, so two
    // album scopes that differ only in title share it. Not meant to be
    // parsed back.
    QString id() const;

    bool operator==(const PhotoLibraryScope&) const = default;

private:
    PhotoLibraryScope(Kind kind, QString identifier, QString relativePath, QString title);

    Kind m_kind;
    QString m_identifier;
    QString m_relativePath;
    QString m_title;
};

std::size_t qHash(const PhotoLibraryScope& scope, std::size_t seed = 0) noexcept;

} // namespace pq::sources

template <>
struct std::hash<pq::sources::PhotoLibraryScope> {
    std::size_t operator()(const pq::sources::PhotoLibraryScope& scope) const noexcept { return qHash(scope); }
};
