// The holds on decision-dependent actions that wait for the user to see
// them, kept across runs: a decisions file salvaged or set aside, decisions
// an earlier command line left unmerged. Each is noted in
// "<the decisions file's folder>/unseen-decision-holds.json" before the
// change it tells of is made, and stays there until the user acknowledges
// it (closes its alert in the window, or runs `pelloquintar-cli decisions
// acknowledge`): a run that never showed it, or a later one, holds too.
//
// The file is small JSON:
//     {"holds":[{"aside":…,"file":…,"message":…,"title":…}],"version":1}
// ("aside" only for a hold about a file kept aside)
// written whole (platform::writeFileAtomically) while the store folder's
// lock is held, so that two processes never drop each other's holds. A
// record that is there but cannot be read or decoded counts as one hold of
// its own (`unreadable`): what it held is unknown.
//
// Threads: any; every call blocks on the file (and, to write, the lock).
#pragma once

#include <vector>

#include <QString>

#include "platform/core/fileops.h"

namespace pq::decisions {

class UnseenDecisionHolds {
public:
    static const QString fileName;

    struct Hold {
        // The file the hold is about; one hold per file.
        QString file;
        // As the user reads them.
        QString title;
        QString message;
        // The file kept aside whose decisions are not used; empty when none.
        QString aside;
        // The record itself could not be read: a hold of its own, about the
        // record's file, whose words are not noted.
        bool unreadable = false;

        bool operator==(const Hold&) const = default;
    };

    // `folder` holds the record; writes hold the lock of `lockFolder` (none
    // when empty).
    UnseenDecisionHolds(QString folder, QString lockFolder, platform::FileOps& ops = platform::FileOps::system());

    QString filePath() const;

    // The holds noted, oldest first; none when there is no record.
    std::vector<Hold> read() const;
    // Notes the hold (replacing one of its file, and one of `replacing`).
    // Throws platform::FileWriteError.
    void put(const Hold& hold, const QString& replacing = QString());
    // The hold of the file was seen. Throws platform::FileWriteError.
    void remove(const QString& file);
    // Every hold was seen: gives what was noted. Throws
    // platform::FileWriteError.
    std::vector<Hold> clear();

private:
    struct Record {
        std::vector<Hold> holds;
        // Not decodable or not readable: stands as a hold of its own.
        bool unusable = false;
    };
    Record load() const;
    void write(const std::vector<Hold>& holds);

    QString m_folder;
    QString m_lockFolder;
    platform::FileOps& m_ops;
};

} // namespace pq::decisions
