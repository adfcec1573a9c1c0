/*
 * Keeps walked folder trees by root id and walks a root when its tree is missing. tree() answers
 * from the map or sends treeNow() to a worker, which looks again under the walk lock, walks, and
 * stores the result only if the root's stamp has not moved. m_walkLock is taken before m_lock, and
 * m_lock is not held during a walk. Trees taken out of the map go through release() after m_lock
 * is given up.
 */
#include "sources/folders/folderscancache.h"

#include <QFileInfo>
#include <QtDebug>

#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "sources/folders/folderenumerator.h"

namespace pq::sources {

namespace {

FolderScanNode walkRoot(const QString& rootPath, const QString& rootId, int& budget, FolderMetadataMemo* memo)
{
    // fileName() is empty for "/" and for a path that ends in a slash; the whole path is the title
    // then.
    QString title = QFileInfo(rootPath).fileName();
    if (title.isEmpty())
        title = rootPath;
    return scanFolderTree(rootPath, rootId, QString(), title, budget, memo);
}

} // namespace

FolderScanCache::FolderScanCache(int budget, Walker walker, std::shared_ptr<FolderMetadataMemo> memo)
    : m_budget(budget)
    , m_walker(walker ? std::move(walker)
                      : Walker([memo](const QString& rootPath, const QString& rootId, int& budget) {
                            return walkRoot(rootPath, rootId, budget, memo.get());
                        }))
{
}

FolderScanCache::~FolderScanCache()
{
    for (auto& [id, tree] : m_trees)
        release(std::move(tree));
}

QFuture<FolderScanCache::Tree> FolderScanCache::tree(const QString& rootPath, const QString& rootId)
{
    if (Tree cached = cachedTree(rootId))
        return QtFuture::makeReadyFuture(std::move(cached));
    return platform::runDetached(platform::TaskPriority::userInitiated,
                                 [this, rootPath, rootId] { return treeNow(rootPath, rootId); });
}

FolderScanCache::Tree FolderScanCache::treeNow(const QString& rootPath, const QString& rootId)
{
    if (platform::isMainThread())
        qWarning("Folder walk of %s on the main thread", qPrintable(rootPath));
    if (Tree cached = cachedTree(rootId))
        return cached;

    const std::lock_guard walking(m_walkLock);
    // Walked meanwhile by the walk this one waited for.
    if (Tree cached = cachedTree(rootId))
        return cached;
    // Read before the walk so that a change during it shows: if the generation is 0 here and
    // invalidate() makes it 1, the stamps differ below and the tree is not stored.
    Stamp stamp;
    {
        const std::lock_guard lock(m_lock);
        stamp = stampOf(rootId);
    }
    // The walker takes the budget by reference, so each walk gets a fresh copy. If it throws,
    // nothing is stored and the walk lock is released.
    int budget = m_budget;
    auto node = std::make_shared<const FolderScanNode>(m_walker(rootPath, rootId, budget));
    const std::lock_guard lock(m_lock);
    if (stampOf(rootId) == stamp)
        m_trees[rootId] = node;
    return node;
}

FolderScanCache::Tree FolderScanCache::cachedTree(const QString& rootId) const
{
    const std::lock_guard lock(m_lock);
    const auto it = m_trees.find(rootId);
    return it == m_trees.end() ? nullptr : it->second;
}

void FolderScanCache::invalidate(const QString& rootId)
{
    // Declared outside the locked block, so the tree is not destroyed while m_lock is held.
    Tree dropped;
    {
        const std::lock_guard lock(m_lock);
        if (const auto it = m_trees.find(rootId); it != m_trees.end()) {
            dropped = std::move(it->second);
            m_trees.erase(it);
        }
        // Counted even when no tree was cached, because a walk of this root may be under way.
        ++m_generations[rootId];
    }
    release(std::move(dropped));
}

void FolderScanCache::removeAllTrees()
{
    std::map<QString, Tree> dropped;
    {
        const std::lock_guard lock(m_lock);
        std::swap(dropped, m_trees);
        // One step outdates the stamps of all roots, including those without an entry in
        // m_generations.
        ++m_epoch;
    }
    for (auto& [id, tree] : dropped)
        release(std::move(tree));
}

// Callers must move their tree in: a copy left behind would make the count 2, and the hand-over to
// a worker would not happen.
void FolderScanCache::release(Tree tree)
{
    // The last hold on a large tree lets go of every photo in it: not on
    // the window's thread.
    if (tree && tree.use_count() == 1 && platform::isMainThread())
        platform::runDetached(platform::TaskPriority::utility, [doomed = std::move(tree)] {});
}

FolderScanCache::Stamp FolderScanCache::stampOf(const QString& rootId) const
{
    // Called with m_lock held.
    const auto it = m_generations.find(rootId);
    return {m_epoch, it == m_generations.end() ? 0 : it->second};
}

} // namespace pq::sources
