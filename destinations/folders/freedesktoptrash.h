// The Trash that Linux file managers share (the freedesktop.org Trash): a
// file goes to "files/" of the trash of its file system, beside an info file
// in "info/" that says where it came from, so any file manager can put it
// back.
//
// The info file is written whole under a temporary name of ours, synced and
// renamed (never over another) onto "<name>.trashinfo" before the file moves,
// where "<name>" is the file's name, numbered when it is taken and shortened
// when the info file's name would be too long (the info file holds the whole
// original path, as the format allows); so a crash at any step leaves either the file in its place (maybe with an
// info file of ours that has no file) or the file in the Trash with its info
// file. The first trashing of each commit clears what an interrupted one left
// in that trash: our temporary files, info files of ours without a file, and
// empty info files without a file that are more than a minute old (what a
// trashing that writes the info file after the move leaves when it is cut
// short).
//
// Which trash: the home trash ($XDG_DATA_HOME/Trash) for files on its file
// system; for other file systems $topdir/.Trash/$uid when the administrator
// made a sticky $topdir/.Trash, else $topdir/.Trash-$uid, made when missing.
// Files are never copied between file systems to reach a trash.
//
// Threads: one object per commit, on the committing thread.
#pragma once

#include <set>

#include <sys/stat.h>

#include <QByteArray>
#include <QString>

#include "platform/core/fileops.h"

namespace pq::destinations {

class FreedesktopTrash {
public:
    // `homeTrash` is the home trash folder; by default $XDG_DATA_HOME/Trash.
    explicit FreedesktopTrash(platform::FileOps& ops, QString homeTrash = homeTrashPath());

    static QString homeTrashPath();

    // The key that marks an info file as written by us.
    static constexpr const char* ownerKey = "X-Pelloquintar-Trashed";

    struct Outcome {
        // 0, or the errno of the step that failed.
        int error = 0;
        // On failure: the file the step was about and what it tried.
        QString path;
        QString action;
        // On success: the file in the trash's "files/".
        QString trashedAs;
    };

    Outcome moveToTrash(const QString& path);

    // The n-th name a file of that name takes in a trash's "files/" (see
    // moveToTrash); native bytes.
    static QByteArray trashedName(const QString& fileName, qint64 n);
    static constexpr const char* infoSuffix = ".trashinfo";

private:
    struct Place {
        QByteArray trash;
        // The top folder of the file's file system for a trash there; empty
        // for the home trash, whose info files hold absolute paths.
        QByteArray topFolder;
    };

    Outcome placeFor(const QByteArray& file, const struct stat& info, Place& place);
    void clearLeftovers(const QByteArray& trash);

    platform::FileOps& m_ops;
    QByteArray m_homeTrash;
    std::set<QByteArray> m_cleared;
};

} // namespace pq::destinations
