// The walk of a folder root into a tree of scan nodes: every subfolder that
// holds images somewhere below it becomes a node, every image file an asset
// made from its metadata. A walk spends one unit of its budget when a
// folder's walk begins and one for every entry listed (hidden entries are
// not listed), and throws FolderRootPolicyException(tooLarge) when the
// budget runs out: a huge folder is refused instead of scanned for ever.
//
// Entries are taken in natural name order (case-insensitive, digit runs by
// value: img_1, IMG_2, IMG_10). Links are never followed. Hidden entries,
// the skipped folder names and media-library folders are not entered; files
// whose extension names no image type, and files that do not read as
// images, are left out; the latter are counted in the nodes
// (unreadableFiles), so that the folder can say how many.
//
// Runs on the calling thread, and walks subfolders on a few threads of the
// user-initiated pool beside it (a root of a hundred thousand photos listed one file at a
// time kept the list empty for seconds); the tree comes out the same in
// either case. Touches no shared state but the memo; the cache runs it on a
// worker thread.
#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "kit/date.h"
#include "sources/folders/folderscannode.h"

namespace pq::sources {

class FolderMetadataMemo;

// What a listing tells about one entry.
struct FolderEntryValues {
    enum class ContentKind {
        image,
        other,
    };

    bool isDirectory = false;
    bool isRegularFile = false;
    bool isHidden = false;
    // Folders shown as one file; Linux has none.
    bool isPackage = false;
    std::optional<kit::Date> contentModificationDate;
    // From the name's extension.
    std::optional<ContentKind> contentKind;
};

// The kind an entry's name gives: an image type we read (JPEG, HEIC/HEIF,
// AVIF, PNG, TIFF, WebP, GIF, BMP, camera raw files), or another file.
FolderEntryValues::ContentKind contentKindOfName(const QString& name);
// True without values or kind: the metadata read decides then.
bool isImageFile(const std::optional<FolderEntryValues>& values);

// Sorts paths in place by their last component in natural order; stable
// (equal names keep their order).
void sortEntriesByFileName(std::vector<QString>& paths);

// Walks one folder and, recursively, its subfolders on the same budget; the
// files' metadata is read through `memo` (none: from every file).
FolderScanNode scanFolderTree(const QString& folderPath, const QString& rootId, const QString& relativePath,
                              const QString& title, int& budget, FolderMetadataMemo* memo = nullptr);

// The asset of one image file; null when the file does not read as an image.
// The capture date falls back to the modification date, then to 1970.
FolderAssetRef makeFolderAsset(const QString& filePath, const QString& rootId, const QString& relativePath,
                               std::optional<kit::Date> modificationDate, FolderMetadataMemo* memo = nullptr);

} // namespace pq::sources
