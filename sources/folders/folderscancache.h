// The walked trees of the folder roots, one per root id, so that the outline,
// the assets of every subfolder scope and a reload share one walk. An entry
// stays until its root is invalidated (a root added, removed or dropped, a
// file-system event under it) or every tree is removed; the cache never
// looks at the disk again by itself.
//
// Threads: tree() is called on the main thread and walks on a worker thread
// (a large memory card must not freeze the window); the result comes back on
// the caller's thread. Walks run one at a time under the cache's walk lock,
// so a second request for a root that is being walked waits for that walk
// and takes its tree. The trees themselves sit behind a separate short lock,
// so invalidate() never waits for a walk. A walk that began before its root
// was invalidated still answers its caller but does not enter the cache.
// A tree is immutable and shared: handing it out copies a pointer, not the
// hundred thousand photos a root may hold.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include <QFuture>
#include <QString>

#include "sources/folders/folderscannode.h"
#include "sources/folders/folderwalkrules.h"

namespace pq::sources {

class FolderMetadataMemo;

class FolderScanCache {
public:
    using Tree = std::shared_ptr<const FolderScanNode>;

    // The walk of one root with its budget; by default scanFolderTree over
    // `memo` (none: every file read), which the walks keep while they run.
    using Walker = std::function<FolderScanNode(const QString& rootPath, const QString& rootId, int& budget)>;

    explicit FolderScanCache(int budget = folderScanBudget, Walker walker = {},
                             std::shared_ptr<FolderMetadataMemo> memo = nullptr);
    // The trees held last here are let go of on a worker.
    ~FolderScanCache();
    FolderScanCache(const FolderScanCache&) = delete;
    FolderScanCache& operator=(const FolderScanCache&) = delete;

    // The root's tree, walked off the main thread when it is not cached;
    // co_await it (QCoro) or watch it. The future holds
    // FolderRootPolicyException(tooLarge) when the root is refused; nothing
    // is cached then. The cache must outlive the future.
    //
    // A future rather than a task: with GCC 12 an exception that leaves a
    // coroutine destroys its locals twice, so the refusal must not be thrown
    // out of one. Catch it inside the awaiting coroutine.
    QFuture<Tree> tree(const QString& rootPath, const QString& rootId);
    // The same on the calling thread, for worker threads and tools; never on
    // the main thread.
    Tree treeNow(const QString& rootPath, const QString& rootId);
    // Null when the root's tree is not cached.
    Tree cachedTree(const QString& rootId) const;

    void invalidate(const QString& rootId);
    void removeAllTrees();

private:
    struct Stamp {
        std::uint64_t epoch = 0;
        std::uint64_t generation = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stampOf(const QString& rootId) const;
    static void release(Tree tree);

    const int m_budget;
    const Walker m_walker;

    std::mutex m_walkLock;

    mutable std::mutex m_lock;
    std::map<QString, Tree> m_trees;
    std::map<QString, std::uint64_t> m_generations;
    std::uint64_t m_epoch = 0;
};

} // namespace pq::sources
