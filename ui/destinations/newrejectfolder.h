// Making the folder a typed name asks for, inside the chosen location and
// nowhere else. The name must be one folder name: no "/", no NUL, not "."
// or "..". Exactly one directory is made, directly in the location; one that
// is already there is used. A name that leads out of the location (a link
// to elsewhere) is refused, and nothing outside it is ever made.
//
// Threads: any; it touches only the file system.
#pragma once

#include <QString>

namespace pq::ui::destinations {

struct NewRejectFolder {
    // The folder's real path (links resolved), when it was made or found.
    QString path;
    // What to tell the user when it cannot be used; empty on success.
    QString error;
    // Whether this call made the folder.
    bool created = false;

    bool ok() const { return error.isEmpty(); }

    // `name` already trimmed and not empty; `location` an absolute path.
    static NewRejectFolder make(const QString& location, const QString& name);

    static bool isFolderName(const QString& name);
    static QString notAFolderNameMessage();
};

} // namespace pq::ui::destinations
