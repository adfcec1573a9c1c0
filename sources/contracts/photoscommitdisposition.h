// What a commit did with the photos: added them to a library album, moved
// the files into a folder, moved library photos to Recently Deleted, or moved
// files to the Trash. Equal when the case and every payload text are equal.
#pragma once

#include <QString>

namespace pq::destinations {

class PhotosCommitDisposition {
public:
    enum class Kind {
        album,
        relocated,
        deleted,
        trashed,
    };

    // A default disposition is `deleted`.
    PhotosCommitDisposition() = default;

    static PhotosCommitDisposition album(QString title, QString localIdentifier);
    // persistentID: the id of the folder's record in the folder destination
    // store.
    static PhotosCommitDisposition relocated(QString title, QString persistentID);
    static PhotosCommitDisposition deleted();
    static PhotosCommitDisposition trashed();

    Kind kind() const { return m_kind; }
    // The album's or folder's title; empty for the other cases.
    const QString& title() const { return m_title; }
    // The album's local identifier; empty for the other cases.
    QString localIdentifier() const;
    // The folder record's id; empty for the other cases.
    QString persistentID() const;

    bool operator==(const PhotosCommitDisposition&) const = default;

private:
    PhotosCommitDisposition(Kind kind, QString title, QString identifier);

    Kind m_kind = Kind::deleted;
    QString m_title;
    QString m_identifier;
};

} // namespace pq::destinations
