#include "destinations/rejectfolderdestinationstore.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <nlohmann/json.hpp>

#include "platform/core/jsonfile.h"
#include "platform/sandbox/appsupportdirectory.h"

namespace pq::destinations {

namespace {

using Json = nlohmann::json;

Json encode(const std::vector<RejectFolderDestinationRecord>& records)
{
    Json list = Json::array();
    for (const auto& record : records) {
        list.push_back({
            {"bookmarkData", record.bookmarkData.toBase64().toStdString()},
            {"displayTitle", record.displayTitle.toStdString()},
            {"id", record.id.toStdString()},
            {"lastResolvedPath", record.lastResolvedPath.toStdString()},
            {"sourceId", record.sourceId.toStdString()},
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

// All five keys are required; one bad record spoils the whole list.
std::optional<std::vector<RejectFolderDestinationRecord>> decode(const Json& list)
{
    if (!list.is_array())
        return std::nullopt;
    std::vector<RejectFolderDestinationRecord> records;
    for (const Json& object : list) {
        if (!object.is_object())
            return std::nullopt;
        const auto data = stringField(object, "bookmarkData");
        const auto title = stringField(object, "displayTitle");
        const auto id = stringField(object, "id");
        const auto path = stringField(object, "lastResolvedPath");
        const auto sourceId = stringField(object, "sourceId");
        if (!data || !title || !id || !path || !sourceId)
            return std::nullopt;
        const auto bytes = QByteArray::fromBase64Encoding(data->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            return std::nullopt;
        records.push_back({*id, *sourceId, *title, *bytes, *path});
    }
    return records;
}

std::vector<RejectFolderDestinationRecord> load(const QString& path)
{
    const auto file = platform::readJsonFile(path);
    if (file.isMissing())
        return {};
    if (file.isOk()) {
        if (auto records = decode(file.value))
            return std::move(*records);
    }
    platform::setAsideDamagedFile(path);
    return {};
}

QString standardizedPath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

const QString RejectFolderDestinationStore::fileName = QStringLiteral("reject-folder-destinations.json");

RejectFolderDestinationStore::RejectFolderDestinationStore(std::optional<QString> directory,
                                                           sandbox::BookmarkService* bookmarks)
    : m_bookmarks(bookmarks ? *bookmarks : sandbox::BookmarkService::system())
{
    const QString folder = directory ? *directory : sandbox::appSupportDirectory();
    QDir().mkpath(folder);
    m_filePath = QDir(folder).filePath(fileName);
    m_records = load(m_filePath);
    for (const auto& record : std::vector(m_records))
        resolveAndStartAccess(record);
}

RejectFolderDestinationStore::~RejectFolderDestinationStore()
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

std::optional<RejectFolderDestinationRecord> RejectFolderDestinationStore::record(const QString& sourceId) const
{
    const std::lock_guard lock(m_lock);
    for (const auto& record : m_records) {
        if (record.sourceId == sourceId)
            return record;
    }
    return std::nullopt;
}

std::optional<RejectFolderDestinationRecord> RejectFolderDestinationStore::recordWithID(const QString& recordId) const
{
    const std::lock_guard lock(m_lock);
    for (const auto& record : m_records) {
        if (record.id == recordId)
            return record;
    }
    return std::nullopt;
}

std::vector<RejectFolderDestinationRecord> RejectFolderDestinationStore::records() const
{
    const std::lock_guard lock(m_lock);
    return m_records;
}

RejectFolderDestinationRecord RejectFolderDestinationStore::setFolder(const QString& folderPath,
                                                                      const std::optional<QString>& title,
                                                                      const QString& sourceId)
{
    const QFileInfo info(folderPath);
    if (folderPath.isEmpty() || !info.exists() || !info.isDir())
        throw RejectFolderDestinationStoreException(RejectFolderDestinationStoreError::notADirectory);
    const auto data = m_bookmarks.createBookmark(folderPath);
    if (!data)
        throw RejectFolderDestinationStoreException(RejectFolderDestinationStoreError::bookmarkFailed);

    const QString path = standardizedPath(folderPath);
    QString displayTitle = title ? title->trimmed() : QString();
    if (displayTitle.isEmpty()) {
        displayTitle = QFileInfo(path).fileName();
        if (displayTitle.isEmpty())
            displayTitle = path;
    }

    QString id;
    if (const auto existing = record(sourceId)) {
        id = existing->id;
        stopAccess(id);
    } else {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    }
    const RejectFolderDestinationRecord made{id, sourceId, displayTitle, *data, path};

    std::vector<RejectFolderDestinationRecord> copy;
    std::uint64_t sequence = 0;
    {
        const std::lock_guard lock(m_lock);
        std::erase_if(m_records, [&](const RejectFolderDestinationRecord& r) { return r.sourceId == sourceId; });
        m_records.push_back(made);
        copy = m_records;
        sequence = m_nextSaveSequence++;
    }
    write(copy, sequence);
    resolveAndStartAccess(made);
    return made;
}

std::optional<QString> RejectFolderDestinationStore::resolvedFolderURL(const QString& recordId)
{
    {
        const std::lock_guard lock(m_lock);
        if (const auto held = m_heldURLs.find(recordId); held != m_heldURLs.end())
            return held->second;
    }
    const auto stored = recordWithID(recordId);
    if (!stored)
        return std::nullopt;
    return resolveAndStartAccess(*stored);
}

std::optional<QString> RejectFolderDestinationStore::resolveAndStartAccess(const RejectFolderDestinationRecord& record)
{
    {
        const std::lock_guard lock(m_lock);
        if (const auto held = m_heldURLs.find(record.id); held != m_heldURLs.end())
            return held->second;
    }
    const auto resolution = m_bookmarks.resolveBookmark(record.bookmarkData);
    if (!resolution)
        return std::nullopt;
    if (resolution->isStale)
        refreshBookmark(record.id, resolution->path);
    const bool started = m_bookmarks.startAccess(resolution->path);
    const std::lock_guard lock(m_lock);
    m_heldURLs[record.id] = resolution->path;
    m_heldDidStart[record.id] = started;
    return resolution->path;
}

void RejectFolderDestinationStore::refreshBookmark(const QString& recordId, const QString& folderPath)
{
    const auto data = m_bookmarks.createBookmark(folderPath);
    if (!data)
        return;
    std::vector<RejectFolderDestinationRecord> copy;
    std::uint64_t sequence = 0;
    {
        const std::lock_guard lock(m_lock);
        for (auto& record : m_records) {
            if (record.id == recordId) {
                record.bookmarkData = *data;
                record.lastResolvedPath = standardizedPath(folderPath);
                break;
            }
        }
        copy = m_records;
        sequence = m_nextSaveSequence++;
    }
    write(copy, sequence);
}

void RejectFolderDestinationStore::stopAccess(const QString& recordId)
{
    std::optional<QString> held;
    bool started = false;
    {
        const std::lock_guard lock(m_lock);
        if (const auto it = m_heldURLs.find(recordId); it != m_heldURLs.end()) {
            held = it->second;
            m_heldURLs.erase(it);
        }
        if (const auto it = m_heldDidStart.find(recordId); it != m_heldDidStart.end()) {
            started = it->second;
            m_heldDidStart.erase(it);
        }
    }
    if (held && started)
        m_bookmarks.stopAccess(*held);
}

void RejectFolderDestinationStore::saveRecords(const std::vector<RejectFolderDestinationRecord>& records)
{
    std::uint64_t sequence = 0;
    {
        const std::lock_guard lock(m_lock);
        sequence = m_nextSaveSequence++;
    }
    write(records, sequence);
}

void RejectFolderDestinationStore::write(const std::vector<RejectFolderDestinationRecord>& records,
                                         std::uint64_t sequence)
{
    const std::lock_guard lock(m_writeLock);
    if (m_lastWrittenSequence && sequence < *m_lastWrittenSequence)
        return;
    m_lastWrittenSequence = sequence;
    try {
        platform::writeJsonFileAtomically(m_filePath, encode(records), platform::JsonLayout::pretty);
    } catch (const std::exception&) {
        // Kept in memory for this run.
    }
}

} // namespace pq::destinations
