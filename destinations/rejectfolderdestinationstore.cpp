/*
 * Remembers one reject folder per photo source and keeps access to it open. The records, the file
 * and the held accesses live in m_list; this class adds the lookup by source and the rules for
 * replacing a folder. setFolder() validates, makes the bookmark, releases the old folder, stores
 * the new record and only then starts the new access.
 */
#include "destinations/rejectfolderdestinationstore.h"

#include <QFileInfo>
#include <QUuid>

namespace pq::destinations {

const QString RejectFolderDestinationStore::fileName = QStringLiteral("reject-folder-destinations.json");

// m_bookmarks must stay declared before m_list, which receives it during construction.
RejectFolderDestinationStore::RejectFolderDestinationStore(std::optional<QString> directory,
                                                           sandbox::BookmarkService* bookmarks)
    : m_bookmarks(bookmarks ? *bookmarks : sandbox::BookmarkService::system())
    , m_list(directory, fileName, m_bookmarks,
             {{"displayTitle", &RejectFolderDestinationRecord::displayTitle},
              {"sourceId", &RejectFolderDestinationRecord::sourceId}})
{
    // Access to the remembered folders starts right away. A failure is passed over here, and
    // resolvedFolderURL() can try that record again.
    for (const auto& record : m_list.records())
        m_list.resolveAndStartAccess(record);
}

// The list stops the access of every held folder.
RejectFolderDestinationStore::~RejectFolderDestinationStore() = default;

std::optional<RejectFolderDestinationRecord> RejectFolderDestinationStore::record(const QString& sourceId) const
{
    return m_list.first([&](const RejectFolderDestinationRecord& record) { return record.sourceId == sourceId; });
}

std::optional<RejectFolderDestinationRecord> RejectFolderDestinationStore::recordWithID(const QString& recordId) const
{
    return m_list.recordWithID(recordId);
}

std::vector<RejectFolderDestinationRecord> RejectFolderDestinationStore::records() const
{
    return m_list.records();
}

RejectFolderDestinationRecord RejectFolderDestinationStore::setFolder(const QString& folderPath,
                                                                      const std::optional<QString>& title,
                                                                      const QString& sourceId)
{
    const QFileInfo info(folderPath);
    if (folderPath.isEmpty() || !info.exists() || !info.isDir())
        throw RejectFolderDestinationStoreException(RejectFolderDestinationStoreError::notADirectory);
    // This and the folder check come before any change, so an exception leaves the old record and
    // its access as they were.
    const auto data = m_bookmarks.createBookmark(folderPath);
    if (!data)
        throw RejectFolderDestinationStoreException(RejectFolderDestinationStoreError::bookmarkFailed);

    const QString path = sandbox::standardizedPath(folderPath);
    // A title of blanks counts as none: for "/Volumes/Work/Rejects" the title becomes "Rejects". A
    // path without a last part, such as "/", is used whole.
    QString displayTitle = title ? title->trimmed() : QString();
    if (displayTitle.isEmpty()) {
        displayTitle = QFileInfo(path).fileName();
        if (displayTitle.isEmpty())
            displayTitle = path;
    }

    QString id;
    // The id is kept because it serves as the source's relocate target ID, which must still find
    // the record. The old folder's access is held under that same id, so it is released before the
    // new folder takes it over.
    if (const auto existing = record(sourceId)) {
        id = existing->id;
        stopAccess(id);
    } else {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    }
    const RejectFolderDestinationRecord made{id, sourceId, displayTitle, *data, path};

    // The replaced record goes, and the new one moves to the end.
    m_list.change([&](std::vector<RejectFolderDestinationRecord>& records) {
        // Removes every record of the source, so duplicates from a loaded file also collapse into
        // one.
        std::erase_if(records, [&](const RejectFolderDestinationRecord& r) { return r.sourceId == sourceId; });
        records.push_back(made);
        return true;
    });
    // The result is not checked: the record is already stored, and access can be started later by
    // its id.
    resolveAndStartAccess(made);
    return made;
}

std::optional<QString> RejectFolderDestinationStore::resolvedFolderURL(const QString& recordId)
{
    return m_list.resolvedPath(recordId);
}

std::optional<QString> RejectFolderDestinationStore::resolveAndStartAccess(const RejectFolderDestinationRecord& record)
{
    return m_list.resolveAndStartAccess(record);
}

void RejectFolderDestinationStore::stopAccess(const QString& recordId)
{
    m_list.stopAccess(recordId);
}

void RejectFolderDestinationStore::saveRecords(const std::vector<RejectFolderDestinationRecord>& records)
{
    m_list.save(records);
}

} // namespace pq::destinations
