// For each photo source, the folder its rejected files are moved to, kept as
// a bookmark in "reject-folder-destinations.json" in the application's
// folder. Each folder's access is held from its first resolution until the
// source's folder is replaced or the store goes away. Records are only ever
// replaced, never removed: after any setFolder() a source has one record.
//
// The file is a JSON array, pretty-printed with sorted keys, written whole
// and atomically. A file that cannot be read or decoded leaves the store
// empty and is moved aside to "reject-folder-destinations.json.damaged".
//
// Threads: safe to call from any thread. One lock guards the records and the
// held folders; it is never held while a bookmark is made or resolved,
// access is started or stopped, or the file is read or written. Writes are
// serialised, and a list taken earlier never overwrites one taken later.
#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "destinations/rejectfolderdestinationrecord.h"
#include "destinations/rejectfolderdestinationstoreerror.h"
#include "platform/sandbox/bookmarkedfolderlist.h"
#include "platform/sandbox/bookmarkservice.h"

namespace pq::destinations {

class RejectFolderDestinationStore {
public:
    static const QString fileName;

    // `directory` by default the application's folder (created when
    // missing); `bookmarks` by default the system's. Never fails.
    explicit RejectFolderDestinationStore(std::optional<QString> directory = std::nullopt,
                                          sandbox::BookmarkService* bookmarks = nullptr);
    ~RejectFolderDestinationStore();
    RejectFolderDestinationStore(const RejectFolderDestinationStore&) = delete;
    RejectFolderDestinationStore& operator=(const RejectFolderDestinationStore&) = delete;

    const QString& filePath() const { return m_list.filePath(); }

    // The first record of the source.
    std::optional<RejectFolderDestinationRecord> record(const QString& sourceId) const;
    // Makes the folder the source's destination, keeping the source's record
    // id. Throws RejectFolderDestinationStoreException; nothing changes then.
    RejectFolderDestinationRecord setFolder(const QString& folderPath, const std::optional<QString>& title,
                                            const QString& sourceId);
    // The folder with its access started; none for an unknown id or a
    // bookmark that does not resolve (tried again next time).
    std::optional<QString> resolvedFolderURL(const QString& recordId);

    std::vector<RejectFolderDestinationRecord> records() const;
    std::optional<RejectFolderDestinationRecord> recordWithID(const QString& recordId) const;
    std::optional<QString> resolveAndStartAccess(const RejectFolderDestinationRecord& record);
    void stopAccess(const QString& recordId);
    // Errors are dropped.
    void saveRecords(const std::vector<RejectFolderDestinationRecord>& records);

private:
    sandbox::BookmarkService& m_bookmarks;
    sandbox::BookmarkedFolderList<RejectFolderDestinationRecord> m_list;
};

} // namespace pq::destinations
