/*
 * Sets up the application's object graph without a window, for one folder or one photo library,
 * and loads that target into a library scope. The calls go in order: open builds the graph and the
 * scope, load selects the target and waits for it, and the destructor takes everything down again.
 * A scratch folder holds the run's own folder list and, for folder runs, its library. Asynchronous
 * work runs as coroutines on this thread, with runUntil turning the event loop until a flag or
 * condition holds. Failures are printed here under the command's name, and callers see only an
 * empty result or false.
 */
#include "tools/cli/scoperun.h"

#include <cstdio>
#include <exception>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <qcoro/qcorotask.h>

#include "app/composition/composition.h"
#include "platform/core/clock.h"
#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "platform/photolibrary/photolibrary.h"
#include "platform/sandbox/bookmarkedfolderlist.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/folders/folderbookmarkstore.h"
#include "sources/folders/folderdeniedalert.h"
#include "sources/folders/localfoldersource.h"
#include "sources/photos/albumoutlinelookup.h"
#include "tools/cli/sessionrun.h"

namespace pq::cli {

namespace fs = std::filesystem;

namespace {

// Makes paths comparable as text: "photos/../photos/" and "photos" give the same absolute path.
// Symbolic links are not resolved, so two routes to one folder stay different.
QString absoluteFolder(const fs::path& folder)
{
    return QDir::cleanPath(QString::fromStdString(fs::absolute(folder).string()));
}

// The user's folder list with the folder's own root only, when the user has
// one: the run's walks and keys are then the window's, and nothing else the
// user added is walked.
void copyUsersRootOf(const QString& folder, const QString& listFolder)
{
    const QString users = sandbox::folderListFilePath(std::nullopt, sources::FolderBookmarkStore::fileName);
    // Works on a copy in the scratch folder, so the removals below don't touch the user's own
    // list. Without a list, or if the copy fails, the run starts with none and folderScope adds
    // the root.
    if (!QFile::exists(users) || !QFile::copy(users, QDir(listFolder).filePath(sources::FolderBookmarkStore::fileName)))
        return;
    sources::FolderBookmarkStore list(listFolder);
    for (const sources::FolderBookmark& root : list.bookmarks())
        if (QDir::cleanPath(root.lastResolvedPath) != folder)
            list.removeFolder(root.id);
}

// Holds the scope by value, so it stays alive while the coroutine is suspended. The flag is a
// plain pointer into the caller's frame, and the caller must not return before it is set.
QCoro::Task<> loadOutlines(std::shared_ptr<session::LibraryScope> scope, bool* done)
{
    co_await scope->loadAlbums();
    *done = true;
}

// Follows the same pattern as loadOutlines: the scope and the selection live in the coroutine's
// frame, and the flag is set only after the selection has finished.
QCoro::Task<> selectAndLoad(std::shared_ptr<session::LibraryScope> scope, sources::PhotoLibraryScope selected, bool* done)
{
    co_await scope->loader().selectScope(std::move(selected));
    *done = true;
}

} // namespace

std::unique_ptr<ScopeRun> ScopeRun::open(const Target& target, const char* command)
{
    // The run exists before anything can fail, so an early return destroys a partly built one; the
    // destructor has to cope with that.
    std::unique_ptr<ScopeRun> run(new ScopeRun);
    run->m_target = target;
    run->m_command = command;
    if (!run->m_scratch.isValid()) {
        std::fprintf(stderr, "pelloquintar-cli %s: no temporary folder\n", command);
        return nullptr;
    }
    const QString listFolder = run->m_scratch.filePath(QStringLiteral("folders"));
    QDir().mkpath(listFolder);
    // Has to happen before compose, which is given this folder for the folder list.
    if (target.folder)
        copyUsersRootOf(absoluteFolder(*target.folder), listFolder);

    run->m_defaults = platform::DefaultsStore::inMemory();
    run->m_groupBy = std::make_unique<session::GroupByPreferences>(*run->m_defaults, platform::Clock::system());
    // A folder run looks at no photo library: an empty one of its own.
    const fs::path library =
        target.library ? *target.library : fs::path(run->m_scratch.filePath(QStringLiteral("library")).toStdString());
    run->m_graph = app::compose({.settingsStore = *run->m_defaults,
                                 .clock = platform::Clock::system(),
                                 .power = run->m_power,
                                 .photoLibraryFolder = library,
                                 .folderListFolder = listFolder,
                                 .recordStatistics = false});
    try {
        // Opened here, ahead of the scope, so that a failure ends in a message and an empty result
        // instead of an exception. Access is checked only for a library the caller named, not for
        // the empty one of a folder run.
        const auto opened = run->m_graph->photoLibrary();
        if (target.library && !photolibrary::canRead(opened->authorizationStatus())) {
            std::fprintf(stderr, "pelloquintar-cli %s: no read access to the photo library at %s\n", command,
                         target.library->c_str());
            return nullptr;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelloquintar-cli %s: %s\n", command, e.what());
        return nullptr;
    }
    run->m_scope = run->m_graph->makeScope(*run->m_groupBy);
    return run;
}

ScopeRun::~ScopeRun()
{
    // The scope is missing when open gave up before making it.
    if (m_scope) {
        m_scope->close();
        m_scope->sourceChanges().cancelSourceChangeTask();
        m_scope->pelloquintSession()->resetScan();
        // Coroutines and other tasks may still share the scope. The weak pointer shows when the
        // last of them has let go, and the event loop has to keep turning for them to get there,
        // so a plain reset would not be enough.
        const std::weak_ptr<session::LibraryScope> weak = m_scope;
        m_scope.reset();
        runUntil([&] { return weak.expired(); });
    }
    // Waits for the workers first and then handles the events they may have posted to this thread;
    // the other way round, those events would be left over.
    platform::waitForWorkerPools();
    QCoreApplication::processEvents();
}

// Finds or adds the folder's root, loads the outlines, and turns the outline node of that root
// into the scope to select. Each failure prints its reason and gives nothing.
std::optional<sources::PhotoLibraryScope> ScopeRun::folderScope()
{
    sources::LocalFolderSource* folders = m_scope->catalog()->folders();
    const QString path = absoluteFolder(*m_target.folder);
    std::optional<QString> rootId;
    for (const sources::FolderBookmark& root : folders->store().bookmarks())
        if (QDir::cleanPath(root.lastResolvedPath) == path)
            rootId = root.id;
    // A root copied from the user's list keeps its id; only a folder without one is added, which
    // can be refused with an exception.
    if (!rootId) {
        try {
            rootId = folders->addFolder(path).id;
        } catch (const std::exception& refusal) {
            const auto alert =
                sources::FolderDeniedAlert::make(QString::fromStdString(m_target.folder->filename().string()), refusal);
            std::fprintf(stderr, "pelloquintar-cli %s: %s\n%s\n", m_command, alert.title.toUtf8().constData(),
                         alert.message.toUtf8().constData());
            return std::nullopt;
        }
    }
    bool loaded = false;
    platform::spawn(loadOutlines(m_scope, &loaded), "command outlines");
    // Returns only once the flag is set, which keeps the pointer to this local valid for as long
    // as the coroutine needs it.
    runUntil([&] { return loaded; });
    for (const auto& node : m_scope->folderOutline())
        if (node.folderRootId == *rootId) {
            // Recorded now, as the node is not kept; the folder's count of files left out comes
            // from here.
            m_leftOut = node.leftOutCount;
            return sources::albumOutlineNodeScope(node);
        }
    // Reached when the outline has no node for the root. The message of the last folder scan is
    // preferred, with a general reason if there is none.
    std::fprintf(stderr, "pelloquintar-cli %s: %s\n", m_command,
                 folders->lastScanPolicyMessage()
                     .value_or(session::LibraryFolderRoots::folderUnreadableReason)
                     .toUtf8()
                     .constData());
    return std::nullopt;
}

// Needs a run that open returned. True means that the scope is loaded without an error message and
// has come to rest, so its assets can be read.
bool ScopeRun::load()
{
    std::optional<sources::PhotoLibraryScope> selected =
        m_target.folder ? folderScope() : std::optional(sources::PhotoLibraryScope::allPhotos());
    if (!selected)
        return false;
    bool done = false;
    platform::spawn(selectAndLoad(m_scope, *selected, &done), "command scope");
    runUntil([&] { return done; });
    // The coroutine finishing doesn't mean success: a failed load shows in the scope's message, so
    // it is checked before the wait.
    if (m_scope->errorMessage()) {
        std::fprintf(stderr, "pelloquintar-cli %s: %s\n", m_command, m_scope->errorMessage()->toUtf8().constData());
        return false;
    }
    // The selection can be done while the scope tree is still being built or a source change
    // applied; reading the groups before that ends could show an unfinished state.
    waitUntilQuiet();
    return true;
}

// Looks at loading, building and expanding the tree, and at source changes both running and
// pending. Work of a new kind in the scope has to be added here, or load will return too early.
bool ScopeRun::isQuiet() const
{
    const session::ScopeLoader& loader = m_scope->loader();
    return !loader.isLoadingAssets() && !loader.isBuildingScopeTree() && !loader.isExpandingScopeTree()
        && !m_scope->sourceChanges().isApplyingSourceChange() && !m_scope->sourceChanges().hasSourceChangeTask();
}

void ScopeRun::waitUntilQuiet()
{
    runUntil([&] { return isQuiet(); });
}

} // namespace pq::cli
