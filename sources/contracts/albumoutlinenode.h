// One row of a source's sidebar tree: the photo library's recents, all
// photos, folders and albums, or a folder root of the folder source with its
// subfolders. A plain value, compared over every field, children included.
#pragma once

#include <optional>
#include <vector>

#include <QString>

namespace pq::sources {

struct AlbumOutlineNode {
    enum class Kind {
        recents,
        allPhotos,
        // A folder of the photo library, which holds albums and folders.
        folder,
        userAlbum,
        smartAlbum,
        // A folder root or subfolder of the folder source.
        localFolder,
    };

    QString id;
    QString title;
    int estimatedCount = 0;
    Kind kind = Kind::userAlbum;
    std::vector<AlbumOutlineNode> children;
    // Local folder nodes only.
    std::optional<QString> folderRootId;
    std::optional<QString> folderRelativePath;
    // Local folder nodes only: files in it and below it that are not among
    // its photos because they cannot be read as images or their names
    // cannot be shown.
    int leftOutCount = 0;

    bool operator==(const AlbumOutlineNode&) const = default;
};

} // namespace pq::sources
