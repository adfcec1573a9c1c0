// The folder roots the user added, kept in "folder-bookmarks.json" in the
// application's folder: one bookmark per root, resolved at start-up so that
// each root is reachable, renewed when stale, and dropped at start-up when
// the root policy refuses the folder (the user is told once, through
// removedFoldersMessage()).
//
// The file is a JSON array, pretty-printed with sorted keys, written whole
// and atomically. A file that cannot be read or decoded leaves the list
// empty and is moved aside to "folder-bookmarks.json.damaged", so the next
// save does not destroy what could not be read.
//
// Threads: a plain object, safe to call from any thread. One lock guards the
// list and the held folders, and is never held while a bookmark is made or
// resolved, access is started or stopped, or the file is written. Writes are
// serialised among themselves, and a list taken earlier never overwrites
// one taken later.
#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include <QString>

#include "platform/sandbox/bookmarkedfolderlist.h"
#include "platform/sandbox/bookmarkservice.h"
#include "sources/contracts/folderrootlookup.h"
#include "sources/folders/folderbookmark.h"
#include "sources/folders/folderbookmarkstoreerror.h"
#include "sources/folders/folderrootpolicy.h"
#include "sources/folders/folderrootpolicyerror.h"

namespace pq::sources {

// What the store works through; null means the system's.
struct FolderBookmarkStoreServices {
    const FolderRootPolicy* policy = nullptr;
    sandbox::BookmarkService* bookmarks = nullptr;
};

class FolderBookmarkStore final : public FolderRootLookup {
public:
    static const QString fileName;

    // Loads the list from `directory` (by default the application's
    // folder, created when missing), drops refused roots and resolves the
    // others.
    explicit FolderBookmarkStore(std::optional<QString> directory = std::nullopt, FolderBookmarkStoreServices services = {});
    // Stops the access of every held root.
    ~FolderBookmarkStore() override;
    FolderBookmarkStore(const FolderBookmarkStore&) = delete;
    FolderBookmarkStore& operator=(const FolderBookmarkStore&) = delete;

    const QString& filePath() const { return m_list.filePath(); }

    // Adds a root, or returns the one with the same standardised path.
    // Throws FolderBookmarkStoreException (notADirectory, bookmarkFailed) or
    // FolderRootPolicyException (homeDirectory, systemFolder); nothing
    // changes then.
    FolderBookmark addFolder(const QString& folderPath);
    void removeFolder(const QString& rootId);

    std::vector<FolderBookmark> bookmarks() const;
    std::optional<FolderBookmark> bookmark(const QString& rootId) const;
    // The held folder, else the bookmark resolved now; none when there is
    // no such root or it does not resolve.
    std::optional<QString> resolvedURL(const QString& rootId) override;
    std::vector<FolderRootName> rootNames() const override;
    std::optional<QString> resolveAndStartAccess(const FolderBookmark& bookmark);
    void stopAccess(const QString& rootId);
    // Errors are dropped.
    void saveBookmarks(const std::vector<FolderBookmark>& bookmarks);
    // The message about the roots dropped at start-up, given once.
    std::optional<QString> removedFoldersMessage();

private:
    const FolderRootPolicy& m_policy;
    sandbox::BookmarkService& m_bookmarkService;
    sandbox::BookmarkedFolderList<FolderBookmark> m_list;

    // Apart from the list's own lock: only creation and the message use it.
    std::mutex m_droppedLock;
    std::vector<QString> m_droppedDisallowedDisplayNames;
};

// Standardised absolute path: "." and ".." removed, links kept.
QString standardizedPath(const QString& path);

} // namespace pq::sources
