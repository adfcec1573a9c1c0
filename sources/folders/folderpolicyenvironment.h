// What the folder root policy needs to know about the machine: the user's
// home folder, the application's own folder, whether the process runs as
// root, and file-system facts (links, devices, owners, mount points). The
// policy reads them only through this value, so its table of rules can be
// tested with any home, user and mounts on any machine.
#pragma once

#include <functional>
#include <optional>

#include <QString>

namespace pq::sources {

struct FolderPolicyEnvironment {
    struct FolderFacts {
        unsigned long long device = 0;
        unsigned int owner = 0;
    };

    // The home folder of the process's user from the password database,
    // links resolved; none when the user has no entry or no home.
    std::optional<QString> homeDirectory;
    // $HOME, links resolved, when it differs from the password database's
    // home: a confined application (a snap, a test harness) lives there.
    std::optional<QString> containerDirectory;
    // The effective user is root, who owns every system folder and whose
    // own folders look like system folders.
    bool runsAsRoot = false;

    // Links resolved, "." and ".." removed; a path that does not exist is
    // only cleaned.
    std::function<QString(const QString& path)> resolvePath;
    // Device and owner of a path; none when it cannot be read.
    std::function<std::optional<FolderFacts>(const QString& path)> folderFacts;
    // Whether a file system is mounted exactly at the path.
    std::function<bool(const QString& path)> isMountPoint;

    // The machine as it is now.
    static FolderPolicyEnvironment current();
};

} // namespace pq::sources
