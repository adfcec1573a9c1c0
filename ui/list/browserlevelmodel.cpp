// The level's inputs, its parts, and the wiring of the library, the
// session, the decision store, the list options and the help to them.
#include "ui/list/browserlevelmodel.h"

#include <string_view>
#include <unordered_map>

#include <QMetaObject>

#include "decisions/reviewdecisionreader.h"
#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "platform/core/notificationcenter.h"
#include "session/pelloquintsession.h"
#include "ui/common/firstrunhelp.h"
#include "ui/common/helpstate.h"
#include "ui/list/browserlevelactivation.h"
#include "ui/list/browserleveldisplay.h"
#include "ui/list/browserlevellisting.h"
#include "ui/list/browserlevelsource.h"
#include "ui/list/browserlevelpipeline.h"
#include "ui/list/browserlevelstructure.h"

namespace pq::ui::list {

// Builds one level of the group list and connects the library, session, decision reader, options
// and help to the parts that react to them. The constructor takes the pool, makes the parts,
// connects the sources and then starts the structure. Later changes of photos arrive by two paths,
// both ending in setPoolAssets: the root takes the library's shared list, while a level below it
// looks up its member uris on a worker. Worker results are applied on the main thread, and are
// dropped when a newer look has started or the level is retired. State is therefore touched on the
// main thread, and lists given to workers are replaced, not edited.
std::unique_ptr<BrowserLevelModel> BrowserLevelModel::makeRoot(Environment environment, std::string title,
                                                               QObject* parent)
{
    Inputs inputs;
    // Read before the return statement moves the environment away.
    inputs.poolAssets = environment.library->assets();
    inputs.title = std::move(title);
    inputs.isRoot = true;
    inputs.allowsCascade = true;
    return std::make_unique<BrowserLevelModel>(std::move(environment), std::move(inputs), nullptr, parent);
}

// The initialisers run in the order the header declares the members: m_pool takes its photos out
// of m_inputs and m_session comes from m_env.library, so both sources have to stay declared before
// their users.
BrowserLevelModel::BrowserLevelModel(Environment environment, Inputs inputs, BrowserLevelModel* parentLevel,
                                     QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_inputs(std::move(inputs))
    , m_pool(std::make_shared<const sources::DedupAssetList>(std::move(m_inputs.poolAssets)))
    , m_parentLevel(parentLevel)
    , m_session(m_env.library->session())
    , m_rowsModel(new BrowserRowListModel(this))
{
    // A moved-from list has no guaranteed content; clearing it makes sure the photos are held by
    // m_pool alone.
    m_inputs.poolAssets.clear();
    // The root leaves m_memberURIs null because it takes the library's list whole.
    // followLibraryPhotos dereferences the pointer, so it is meant for levels that filled it here.
    if (!m_inputs.isRoot) {
        std::vector<std::string> members;
        members.reserve(m_pool->size());
        for (const sources::DedupAssetRef& asset : *m_pool)
            members.push_back(asset->uri());
        m_memberURIs = std::make_shared<const std::vector<std::string>>(std::move(members));
    }
    m_rowsModel->setLevel(this);
    // The parts read each other as they are made: the display reads them all.
    m_structure = new BrowserLevelStructure(*this);
    m_pipeline = new BrowserLevelPipeline(*this);
    m_listing = new BrowserLevelListing(*this);
    m_activation = new BrowserLevelActivation(*this);
    m_display = new BrowserLevelDisplay(*this);
    // Connected before the start below, so that a signal the first build causes already finds its
    // receivers.
    connectSources();
    m_structure->restartTasksIfNeeded();
}

// The parts are child objects and are deleted by the QObject base, after this class's own members
// are gone. Their work is stopped here, while the members they reach through the level still
// exist.
BrowserLevelModel::~BrowserLevelModel()
{
    m_structure->stop();
    m_pipeline->cancel();
}

const decisions::ReviewDecisionReader& BrowserLevelModel::decisions() const
{
    return *m_session->decisions().reader();
}

void BrowserLevelModel::connectSources()
{
    BrowserLevelSource* library = m_env.library;
    BrowserLevelStructure* structure = m_structure;
    BrowserLevelPipeline* pipeline = m_pipeline;
    BrowserLevelListing* listing = m_listing;
    // Each connection is kept, also those whose receiver is a part, so that retire can cut them at
    // once instead of when the objects are deleted.
    auto keep = [this](QMetaObject::Connection connection) { m_connections.push_back(std::move(connection)); };
    keep(connect(library, &BrowserLevelSource::rootBrowserGroupsChanged, structure,
                 &BrowserLevelStructure::rootGroupsDidChange));
    keep(connect(library, &BrowserLevelSource::groupByChoicesCleared, structure,
                 &BrowserLevelStructure::followStartingAxis));
    // A scope selected under this level (a folder added back, the next
    // start) may come with a remembered axis: the root shows it. Any other
    // move of the library's axis is the root's own request.
    if (m_inputs.isRoot)
        keep(connect(library, &BrowserLevelSource::rootRegroupAxisRestored, structure,
                     &BrowserLevelStructure::followStartingAxis));
    keep(connect(library, &BrowserLevelSource::assetsChanged, this, [this] {
        // The library's own list: a copy of a hundred thousand photos held
        // the window for a turn.
        if (m_inputs.isRoot)
            setPoolAssets(m_env.library->sharedAssets());
        else
            followLibraryPhotos();
    }));
    // Without a path key there is no group to look for in the parent, so such a level depends on
    // the library's signal alone.
    if (m_parentLevel && m_inputs.pathKey)
        keep(connect(m_parentLevel->structure(), &BrowserLevelStructure::structureChanged, this,
                     &BrowserLevelModel::followParentGroup));
    keep(connect(library, &BrowserLevelSource::leftOutFileCountChanged, this, [this] {
        if (m_inputs.isRoot)
            whenNothingPushed([this] { m_listing->recomputeDisplayCaches(); });
    }));
    keep(connect(library, &BrowserLevelSource::workFlagsChanged, this, [this] {
        // Makes up for a look skipped during loading. For example, assetsChanged during a load
        // sets the flag and returns; the first workFlagsChanged with loading over runs the look
        // once, which clears the flag.
        if (m_followWhenLoaded && !m_env.library->isLoadingAssets())
            followLibraryPhotos();
        m_display->updateShowsEmptyProgress();
        // The library may finish a partition without groups after it
        // published them.
        if (m_structure->isBuildingStructure())
            m_structure->endBuildingForEmptyRoot();
    }));

    session::PelloquintSession* session = m_session.get();
    using Session = session::PelloquintSession;
    // The array works because these signals share one member pointer type; a signal with other
    // arguments needs its own connect.
    for (auto counter : {&session::ScanFront::scanFinishedCountChanged, &session::ScanFront::groupsWithStacksCountChanged,
                         &session::ScanFront::isScanningChanged, &session::ScanFront::isIntentScanningChanged})
        keep(connect(&session->scan(), counter, pipeline, &BrowserLevelPipeline::scanProgressDidChange));
    // Connected after the pipeline's reaction to the same two signals. Qt calls direct connections
    // in the order they were made, so the display updates once the pipeline has reacted.
    for (auto flag : {&session::ScanFront::isScanningChanged, &session::ScanFront::isIntentScanningChanged})
        keep(connect(&session->scan(), flag, this, [this] { m_display->updateShowsEmptyProgress(); }));
    keep(connect(session, &Session::groupScansChanged, pipeline, &BrowserLevelPipeline::workOrderMayHaveChanged));
    // The overlay's stacks follow the published plans group by group.
    keep(connect(session, &Session::groupScanSnapshotsChanged, listing, &BrowserLevelListing::plansDidChange));

    const decisions::ReviewDecisionReader* store = m_session->decisions().reader();
    keep(connect(store, &decisions::ReviewDecisionReader::photosChanged, listing, &BrowserLevelListing::photosDidChange));

    if (ListOptions* options = m_env.options) {
        keep(connect(options, &ListOptions::listFilterChanged, listing, &BrowserLevelListing::listFilterDidChange));
        keep(connect(options, &ListOptions::showCompletedChanged, listing, &BrowserLevelListing::showCompletedDidChange));
        keep(connect(options, &ListOptions::sortOldestFirstChanged, listing, &BrowserLevelListing::sortOrderDidChange));
        keep(connect(options, &ListOptions::listZoomChanged, m_display, &BrowserLevelDisplay::updateCoverSize));
    }
    if (session::PlaceNameFront* names = m_env.placeNames) {
        keep(connect(names, &session::PlaceNameFront::displayGenerationChanged, this,
                     [this] { whenNothingPushed([this] { m_structure->resolveGroupTitles(); }); }));
    }
    if (ui::HelpState* help = m_env.help) {
        keep(help->centre().observe(ui::firstRunHelpDidChange, this,
                                    [this](const QVariantMap&) { m_display->refreshHelp(); }));
    }
    // The display's texts of the library's work.
    keep(connect(library, &BrowserLevelSource::workFlagsChanged, m_display, &BrowserLevelDisplay::libraryWorkChanged));
    if (session::PlaceNameFront* names = m_env.placeNames)
        keep(connect(names, &session::PlaceNameFront::pendingCountChanged, m_display,
                     &BrowserLevelDisplay::libraryWorkChanged));
}

void BrowserLevelModel::retire()
{
    // Set before anything else, so that a worker result arriving between now and the deletion is
    // dropped.
    m_retired = true;
    for (const QMetaObject::Connection& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    // The destructor calls stop and cancel again, so both have to bear a second call.
    m_structure->stop();
    m_pipeline->cancel();
    // A child retires its own child in the same way, so the whole chain below this level closes in
    // one call.
    if (BrowserLevelModel* child = m_activation->childLevel())
        child->retire();
    deleteLater();
}

// An update that comes while a target is pushed is dropped, not queued. Callers pass work that can
// be done again from current state, as levelDidAppear does with the display caches.
void BrowserLevelModel::whenNothingPushed(const std::function<void()>& update)
{
    if (!m_activation->isPushed())
        update();
}

// Finds which of the level's members the library has now and makes them the pool. The lists are
// taken as shared pointers at the call, so a later change starts a new look and leaves this one's
// input alone.
void BrowserLevelModel::followLibraryPhotos()
{
    // Not while the library loads: its list is not whole then.
    if (m_env.library->isLoadingAssets()) {
        m_followWhenLoaded = true;
        return;
    }
    m_followWhenLoaded = false;
    // A pass over the library's list: on a worker, over the list as it is
    // now (shared, never changed in place).
    platform::spawn(
        [](BrowserLevelModel* self, platform::LatestRequest::Ticket latest,
           std::shared_ptr<const sources::DedupAssetList> library, std::shared_ptr<const std::vector<std::string>> members,
           std::shared_ptr<const sources::DedupAssetList> pool) -> QCoro::Task<> {
            // The coroutine gets its values as parameters because those are kept in its frame;
            // captures would be gone with the lambda once the spawn statement ends, before the
            // worker is done.
            auto looking = platform::runDetached(platform::TaskPriority::userInitiated, [library, members, pool] {
                // The keys are views into the strings of members, which the worker's captured
                // pointer keeps alive. Each uri starts with a null record, and the first library
                // photo with that uri fills it; later duplicates are ignored.
                std::unordered_map<std::string_view, sources::DedupAssetRef> found;
                found.reserve(members->size());
                for (const std::string& uri : *members)
                    found.emplace(uri, nullptr);
                for (const sources::DedupAssetRef& asset : *library)
                    if (const auto it = found.find(asset->uri()); it != found.end() && !it->second)
                        it->second = asset;
                // Collected in the group's order, not the library's. With members a, b, c and a
                // library of c, x, a, the result is a, c. If the pool was already a, c with the
                // same records, the result becomes null; if it was a, b, c, the lengths differ and
                // the pool is replaced.
                auto now = std::make_shared<sources::DedupAssetList>();
                now->reserve(members->size());
                for (const std::string& uri : *members)
                    if (const sources::DedupAssetRef& asset = found.at(uri))
                        now->push_back(asset);
                // The same records in the same order: nothing to show anew.
                if (std::equal(now->begin(), now->end(), pool->begin(), pool->end()))
                    now.reset();
                return std::shared_ptr<const sources::DedupAssetList>(std::move(now));
            });
            std::shared_ptr<const sources::DedupAssetList> now = co_await std::move(looking);
            // Nothing of self may be touched before this. The ticket is then tested first, so that
            // the condition stops there and does not read m_retired from a model that is gone.
            co_await platform::resumeOnMainThread();
            // The ticket holds only while the model lives.
            if (!latest || self->m_retired || !now)
                co_return;
            self->setPoolAssets(std::move(now), true);
        }(this, m_follows.next(), m_env.library->sharedAssets(), m_memberURIs, m_pool),
        "level photos");
}

// Takes over the member uris of the parent's group with this level's id. If the parent has no such
// group at the moment, the loop ends and the level keeps its photos.
void BrowserLevelModel::followParentGroup()
{
    if (!m_parentLevel || !m_inputs.pathKey || m_retired)
        return;
    for (const kit::BrowserAssetGroup& group : m_parentLevel->structure()->structureGroups()) {
        if (group.id != *m_inputs.pathKey)
            continue;
        // Compares order as well as content: a, b against b, a counts as a change and gives the
        // pool the new order.
        if (group.memberAssetURIs != *m_memberURIs) {
            // A new vector is made because a worker may still read the old one. It is set before
            // the look, so a look put off by loading also uses the new uris.
            m_memberURIs = std::make_shared<const std::vector<std::string>>(group.memberAssetURIs);
            followLibraryPhotos();
        }
        return;
    }
}

void BrowserLevelModel::setPoolAssets(std::shared_ptr<const sources::DedupAssetList> assets, bool followed)
{
    m_pool = std::move(assets);
    // Emitted after the swap, so that listeners reading poolCount get the new size. Workers still
    // on the old list hold it by their own pointer.
    Q_EMIT poolChanged();
    // The level's new groups are analysed at once, as when it is entered.
    if (followed)
        m_structure->restartForFollowedPool();
    else
        m_structure->restartTasksIfNeeded();
}

// ---- Help.

void BrowserLevelModel::levelDidAppear()
{
    m_display->refreshHelp();
    whenNothingPushed([this] { m_listing->recomputeDisplayCaches(); });
}

// ---- What the parts share.

bool BrowserLevelModel::isAssetRanked(const std::string& uri) const
{
    const decisions::ReviewDecisionReader& store = decisions();
    // A tombstone outweighs everything below: such a photo is not ranked even if it is hidden or
    // has a favourite value.
    if (store.isTombstoned(uri))
        return false;
    const bool decided = store.isAssetDecided(uri);
    if (const sources::DedupAssetRef asset = m_env.library->assetForURI(uri)) {
        // The favourite counts by being set, not by its value, so an explicit false also makes the
        // photo ranked. Without a library record or image info, the stored decision alone answers.
        if (const auto info = asset->imageInfo())
            return decided || info->isHidden || info->isFavorite.has_value();
    }
    return decided;
}

bool BrowserLevelModel::isKnownAsset(const std::string& uri) const
{
    return m_env.library->assetForURI(uri) != nullptr;
}

} // namespace pq::ui::list
