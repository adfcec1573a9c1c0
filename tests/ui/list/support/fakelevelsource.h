// A stand-in for the library a browser level reads: its photos, root
// groups, axes, flags and session are what the test or benchmark sets; the
// axis requests and sticky axes it is given are recorded. Nothing here
// depends on a test framework.
//
// Threads: main thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QPointer>

#include "session/pelloquintsession.h"
#include "ui/list/browserlevelsource.h"

namespace pq::ui::list::test {

// The setters store their values before they signal, so a slot connected directly reads the new
// state. Signals go out even when a value is unchanged, except through setRootRegroupAxis().
class FakeLevelSource final : public BrowserLevelSource {
public:
    void setAssets(sources::DedupAssetList assets)
    {
        m_assets = std::move(assets);
        // Also drops what addKnown() put in, so extra photos have to be added after the scope's
        // own.
        m_byURI.clear();
        for (const auto& asset : m_assets)
            m_byURI[asset->uri()] = asset;
        Q_EMIT assetsChanged();
    }
    // Photos the library knows without them being the scope's.
    void addKnown(const sources::DedupAssetList& assets)
    {
        // Sends no signal and leaves assets() alone: these photos can only be found by uri. One
        // with a known uri replaces the earlier entry.
        for (const auto& asset : assets)
            m_byURI[asset->uri()] = asset;
    }
    void publishRootGroups(std::vector<kit::BrowserAssetGroup> groups, kit::BrowserRegroupAxis painted)
    {
        // Groups and painted axis are both in place before the first signal, so a listener to
        // either one never sees new groups with the old axis.
        m_rootGroups = std::move(groups);
        m_painted = painted;
        Q_EMIT rootPaintedAxisChanged();
        Q_EMIT rootBrowserGroupsChanged();
    }
    void assignRootAxis(kit::BrowserRegroupAxis axis)
    {
        // Not recorded in rootAxisRequests, which holds only what the level itself asked for.
        m_rootAxis = axis;
        Q_EMIT rootRegroupAxisChanged();
    }
    // A scope selected with a remembered axis.
    void restoreRootAxis(kit::BrowserRegroupAxis axis)
    {
        // The change is announced before the restoration, so a listener to the second signal
        // already finds the new axis.
        assignRootAxis(axis);
        Q_EMIT rootRegroupAxisRestored();
    }
    void setPartitioning(bool value)
    {
        m_partitioning = value;
        Q_EMIT workFlagsChanged();
    }
    void setBuildingTree(bool value)
    {
        m_buildingTree = value;
        Q_EMIT workFlagsChanged();
    }
    void setScopeTree(std::optional<kit::AssetClusterNode> tree)
    {
        m_tree = std::move(tree);
        Q_EMIT scopeTreeChanged();
    }

    const sources::DedupAssetList& assets() const override { return m_assets; }
    sources::DedupAssetRef assetForURI(const std::string& uri) const override
    {
        const auto it = m_byURI.find(uri);
        return it == m_byURI.end() ? nullptr : it->second;
    }
    sources::DedupAssetList assetsForURIs(const std::vector<std::string>& uris) const override
    {
        sources::DedupAssetList out;
        // Keeps the order and repeats of the request but leaves out unknown uris, so the result
        // can be shorter and its positions need not match the input's.
        for (const auto& uri : uris)
            if (auto asset = assetForURI(uri))
                out.push_back(asset);
        return out;
    }
    const std::vector<kit::BrowserAssetGroup>& rootBrowserGroups() const override { return m_rootGroups; }
    kit::BrowserRegroupAxis rootRegroupAxis() const override { return m_rootAxis; }
    kit::BrowserRegroupAxis rootPaintedAxis() const override { return m_painted; }
    const std::optional<kit::AssetClusterNode>& scopeTree() const override { return m_tree; }
    bool isLoadingAssets() const override { return false; }
    bool isBuildingScopeTree() const override { return m_buildingTree; }
    bool isExpandingScopeTree() const override { return false; }
    bool isPartitioningAxis() const override { return m_partitioning; }
    void setRootRegroupAxis(kit::BrowserRegroupAxis axis) override
    {
        // Every request is recorded, even for the axis already set, but only a different one
        // signals. The painted axis stays as it was until publishRootGroups(), which lets a test
        // hold the level between request and result.
        rootAxisRequests.push_back(axis);
        if (axis != m_rootAxis)
            assignRootAxis(axis);
    }
    // Only counted; no partition follows unless the test publishes one.
    void ensureAxisPartition() override { ++ensureAxisPartitionCalls; }
    QCoro::Task<session::LevelGroups> levelGroups(session::LevelRequest request, std::stop_token stop) override
    {
        // The lookup is handed on to groupLevel() and may outlive this source. The QPointer turns
        // null when the source is destroyed, and the lookup then finds no photos.
        session::LevelAssetLookup lookup = [self = QPointer<FakeLevelSource>(this)](const std::vector<std::string>& uris) {
            return self ? self->assetsForURIs(uris) : sources::DedupAssetList();
        };
        return session::groupLevel(m_session, std::move(request), std::move(lookup), std::move(stop));
    }
    std::optional<kit::BrowserRegroupAxis> stickyAxis(const std::string& path) override
    {
        // Uses find() because operator[] would insert an axis for a path that was only asked
        // about, and tests can read the map directly.
        const auto it = sticky.find(path);
        return it == sticky.end() ? std::nullopt : std::optional(it->second);
    }
    void rememberAxis(kit::BrowserRegroupAxis axis, const std::string& path) override { sticky[path] = axis; }
    std::shared_ptr<session::PelloquintSession> session() const override { return m_session; }

    std::shared_ptr<session::PelloquintSession> m_session;
    std::map<std::string, kit::BrowserRegroupAxis> sticky;
    std::vector<kit::BrowserRegroupAxis> rootAxisRequests;
    int ensureAxisPartitionCalls = 0;

private:
    sources::DedupAssetList m_assets;
    // Holds the scope's photos and those from addKnown(), so it can know more than m_assets.
    std::unordered_map<std::string, sources::DedupAssetRef> m_byURI;
    std::vector<kit::BrowserAssetGroup> m_rootGroups;
    kit::BrowserRegroupAxis m_rootAxis = kit::BrowserRegroupAxis::kitDefault;
    kit::BrowserRegroupAxis m_painted = kit::BrowserRegroupAxis::kitDefault;
    std::optional<kit::AssetClusterNode> m_tree;
    bool m_partitioning = false;
    bool m_buildingTree = false;
};

} // namespace pq::ui::list::test
