// A folder or the photo library loaded as the window loads it: the command's
// object graph makes the library scope the window's model stands on, the
// folder is a root of a folder list of this run's own (the user's root of
// that folder, when there is one, so its ids are the window's), and the
// scope's load, its regrouping and its session's hand-overs run unchanged.
// `scan` and `browse` print what it gives.
//
// Threads: main thread, inside the command's QCoreApplication.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include <QTemporaryDir>

#include "platform/core/defaultsstore.h"
#include "platform/power/systempowermonitor.h"
#include "session/groupbypreferences.h"
#include "session/scope/libraryscope.h"
#include "sources/contracts/photolibraryscope.h"

namespace pq::app {
class Composition;
}

namespace pq::cli {

class ScopeRun {
public:
    // What the run loads: a folder, or the photo library at `library`.
    struct Target {
        std::optional<std::filesystem::path> folder;
        std::optional<std::filesystem::path> library;
    };

    // The graph and the scope over `target`; nothing loaded yet. None, and
    // the reason on standard error after "pelloquintar-cli <command>: ",
    // when the library cannot be opened or read or no temporary folder can
    // be made.
    static std::unique_ptr<ScopeRun> open(const Target& target, const char* command);
    ~ScopeRun();

    session::LibraryScope& scope() const { return *m_scope; }
    const std::shared_ptr<session::LibraryScope>& sharedScope() const { return m_scope; }

    // Loads the outlines, selects the folder's root (or All Photos) and runs
    // until the scope is loaded and handed to the session. False, and the
    // reason on standard error, when the folder is refused as a root or the
    // scope cannot be loaded.
    bool load();
    // The files of the folder's root left out of its walk (unreadable, or
    // named in a way the system cannot spell).
    int leftOutFiles() const { return m_leftOut; }
    // No load, tree or change is under way.
    bool isQuiet() const;
    void waitUntilQuiet();

private:
    ScopeRun() = default;

    std::optional<sources::PhotoLibraryScope> folderScope();

    Target m_target;
    const char* m_command = "";
    QTemporaryDir m_scratch;
    std::unique_ptr<platform::DefaultsStore> m_defaults;
    platform::SystemPowerMonitor m_power;
    std::unique_ptr<session::GroupByPreferences> m_groupBy;
    std::unique_ptr<app::Composition> m_graph;
    std::shared_ptr<session::LibraryScope> m_scope;
    int m_leftOut = 0;
};

} // namespace pq::cli
