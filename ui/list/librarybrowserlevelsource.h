// The library browser model as the levels of the group list read it.
//
// Threads: main thread only.
#pragma once

#include <memory>

#include "ui/list/browserlevelsource.h"

namespace pq::ui::browser {
// A forward declaration is enough here, since the header only holds and passes a shared_ptr to the
// model and never looks inside it.
class LibraryBrowserModel;
}

namespace pq::ui::list {

// Adapts one LibraryBrowserModel to the BrowserLevelSource interface, so a level can work through
// the interface without knowing the library model.
class LibraryBrowserLevelSource final : public BrowserLevelSource {
    Q_OBJECT

public:
    explicit LibraryBrowserLevelSource(std::shared_ptr<ui::browser::LibraryBrowserModel> model,
                                       QObject* parent = nullptr);
    ~LibraryBrowserLevelSource() override;

    // Returns a reference to the member. Copy the shared_ptr to keep the model alive beyond this
    // source.
    const std::shared_ptr<ui::browser::LibraryBrowserModel>& model() const { return m_model; }

    const sources::DedupAssetList& assets() const override;
    // Hands out shared ownership of a constant list, so a caller can go on holding it where the
    // plain reference from assets() gives no such hold.
    std::shared_ptr<const sources::DedupAssetList> sharedAssets() const override;
    sources::DedupAssetRef assetForURI(const std::string& uri) const override;
    sources::DedupAssetList assetsForURIs(const std::vector<std::string>& uris) const override;
    const std::vector<kit::BrowserAssetGroup>& rootBrowserGroups() const override;
    std::shared_ptr<const std::vector<kit::BrowserAssetGroup>> sharedRootBrowserGroups() const override;
    kit::BrowserRegroupAxis rootRegroupAxis() const override;
    kit::BrowserRegroupAxis rootPaintedAxis() const override;
    const std::optional<kit::AssetClusterNode>& scopeTree() const override;
    bool isLoadingAssets() const override;
    bool isBuildingScopeTree() const override;
    bool isExpandingScopeTree() const override;
    bool isPartitioningAxis() const override;
    void setRootRegroupAxis(kit::BrowserRegroupAxis axis) override;
    void ensureAxisPartition() override;
    // The request and the stop token are taken by value, so they live in the coroutine's frame
    // across suspensions and do not depend on the caller's variables.
    QCoro::Task<session::LevelGroups> levelGroups(session::LevelRequest request, std::stop_token stop) override;
    std::optional<kit::BrowserRegroupAxis> stickyAxis(const std::string& path) override;
    void rememberAxis(kit::BrowserRegroupAxis axis, const std::string& path) override;
    std::shared_ptr<session::PelloquintSession> session() const override;
    // The selected folder's, from the folder outline.
    int leftOutFileCount() const override;

private:
    // Shared ownership: the model lives at least as long as this source.
    std::shared_ptr<ui::browser::LibraryBrowserModel> m_model;
};

} // namespace pq::ui::list
