/*
 * Presents the library browser model to a level through the BrowserLevelSource interface. The
 * constructor relays the model's signals, and those of its parts, to the base class's signals;
 * reads and commands go straight to the model, and no answer is cached here, so what a listener
 * reads after a signal is the model's current state. Shared ownership keeps the model alive as
 * long as this source. The logic of its own is small: the lookup by URI and the search of the
 * folder outline for the left-out count.
 */
#include "ui/list/librarybrowserlevelsource.h"

#include "session/groupbypreferences.h"
#include "ui/browser/librarybrowsermodel.h"

namespace pq::ui::list {

using ui::browser::LibraryBrowserModel;
using session::RootRegrouping;
using session::ScopeLoader;

BrowserLevelSource::~BrowserLevelSource() = default;

// The model must not be null: it is dereferenced at once for the connections and later by the
// accessors without a check.
LibraryBrowserLevelSource::LibraryBrowserLevelSource(std::shared_ptr<LibraryBrowserModel> model, QObject* parent)
    : BrowserLevelSource(parent)
    , m_model(std::move(model))
{
    // The parameter is empty after the move, so the wiring goes through the member.
    LibraryBrowserModel* m = m_model.get();
    connect(m, &LibraryBrowserModel::assetsChanged, this, &BrowserLevelSource::assetsChanged);
    RootRegrouping* regrouping = &m->regrouping();
    connect(regrouping, &RootRegrouping::rootBrowserGroupsChanged, this, &BrowserLevelSource::rootBrowserGroupsChanged);
    connect(regrouping, &RootRegrouping::rootRegroupAxisChanged, this, &BrowserLevelSource::rootRegroupAxisChanged);
    connect(regrouping, &RootRegrouping::rootRegroupAxisRestored, this, &BrowserLevelSource::rootRegroupAxisRestored);
    // Connected after the model's own reaction, which moves the root's axis
    // first.
    connect(&m->groupByPreferences(), &session::GroupByPreferences::stickyAxesCleared, this,
            &BrowserLevelSource::groupByChoicesCleared);
    connect(regrouping, &RootRegrouping::rootPaintedAxisChanged, this, &BrowserLevelSource::rootPaintedAxisChanged);
    connect(m, &LibraryBrowserModel::scopeTreeChanged, this, &BrowserLevelSource::scopeTreeChanged);
    // These flags and the partitioning flag below share one signal without arguments, so a
    // listener has to read all four again to learn which one moved.
    for (auto flag : {&ScopeLoader::isLoadingAssetsChanged, &ScopeLoader::isBuildingScopeTreeChanged,
                      &ScopeLoader::isExpandingScopeTreeChanged})
        connect(&m->loader(), flag, this, &BrowserLevelSource::workFlagsChanged);
    connect(regrouping, &RootRegrouping::isPartitioningAxisChanged, this, &BrowserLevelSource::workFlagsChanged);
    // leftOutFileCount() looks up the selected node in the outline, so a change to either can
    // alter its result.
    for (auto outline : {&LibraryBrowserModel::folderOutlineChanged, &LibraryBrowserModel::selectedNodeIDChanged})
        connect(m, outline, this, &BrowserLevelSource::leftOutFileCountChanged);
}

LibraryBrowserLevelSource::~LibraryBrowserLevelSource() = default;

const sources::DedupAssetList& LibraryBrowserLevelSource::assets() const
{
    return m_model->assets();
}

// Unlike the reference from assets(), the returned pointer keeps its list alive by itself, for
// callers that hold on to it.
std::shared_ptr<const sources::DedupAssetList> LibraryBrowserLevelSource::sharedAssets() const
{
    return m_model->sharedAssets();
}

// An unknown URI gives a null reference, which callers have to test for.
sources::DedupAssetRef LibraryBrowserLevelSource::assetForURI(const std::string& uri) const
{
    const auto& index = m_model->assetByURI();
    const auto it = index.find(uri);
    return it == index.end() ? nullptr : it->second;
}

sources::DedupAssetList LibraryBrowserLevelSource::assetsForURIs(const std::vector<std::string>& uris) const
{
    return m_model->assetsForURIs(uris);
}

const std::vector<kit::BrowserAssetGroup>& LibraryBrowserLevelSource::rootBrowserGroups() const
{
    return m_model->regrouping().rootBrowserGroups();
}

// Gives shared ownership of the groups, where rootBrowserGroups() gives a reference that must not
// be kept.
std::shared_ptr<const std::vector<kit::BrowserAssetGroup>> LibraryBrowserLevelSource::sharedRootBrowserGroups() const
{
    return m_model->regrouping().sharedRootBrowserGroups();
}

kit::BrowserRegroupAxis LibraryBrowserLevelSource::rootRegroupAxis() const
{
    return m_model->regrouping().rootRegroupAxis();
}

// Separate from rootRegroupAxis() and announced by its own signal; do not take one for the other.
kit::BrowserRegroupAxis LibraryBrowserLevelSource::rootPaintedAxis() const
{
    return m_model->regrouping().rootPaintedAxis();
}

const std::optional<kit::AssetClusterNode>& LibraryBrowserLevelSource::scopeTree() const
{
    return m_model->scopeTree();
}

bool LibraryBrowserLevelSource::isLoadingAssets() const
{
    return m_model->loader().isLoadingAssets();
}

bool LibraryBrowserLevelSource::isBuildingScopeTree() const
{
    return m_model->loader().isBuildingScopeTree();
}

bool LibraryBrowserLevelSource::isExpandingScopeTree() const
{
    return m_model->loader().isExpandingScopeTree();
}

// Comes from the regrouping and not from the loader like the other three work flags, hence its
// separate connection in the constructor.
bool LibraryBrowserLevelSource::isPartitioningAxis() const
{
    return m_model->regrouping().isPartitioningAxis();
}

// Emits nothing itself; listeners hear of a new axis through the relayed rootRegroupAxisChanged.
void LibraryBrowserLevelSource::setRootRegroupAxis(kit::BrowserRegroupAxis axis)
{
    m_model->regrouping().setRootRegroupAxis(axis);
}

void LibraryBrowserLevelSource::ensureAxisPartition()
{
    m_model->regrouping().ensureAxisPartition();
}

// Hands back the model's task and is no coroutine itself, so the request and the stop token are
// moved into the model's call right away.
QCoro::Task<session::LevelGroups> LibraryBrowserLevelSource::levelGroups(session::LevelRequest request,
                                                                        std::stop_token stop)
{
    return m_model->levelGroups(std::move(request), std::move(stop));
}

std::optional<kit::BrowserRegroupAxis> LibraryBrowserLevelSource::stickyAxis(const std::string& path)
{
    return m_model->groupByPreferences().stickyAxis(path);
}

// The path is passed on unaltered, here and in stickyAxis(), so callers should spell it the same
// way in both.
void LibraryBrowserLevelSource::rememberAxis(kit::BrowserRegroupAxis axis, const std::string& path)
{
    m_model->groupByPreferences().rememberAxis(axis, path);
}

std::shared_ptr<session::PelloquintSession> LibraryBrowserLevelSource::session() const
{
    return m_model->pelloquintSession();
}

namespace {

// Depth first, a node before its children; the first match wins. Null means that the id is nowhere
// in the tree, or that the list is empty. The pointer leads into the caller's nodes and is valid
// only while they stay unchanged.
const sources::AlbumOutlineNode* findNode(const std::vector<sources::AlbumOutlineNode>& nodes, const QString& id)
{
    for (const sources::AlbumOutlineNode& node : nodes) {
        if (node.id == id)
            return &node;
        if (const sources::AlbumOutlineNode* found = findNode(node.children, id))
            return found;
    }
    return nullptr;
}

} // namespace

// Gives the selected node's own count and does not add those of its children: a node with 4 whose
// child has 3 gives 4.
int LibraryBrowserLevelSource::leftOutFileCount() const
{
    // Also guards the dereference of the selected id below, which needs a value.
    if (m_model->selectedScope().kind() != sources::PhotoLibraryScope::Kind::folder || !m_model->selectedNodeID())
        return 0;
    const sources::AlbumOutlineNode* node = findNode(m_model->folderOutline(), *m_model->selectedNodeID());
    // The selected id may be missing from the outline; that counts as 0.
    return node ? node->leftOutCount : 0;
}

} // namespace pq::ui::list
