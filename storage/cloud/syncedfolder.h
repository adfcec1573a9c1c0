// The folder a sync client mirrors between the user's machines, as the
// composition resolved it once from what the user named (the environment
// variable, else the setting; app::userSyncedFolder). Every store, monitor
// and walk of a program takes it from there: two compositions of one process
// each keep their own. It may name a folder that is not there (yet): it is
// available only while it is an existing folder, looked at on each use.
//
// Threads: a plain value, read from any thread.
#pragma once

#include <optional>

#include <QString>

namespace pq::storage {

class SyncedFolder {
public:
    // No synced folder.
    SyncedFolder() = default;
    // The folder `path` names, made absolute (from the current folder) and
    // clean; an empty text names none.
    explicit SyncedFolder(const QString& path);

    // The folder named by `variable`, else by `setting`; none when both are
    // empty.
    static SyncedFolder resolve(const QString& variable, const QString& setting);

    // The folder named, absolute and clean, whether it is there or not.
    const std::optional<QString>& named() const { return m_path; }
    // The root while it is an existing folder; none otherwise.
    std::optional<QString> root() const;
    // "<root>/Pelloquintar", created when possible (a failure is left to the
    // stores, whose own folders then cannot be made); none without root.
    std::optional<QString> applicationFolder() const;
    // Whether the path is the available root or lies below it.
    bool contains(const QString& path) const;

    friend bool operator==(const SyncedFolder&, const SyncedFolder&) = default;

private:
    std::optional<QString> m_path;
};

} // namespace pq::storage
