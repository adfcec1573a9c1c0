#include "sources/folders/folderbookmarkstore.h"

#include <algorithm>
#include <set>

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <nlohmann/json.hpp>

#include "platform/core/jsonfile.h"
#include "platform/sandbox/appsupportdirectory.h"

namespace pq::sources {

namespace {

using Json = nlohmann::json;

Json encode(const std::vector<FolderBookmark>& bookmarks)
{
    Json list = Json::array();
    for (const auto& bookmark : bookmarks) {
        list.push_back({
            {"bookmarkData", bookmark.bookmarkData.toBase64().toStdString()},
            {"displayName", bookmark.displayName.toStdString()},
            {"id", bookmark.id.toStdString()},
            {"lastResolvedPath", bookmark.lastResolvedPath.toStdString()},
        });
    }
    return list;
}

std::optional<QString> stringField(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// All four keys are required in every object; one bad object spoils the
// whole list.
std::optional<std::vector<FolderBookmark>> decode(const Json& list)
{
    if (!list.is_array())
        return std::nullopt;
    std::vector<FolderBookmark> bookmarks;
    for (const Json& object : list) {
        if (!object.is_object())
            return std::nullopt;
        const auto data = stringField(object, "bookmarkData");
        const auto name = stringField(object, "displayName");
        const auto id = stringField(object, "id");
        const auto path = stringField(object, "lastResolvedPath");
        if (!data || !name || !id || !path)
            return std::nullopt;
        const auto bytes = QByteArray::fromBase64Encoding(data->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            return std::nullopt;
        bookmarks.push_back({*id, *name, *bytes, *path});
    }
    return bookmarks;
}

std::vector<FolderBookmark> load(const QString& path)
{
    const auto file = platform::readJsonFile(path);
    if (file.isMissing())
        return {};
    if (file.isOk()) {
        if (auto bookmarks = decode(file.value))
            return std::move(*bookmarks);
    }
    platform::setAsideDamagedFile(path);
    return {};
}

QString folderName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

} // namespace

const QString FolderBookmarkStore::fileName = QStringLiteral("folder-bookmarks.json");

QString standardizedPath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

FolderBookmarkStore::FolderBookmarkStore(std::optional<QString> directory, FolderBookmarkStoreServices services)
    : m_policy(services.policy ? *services.policy : FolderRootPolicy::system())
    , m_bookmarkService(services.bookmarks ? *services.bookmarks : sandbox::BookmarkService::system())
{
    const QString folder = directory ? *directory : sandbox::appSupportDirectory();
    QDir().mkpath(folder);
    m_filePath = QDir(folder).filePath(fileName);
    // Not shared yet: no lock needed until the end.
    m_bookmarks = load(m_filePath);

    // The stored path and, when the bookmark leads somewhere else now, the
    // folder it leads to must both pass.
    std::map<QString, std::optional<sandbox::BookmarkResolution>> resolutions;
    std::set<QString> refused;
    for (const auto& bookmark : m_bookmarks) {
        bool allowed = m_policy.classify(bookmark.lastResolvedPath) == FolderRootVerdict::allowed;
        if (allowed) {
            auto resolution = m_bookmarkService.resolveBookmark(bookmark.bookmarkData);
            if (resolution && resolution->path != bookmark.lastResolvedPath)
                allowed = m_policy.classify(resolution->path) == FolderRootVerdict::allowed;
            resolutions[bookmark.id] = std::move(resolution);
        }
        if (!allowed) {
            refused.insert(bookmark.id);
            m_droppedDisallowedDisplayNames.push_back(bookmark.displayName);
        }
    }
    if (!refused.empty()) {
        std::erase_if(m_bookmarks, [&](const FolderBookmark& bookmark) { return refused.contains(bookmark.id); });
        saveBookmarks(m_bookmarks);
    }
    for (const auto& bookmark : std::vector(m_bookmarks))
        hold(bookmark, resolutions[bookmark.id]);
}

FolderBookmarkStore::~FolderBookmarkStore()
{
    stopAccessingAll();
}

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

    FolderBookmark added;
    std::vector<FolderBookmark> copy;
    std::uint64_t sequence = 0;
    {
        const std::lock_guard lock(m_lock);
        const auto existing = std::find_if(m_bookmarks.begin(), m_bookmarks.end(),
                                           [&](const FolderBookmark& bookmark) { return bookmark.lastResolvedPath == path; });
        if (existing != m_bookmarks.end())
            return *existing;
        added = {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), folderName(path), *data, path};
        m_bookmarks.push_back(added);
        copy = m_bookmarks;
        sequence = m_nextSaveSequence++;
    }
    write(copy, sequence);
    resolveAndStartAccess(added);
    return added;
}

void FolderBookmarkStore::removeFolder(const QString& rootId)
{
    stopAccess(rootId);
    std::vector<FolderBookmark> copy;
    std::uint64_t sequence = 0;
    {
        const std::lock_guard lock(m_lock);
        std::erase_if(m_bookmarks, [&](const FolderBookmark& bookmark) { return bookmark.id == rootId; });
        copy = m_bookmarks;
        sequence = m_nextSaveSequence++;
    }
    write(copy, sequence);
}

std::vector<FolderBookmark> FolderBookmarkStore::bookmarks() const
{
    const std::lock_guard lock(m_lock);
    return m_bookmarks;
}

std::optional<FolderBookmark> FolderBookmarkStore::bookmark(const QString& rootId) const
{
    const std::lock_guard lock(m_lock);
    for (const auto& bookmark : m_bookmarks) {
        if (bookmark.id == rootId)
            return bookmark;
    }
    return std::nullopt;
}

std::optional<QString> FolderBookmarkStore::resolvedURL(const QString& rootId)
{
    {
        const std::lock_guard lock(m_lock);
        if (const auto held = m_heldURLs.find(rootId); held != m_heldURLs.end())
            return held->second;
    }
    const auto stored = bookmark(rootId);
    if (!stored)
        return std::nullopt;
    return resolveAndStartAccess(*stored);
}

std::optional<QString> FolderBookmarkStore::resolveAndStartAccess(const FolderBookmark& bookmark)
{
    {
        const std::lock_guard lock(m_lock);
        if (const auto held = m_heldURLs.find(bookmark.id); held != m_heldURLs.end())
            return held->second;
    }
    return hold(bookmark, m_bookmarkService.resolveBookmark(bookmark.bookmarkData));
}

std::optional<QString> FolderBookmarkStore::hold(const FolderBookmark& bookmark,
                                                 const std::optional<sandbox::BookmarkResolution>& resolution)
{
    if (!resolution)
        return std::nullopt;
    // The bookmark may lead to another folder now (a link swapped, a folder
    // put in place of the old one): it has to pass the policy too.
    if (resolution->path != bookmark.lastResolvedPath
        && m_policy.classify(resolution->path) != FolderRootVerdict::allowed)
        return std::nullopt;
    if (resolution->isStale)
        refreshBookmark(bookmark.id, resolution->path);
    const bool started = m_bookmarkService.startAccess(resolution->path);
    const std::lock_guard lock(m_lock);
    m_heldURLs[bookmark.id] = resolution->path;
    m_heldDidStart[bookmark.id] = started;
    return resolution->path;
}

void FolderBookmarkStore::refreshBookmark(const QString& rootId, const QString& folderPath)
{
    const auto data = m_bookmarkService.createBookmark(folderPath);
    if (!data)
        return;
    std::vector<FolderBookmark> copy;
    std::uint64_t sequence = 0;
    {
        const std::lock_guard lock(m_lock);
        for (auto& bookmark : m_bookmarks) {
            if (bookmark.id == rootId) {
                bookmark.bookmarkData = *data;
                bookmark.lastResolvedPath = standardizedPath(folderPath);
                break;
            }
        }
        copy = m_bookmarks;
        sequence = m_nextSaveSequence++;
    }
    write(copy, sequence);
}

void FolderBookmarkStore::stopAccess(const QString& rootId)
{
    std::optional<QString> held;
    bool started = false;
    {
        const std::lock_guard lock(m_lock);
        if (const auto it = m_heldURLs.find(rootId); it != m_heldURLs.end()) {
            held = it->second;
            m_heldURLs.erase(it);
        }
        if (const auto it = m_heldDidStart.find(rootId); it != m_heldDidStart.end()) {
            started = it->second;
            m_heldDidStart.erase(it);
        }
    }
    if (held && started)
        m_bookmarkService.stopAccess(*held);
}

void FolderBookmarkStore::saveBookmarks(const std::vector<FolderBookmark>& bookmarks)
{
    std::uint64_t sequence = 0;
    {
        const std::lock_guard lock(m_lock);
        sequence = m_nextSaveSequence++;
    }
    write(bookmarks, sequence);
}

void FolderBookmarkStore::write(const std::vector<FolderBookmark>& bookmarks, std::uint64_t sequence)
{
    const std::lock_guard lock(m_writeLock);
    // A list taken before the one already written is out of date.
    if (m_lastWrittenSequence && sequence < *m_lastWrittenSequence)
        return;
    m_lastWrittenSequence = sequence;
    try {
        platform::writeJsonFileAtomically(m_filePath, encode(bookmarks), platform::JsonLayout::pretty);
    } catch (const std::exception&) {
        // The list in memory has changed anyway; the next save tries again.
    }
}

std::optional<QString> FolderBookmarkStore::removedFoldersMessage()
{
    std::vector<QString> names;
    {
        const std::lock_guard lock(m_lock);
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

void FolderBookmarkStore::stopAccessingAll()
{
    std::vector<QString> ids;
    {
        const std::lock_guard lock(m_lock);
        for (const auto& [id, path] : m_heldURLs)
            ids.push_back(id);
    }
    for (const auto& id : ids)
        stopAccess(id);
}

} // namespace pq::sources
