// Moves rejected files into the reject folder without ever replacing a file
// and so that a commit stopped at any step (a crash, a pulled card) leaves
// every photo whole in exactly one place: at its own path, or at its name in
// the reject folder.
//
// On one file system a move is a rename onto the first free name. Across
// file systems the copy is first recorded in the folder's journal of copies
// (the original's identity and size, the name the copy takes), then the
// file is copied to a temporary name of ours beside the target, synced,
// renamed onto the free name, the folder synced, and only then is the
// original removed. A later commit finishes what an interrupted one left: a
// photo that already has a byte-identical copy of ours (or a second hard
// link) at a name of its sequence only loses its original, and our temporary
// files in the folders it writes to are removed.
//
// Threads: one mover per commit, on the committing thread.
#pragma once

#include <set>

#include <sys/stat.h>

#include <QByteArray>
#include <QString>

#include "platform/core/fileops.h"

namespace pq::destinations {

class RejectFileMover {
public:
    explicit RejectFileMover(platform::FileOps& ops);

    struct Outcome {
        // 0, or the errno of the step that failed.
        int error = 0;
        // On failure: the file the step was about and what it tried.
        QString path;
        QString action;
        // On success: where the file is now.
        QString movedTo;
    };

    // Moves `source` to `candidate`, or to the first free name of its
    // sequence ("IMG 2.JPG", ...). The candidate's folder must exist.
    Outcome move(const QString& source, const QString& candidate);

private:
    Outcome moveAcrossFileSystems(const QByteArray& from, const QString& candidate, const struct stat& original);

    platform::FileOps& m_ops;
    // Folders already cleared of our temporary files in this commit.
    std::set<QByteArray> m_cleared;
};

} // namespace pq::destinations
