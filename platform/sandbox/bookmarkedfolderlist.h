// A list of records, each a folder kept as a bookmark, in a JSON file of the
// application's folder, with the access to each folder held while the list
// lives. The stores of folder roots and of reject folders are made of it;
// what differs between them (the record type, its other text fields, the
// file name, whether a folder a bookmark now leads elsewhere may be held)
// is given at creation.
//
// A record type has the text fields `id` and `lastResolvedPath` and the
// bytes `bookmarkData`; its other fields are text fields named with their
// JSON keys.
//
// The file is a JSON array, pretty-printed with sorted keys, written whole
// and atomically. A file that cannot be read or decoded leaves the list
// empty and is moved aside to "<file name>.damaged", so that the next save
// does not destroy what could not be read.
//
// Threads: safe to call from any thread. One lock guards the records and the
// held folders; it is never held while a bookmark is made or resolved,
// access is started or stopped, or the file is read or written. Writes are
// serialised, and a list taken earlier never overwrites one taken later.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

#include "platform/sandbox/bookmarkservice.h"

namespace pq::sandbox {

// Standardised absolute path: "." and ".." removed, links kept.
QString standardizedPath(const QString& path);

// One record as the file holds it: the bookmark and every text by key.
struct StoredFolderRecord {
    QByteArray bookmarkData;
    std::map<std::string, QString> texts;
};

// The path of `fileName` in `directory`, by default the application's
// folder; the folder is created when missing, and a failure is ignored.
QString folderListFilePath(const std::optional<QString>& directory, const QString& fileName);
// Empty when the file is missing, and when it cannot be read or decoded (the
// file is set aside then). Every object needs "bookmarkData" in Base64 and
// each of `textKeys`, all as strings; one bad object spoils the whole list.
std::vector<StoredFolderRecord> readFolderRecords(const QString& path, const std::vector<std::string>& textKeys);
// Throws platform::FileWriteError.
void writeFolderRecords(const QString& path, const std::vector<StoredFolderRecord>& records);

template <class Record>
struct BookmarkedFolderField {
    const char* key;
    QString Record::*member;
};

template <class Record>
class BookmarkedFolderList {
public:
    using Field = BookmarkedFolderField<Record>;
    // Whether the folder may be held when its bookmark leads to a path other
    // than the record's `lastResolvedPath`, or to another folder at that path.
    using MovedFolderCheck = std::function<bool(const QString& path)>;

    // Loads the list; `otherFields` are the record's text fields besides `id`
    // and `lastResolvedPath`. Without a check every moved folder is held.
    BookmarkedFolderList(const std::optional<QString>& directory, const QString& fileName, BookmarkService& bookmarks,
                         std::vector<Field> otherFields, MovedFolderCheck acceptsMovedFolder = {})
        : m_bookmarks(bookmarks)
        , m_filePath(folderListFilePath(directory, fileName))
        , m_fields(std::move(otherFields))
        , m_acceptsMovedFolder(std::move(acceptsMovedFolder))
    {
        std::vector<std::string> keys{"id", "lastResolvedPath"};
        for (const Field& field : m_fields)
            keys.push_back(field.key);
        // Not shared yet: no lock needed.
        for (const StoredFolderRecord& stored : readFolderRecords(m_filePath, keys))
            m_records.push_back(fromStored(stored));
    }

    // Stops the access of every held folder.
    ~BookmarkedFolderList() { stopAccessingAll(); }
    BookmarkedFolderList(const BookmarkedFolderList&) = delete;
    BookmarkedFolderList& operator=(const BookmarkedFolderList&) = delete;

    const QString& filePath() const { return m_filePath; }

    std::vector<Record> records() const
    {
        const std::lock_guard lock(m_lock);
        return m_records;
    }

    template <class Predicate>
    std::optional<Record> first(Predicate matches) const
    {
        const std::lock_guard lock(m_lock);
        for (const Record& record : m_records) {
            if (matches(record))
                return record;
        }
        return std::nullopt;
    }

    std::optional<Record> recordWithID(const QString& id) const
    {
        return first([&](const Record& record) { return record.id == id; });
    }

    // Runs `change` on the records under the lock and saves the list it
    // leaves, unless it returns false. Returns what it returned.
    template <class Change>
    bool change(Change&& edit)
    {
        std::vector<Record> copy;
        std::uint64_t sequence = 0;
        {
            const std::lock_guard lock(m_lock);
            if (!edit(m_records))
                return false;
            copy = m_records;
            sequence = m_nextSaveSequence++;
        }
        write(copy, sequence);
        return true;
    }

    // Errors are dropped.
    void save(const std::vector<Record>& records)
    {
        std::uint64_t sequence = 0;
        {
            const std::lock_guard lock(m_lock);
            sequence = m_nextSaveSequence++;
        }
        write(records, sequence);
    }

    // The held folder, else the record's bookmark resolved now; none when
    // there is no such record or its bookmark does not resolve.
    std::optional<QString> resolvedPath(const QString& id)
    {
        if (auto held = heldPath(id))
            return held;
        const auto stored = recordWithID(id);
        if (!stored)
            return std::nullopt;
        return resolveAndStartAccess(*stored);
    }

    // A record's bookmark is resolved at most once while its folder is held.
    std::optional<QString> resolveAndStartAccess(const Record& record)
    {
        if (auto held = heldPath(record.id))
            return held;
        return hold(record, m_bookmarks.resolveBookmark(record.bookmarkData));
    }

    // Renews a stale bookmark and starts the access of the folder it was
    // resolved to; none, and nothing held, when it did not resolve or leads
    // to a folder that may not be held. The folder is held even when
    // starting its access fails, and then never stopped.
    std::optional<QString> hold(const Record& record, const std::optional<BookmarkResolution>& resolution)
    {
        if (!resolution)
            return std::nullopt;
        // Stale at the same path: another folder stands there now.
        if (m_acceptsMovedFolder && (resolution->path != record.lastResolvedPath || resolution->isStale)
            && !m_acceptsMovedFolder(resolution->path))
            return std::nullopt;
        if (resolution->isStale)
            refreshBookmark(record.id, resolution->path);
        const bool started = m_bookmarks.startAccess(resolution->path);
        const std::lock_guard lock(m_lock);
        m_heldPaths[record.id] = resolution->path;
        m_heldDidStart[record.id] = started;
        return resolution->path;
    }

    void stopAccess(const QString& id)
    {
        std::optional<QString> held;
        bool started = false;
        {
            const std::lock_guard lock(m_lock);
            if (const auto it = m_heldPaths.find(id); it != m_heldPaths.end()) {
                held = it->second;
                m_heldPaths.erase(it);
            }
            if (const auto it = m_heldDidStart.find(id); it != m_heldDidStart.end()) {
                started = it->second;
                m_heldDidStart.erase(it);
            }
        }
        if (held && started)
            m_bookmarks.stopAccess(*held);
    }

    void stopAccessingAll()
    {
        std::vector<QString> ids;
        {
            const std::lock_guard lock(m_lock);
            for (const auto& [id, path] : m_heldPaths)
                ids.push_back(id);
        }
        for (const QString& id : ids)
            stopAccess(id);
    }

private:
    std::optional<QString> heldPath(const QString& id) const
    {
        const std::lock_guard lock(m_lock);
        if (const auto held = m_heldPaths.find(id); held != m_heldPaths.end())
            return held->second;
        return std::nullopt;
    }

    // A renewal that fails keeps the old bookmark; the list is saved even
    // when no record has the id.
    void refreshBookmark(const QString& id, const QString& folderPath)
    {
        const auto data = m_bookmarks.createBookmark(folderPath);
        if (!data)
            return;
        change([&](std::vector<Record>& records) {
            for (Record& record : records) {
                if (record.id == id) {
                    record.bookmarkData = *data;
                    record.lastResolvedPath = standardizedPath(folderPath);
                    break;
                }
            }
            return true;
        });
    }

    void write(const std::vector<Record>& records, std::uint64_t sequence)
    {
        std::vector<StoredFolderRecord> stored;
        stored.reserve(records.size());
        for (const Record& record : records)
            stored.push_back(toStored(record));
        const std::lock_guard lock(m_writeLock);
        // A list taken before the one already written is out of date.
        if (m_lastWrittenSequence && sequence < *m_lastWrittenSequence)
            return;
        m_lastWrittenSequence = sequence;
        try {
            writeFolderRecords(m_filePath, stored);
        } catch (const std::exception&) {
            // The list in memory stands for this run; the next save tries again.
        }
    }

    StoredFolderRecord toStored(const Record& record) const
    {
        StoredFolderRecord stored{record.bookmarkData, {{"id", record.id}, {"lastResolvedPath", record.lastResolvedPath}}};
        for (const Field& field : m_fields)
            stored.texts[field.key] = record.*field.member;
        return stored;
    }

    Record fromStored(const StoredFolderRecord& stored) const
    {
        Record record{};
        record.id = stored.texts.at("id");
        record.bookmarkData = stored.bookmarkData;
        record.lastResolvedPath = stored.texts.at("lastResolvedPath");
        for (const Field& field : m_fields)
            record.*field.member = stored.texts.at(field.key);
        return record;
    }

    BookmarkService& m_bookmarks;
    const QString m_filePath;
    const std::vector<Field> m_fields;
    const MovedFolderCheck m_acceptsMovedFolder;

    mutable std::mutex m_lock;
    std::vector<Record> m_records;
    std::map<QString, QString> m_heldPaths;
    std::map<QString, bool> m_heldDidStart;
    std::uint64_t m_nextSaveSequence = 0;

    std::mutex m_writeLock;
    std::optional<std::uint64_t> m_lastWrittenSequence;
};

} // namespace pq::sandbox
