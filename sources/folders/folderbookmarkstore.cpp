#include "sources/folders/folderbookmarkstore.h"

#include <algorithm>
#include <map>
#include <set>

#include <QFileInfo>
#include <QUuid>

namespace pq::sources {

namespace {

QString folderName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

} // namespace

const QString FolderBookmarkStore::fileName = QStringLiteral("folder-bookmarks.json");

QString standardizedPath(const QString& path)
{
    return sandbox::standardizedPath(path);
}

FolderBookmarkStore::FolderBookmarkStore(std::optional<QString> directory, FolderBookmarkStoreServices services)
    : m_policy(services.policy ? *services.policy : FolderRootPolicy::system())
    , m_bookmarkService(services.bookmarks ? *services.bookmarks : sandbox::BookmarkService::system())
    // The bookmark may lead to another folder now (a link swapped, a folder
    // put in place of the old one): it has to pass the policy too.
    , m_list(directory, fileName, m_bookmarkService, {{"displayName", &FolderBookmark::displayName}},
             [&policy = m_policy](const QString& path) {
                 return policy.classify(path) == FolderRootVerdict::allowed;
             })
{
    // The stored path and, when the bookmark leads somewhere else now, the
    // folder it leads to must both pass.
    const std::vector<FolderBookmark> loaded = m_list.records();
    std::map<QString, std::optional<sandbox::BookmarkResolution>> resolutions;
    std::set<QString> refused;
    for (const auto& bookmark : loaded) {
        auto resolution = m_bookmarkService.resolveBookmark(bookmark.bookmarkData);
        bool allowed = m_policy.classify(bookmark.lastResolvedPath) == FolderRootVerdict::allowed;
        if (!allowed && resolution && resolution->isStale && resolution->path == bookmark.lastResolvedPath) {
            // Another folder stands at the stored path: most often the empty
            // mount point of a drive that is not mounted now. What is refused
            // is that folder, not the root: keep the root, hold nothing.
            continue;
        }
        if (allowed && resolution && resolution->path != bookmark.lastResolvedPath)
            allowed = m_policy.classify(resolution->path) == FolderRootVerdict::allowed;
        if (allowed)
            resolutions[bookmark.id] = std::move(resolution);
        if (!allowed) {
            refused.insert(bookmark.id);
            m_droppedDisallowedDisplayNames.push_back(bookmark.displayName);
        }
    }
    if (!refused.empty()) {
        m_list.change([&](std::vector<FolderBookmark>& bookmarks) {
            std::erase_if(bookmarks, [&](const FolderBookmark& bookmark) { return refused.contains(bookmark.id); });
            return true;
        });
    }
    for (const auto& bookmark : m_list.records())
        m_list.hold(bookmark, resolutions[bookmark.id]);
}

// The list stops the access of every held root.
FolderBookmarkStore::~FolderBookmarkStore() = default;

FolderBookmark FolderBookmarkStore::addFolder(const QString& folderPath)
{
    const QFileInfo info(folderPath);
    if (folderPath.isEmpty() || !info.exists() || !info.isDir())
        throw FolderBookmarkStoreException(FolderBookmarkStoreError::notADirectory);
    switch (m_policy.classify(folderPath)) {
    case FolderRootVerdict::homeDirectory:
        throw FolderRootPolicyException(FolderRootPolicyError::homeDirectory);
    case FolderRootVerdict::systemFolder:
        throw FolderRootPolicyException(FolderRootPolicyError::systemFolder);
    case FolderRootVerdict::allowed:
        break;
    }
    const auto data = m_bookmarkService.createBookmark(folderPath);
    if (!data)
        throw FolderBookmarkStoreException(FolderBookmarkStoreError::bookmarkFailed);
    const QString path = standardizedPath(folderPath);

    FolderBookmark result;
    // A root already there is returned as it is, and the file left alone.
    const bool added = m_list.change([&](std::vector<FolderBookmark>& bookmarks) {
        const auto existing = std::find_if(bookmarks.begin(), bookmarks.end(),
                                           [&](const FolderBookmark& bookmark) { return bookmark.lastResolvedPath == path; });
        if (existing != bookmarks.end()) {
            result = *existing;
            return false;
        }
        result = {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), folderName(path), *data, path};
        bookmarks.push_back(result);
        return true;
    });
    if (added)
        resolveAndStartAccess(result);
    return result;
}

void FolderBookmarkStore::removeFolder(const QString& rootId)
{
    stopAccess(rootId);
    // An id that matches nothing still rewrites the file.
    m_list.change([&](std::vector<FolderBookmark>& bookmarks) {
        std::erase_if(bookmarks, [&](const FolderBookmark& bookmark) { return bookmark.id == rootId; });
        return true;
    });
}

std::vector<FolderBookmark> FolderBookmarkStore::bookmarks() const
{
    return m_list.records();
}

std::optional<FolderBookmark> FolderBookmarkStore::bookmark(const QString& rootId) const
{
    return m_list.recordWithID(rootId);
}

std::vector<FolderRootName> FolderBookmarkStore::rootNames() const
{
    std::vector<FolderRootName> names;
    for (const auto& bookmark : bookmarks())
        names.push_back({bookmark.id, bookmark.displayName});
    return names;
}

std::optional<QString> FolderBookmarkStore::resolvedURL(const QString& rootId)
{
    return m_list.resolvedPath(rootId);
}

std::optional<QString> FolderBookmarkStore::resolveAndStartAccess(const FolderBookmark& bookmark)
{
    return m_list.resolveAndStartAccess(bookmark);
}

void FolderBookmarkStore::stopAccess(const QString& rootId)
{
    m_list.stopAccess(rootId);
}

void FolderBookmarkStore::saveBookmarks(const std::vector<FolderBookmark>& bookmarks)
{
    m_list.save(bookmarks);
}

std::optional<QString> FolderBookmarkStore::removedFoldersMessage()
{
    std::vector<QString> names;
    {
        const std::lock_guard lock(m_droppedLock);
        names.swap(m_droppedDisallowedDisplayNames);
    }
    if (names.empty())
        return std::nullopt;
    if (names.size() == 1)
        return QStringLiteral(u"Removed “") + names.front()
               + QStringLiteral(u"” because it isn’t a folder of photos. Choose a trip folder or Pictures instead of "
                                u"Home or a system folder.");
    return QStringLiteral(u"Removed %1 folders that aren’t folders of photos (Home or system folders).")
        .arg(names.size());
}

} // namespace pq::sources
