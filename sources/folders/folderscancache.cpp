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

QFuture<FolderScanNode> FolderScanCache::tree(const QString& rootPath, const QString& rootId)
{
    if (auto cached = cachedTree(rootId))
        return QtFuture::makeReadyFuture(std::move(*cached));
    return platform::runDetached(platform::TaskPriority::userInitiated,
                                 [this, rootPath, rootId] { return treeNow(rootPath, rootId); });
}

FolderScanNode FolderScanCache::treeNow(const QString& rootPath, const QString& rootId)
{
    if (platform::isMainThread())
        qWarning("Folder walk of %s on the main thread", qPrintable(rootPath));
    if (auto cached = cachedTree(rootId))
        return std::move(*cached);

    const std::lock_guard walking(m_walkLock);
    // Walked meanwhile by the walk this one waited for.
    if (auto cached = cachedTree(rootId))
        return std::move(*cached);
    Stamp stamp;
    {
        const std::lock_guard lock(m_lock);
        stamp = stampOf(rootId);
    }
    int budget = m_budget;
    FolderScanNode node = m_walker(rootPath, rootId, budget);
    const std::lock_guard lock(m_lock);
    if (stampOf(rootId) == stamp)
        m_trees[rootId] = node;
    return node;
}

std::optional<FolderScanNode> FolderScanCache::cachedTree(const QString& rootId) const
{
    const std::lock_guard lock(m_lock);
    const auto it = m_trees.find(rootId);
    if (it == m_trees.end())
        return std::nullopt;
    return it->second;
}

void FolderScanCache::invalidate(const QString& rootId)
{
    const std::lock_guard lock(m_lock);
    m_trees.erase(rootId);
    ++m_generations[rootId];
}

void FolderScanCache::removeAllTrees()
{
    const std::lock_guard lock(m_lock);
    m_trees.clear();
    ++m_epoch;
}

FolderScanCache::Stamp FolderScanCache::stampOf(const QString& rootId) const
{
    // Called with m_lock held.
    const auto it = m_generations.find(rootId);
    return {m_epoch, it == m_generations.end() ? 0 : it->second};
}

} // namespace pq::sources
