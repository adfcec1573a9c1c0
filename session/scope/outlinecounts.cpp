/*
 * Adjusts the estimated counts of an outline in place for photos that left or joined. One walk
 * over the tree fills a lookup by id and a list of the All Photos nodes; each asset then moves the
 * counts by one, and its concrete type decides which nodes are touched. The lookup holds raw
 * pointers into the caller's nested vectors, so no node may be added, removed or reordered while
 * it is in use.
 */
#include "session/scope/outlinecounts.h"

#include <algorithm>

#include <QHash>
#include <QStringList>

#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/photosdedupasset.h"

namespace pq::session {

using sources::AlbumOutlineNode;

namespace {

void index(std::vector<AlbumOutlineNode>& nodes, QHash<QString, AlbumOutlineNode*>& byID,
           std::vector<AlbumOutlineNode*>& allPhotos)
{
    for (AlbumOutlineNode& node : nodes) {
        // The first node met, parents before children, keeps an id; a later duplicate is not
        // reachable through the lookup.
        if (!byID.contains(node.id))
            byID.insert(node.id, &node);
        if (node.kind == AlbumOutlineNode::Kind::allPhotos)
            allPhotos.push_back(&node);
        index(node.children, byID, allPhotos);
    }
}

} // namespace

bool adjustOutlineCounts(std::vector<AlbumOutlineNode>& outline, const sources::DedupAssetList& left,
                         const sources::DedupAssetList& joined, const std::optional<QString>& shownNodeID)
{
    if (left.empty() && joined.empty())
        return false;
    QHash<QString, AlbumOutlineNode*> byID;
    std::vector<AlbumOutlineNode*> allPhotos;
    index(outline, byID, allPhotos);
    bool changed = false;
    const auto move = [&](AlbumOutlineNode* node, int by) {
        if (!node)
            return;
        // An estimate of 0 lowered by one stays 0 and does not count as a change.
        const int count = std::max(0, node->estimatedCount + by);
        // Once true it stays true, so a photo leaving and another joining the same node reports a
        // change even if the count ends where it began.
        changed = changed || count != node->estimatedCount;
        node->estimatedCount = count;
    };
    const auto count = [&](const sources::DedupAssetRef& asset, int by) {
        if (const auto* file = dynamic_cast<const sources::FolderDedupAsset*>(asset.get())) {
            // The root, then each folder on the way to the file.
            QString id = file->rootId();
            move(byID.value(id), by);
            const QStringList folders = file->relativePath().split(u'/', Qt::SkipEmptyParts);
            // The last part is the file's own name and is left out: root R with path a/b/c.jpg
            // moves R, R/a and R/a/b. Ids without a node are skipped by move.
            for (qsizetype i = 0; i + 1 < folders.size(); ++i) {
                id += u'/' + folders[i];
                move(byID.value(id), by);
            }
        } else if (dynamic_cast<const sources::PhotosDedupAsset*>(asset.get())) {
            // The shown node may itself be an All Photos node; the loop below passes over it so
            // that it is not moved twice.
            AlbumOutlineNode* shown = shownNodeID ? byID.value(*shownNodeID) : nullptr;
            move(shown, by);
            for (AlbumOutlineNode* all : allPhotos)
                if (all != shown)
                    move(all, by);
        }
    };
    for (const sources::DedupAssetRef& asset : left)
        count(asset, -1);
    for (const sources::DedupAssetRef& asset : joined)
        count(asset, +1);
    return changed;
}

} // namespace pq::session
