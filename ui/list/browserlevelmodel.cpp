// The level's inputs and state, its reactions to the library, the session,
// the decision store, the list options and the help, and its navigation
// state.
#include "ui/list/browserlevelmodel.h"
#include "ui/list/browserlevelmodelpatch.h"

#include <QMetaObject>

#include "decisions/reviewdecisionstore.h"
#include "platform/core/mainthread.h"
#include "platform/core/notificationcenter.h"
#include "session/pelloquintsession.h"
#include "storage/places/placenamecache.h"
#include "ui/browser/planstackindex.h"
#include "ui/common/firstrunhelp.h"
#include "ui/common/helpstate.h"
#include "ui/list/browserleveldisplay.h"
#include "ui/list/browserlevelmodelsource.h"
#include "ui/list/levelstackindex.h"

namespace pq::ui::list {

using kit::BrowserRegroupAxis;

namespace {

QString latin1Text(std::string_view raw)
{
    return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

} // namespace

std::unique_ptr<BrowserLevelModel> BrowserLevelModel::makeRoot(Environment environment, std::string title,
                                                               QObject* parent)
{
    Inputs inputs;
    inputs.poolAssets = environment.library->assets();
    inputs.title = std::move(title);
    inputs.isRoot = true;
    inputs.allowsCascade = true;
    return std::make_unique<BrowserLevelModel>(std::move(environment), std::move(inputs), nullptr, parent);
}

BrowserLevelModel::BrowserLevelModel(Environment environment, Inputs inputs, BrowserLevelModel* parentLevel,
                                     QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_inputs(std::move(inputs))
    , m_pool(std::make_shared<const sources::DedupAssetList>(std::move(m_inputs.poolAssets)))
    , m_parentLevel(parentLevel)
    , m_session(m_env.library->session())
    , m_clock(m_env.clock ? m_env.clock : &platform::Clock::system())
    , m_structureGroups(std::make_shared<const std::vector<kit::BrowserAssetGroup>>())
    , m_scanRowsBase(std::make_shared<const std::vector<Row>>())
    , m_planStacks(std::make_unique<ui::browser::PlanStackIndex>())
    , m_rowsModel(new BrowserRowListModel(this))
{
    m_inputs.poolAssets.clear();
    m_rowsModel->setLevel(this);
    BrowserLevelSource& library = *m_env.library;
    if (m_inputs.isRoot) {
        m_regroupAxis = library.rootRegroupAxis();
        m_allowsCascade = true;
    } else {
        const std::optional<BrowserRegroupAxis> sticky =
            m_inputs.pathKey ? library.stickyAxis(*m_inputs.pathKey) : std::nullopt;
        m_regroupAxis = sticky.value_or(m_inputs.initialAxis.value_or(BrowserRegroupAxis::kitDefault));
        m_allowsCascade = sticky.has_value() || m_inputs.allowsCascade;
    }
    m_display = new BrowserLevelDisplay(*this);
    connectSources();
    restartTasksIfNeeded();
}

BrowserLevelModel::~BrowserLevelModel()
{
    m_structureTask.cancel();
    m_placeNamesTask.cancel();
    m_titleTask.cancel();
    m_patch.reset();
}

decisions::ReviewDecisionStore& BrowserLevelModel::decisions() const
{
    return *m_session->decisions().store();
}

void BrowserLevelModel::connectSources()
{
    BrowserLevelSource* library = m_env.library;
    auto keep = [this](QMetaObject::Connection connection) { m_connections.push_back(std::move(connection)); };
    keep(connect(library, &BrowserLevelSource::rootBrowserGroupsChanged, this,
                 &BrowserLevelModel::rootGroupsDidChange));
    keep(connect(library, &BrowserLevelSource::assetsChanged, this, [this] {
        if (m_inputs.isRoot)
            setPoolAssets(m_env.library->assets());
        else
            dropPhotosGoneFromLibrary();
    }));
    keep(connect(library, &BrowserLevelSource::leftOutFileCountChanged, this, [this] {
        if (m_inputs.isRoot)
            whenNothingPushed([this] { recomputeDisplayCaches(); });
    }));
    keep(connect(library, &BrowserLevelSource::workFlagsChanged, this, [this] {
        m_display->updateShowsEmptyProgress();
        // The library may finish a partition without groups after it
        // published them.
        if (m_isBuildingStructure)
            endBuildingForEmptyRoot();
    }));

    session::PelloquintSession* session = m_session.get();
    using Session = session::PelloquintSession;
    for (auto counter : {&session::ScanFront::scanFinishedCountChanged, &session::ScanFront::groupsWithStacksCountChanged,
                         &session::ScanFront::isScanningChanged, &session::ScanFront::isIntentScanningChanged})
        keep(connect(&session->scan(), counter, this, &BrowserLevelModel::scanProgressDidChange));
    for (auto flag : {&session::ScanFront::isScanningChanged, &session::ScanFront::isIntentScanningChanged})
        keep(connect(&session->scan(), flag, this, [this] { m_display->updateShowsEmptyProgress(); }));
    keep(connect(session, &Session::groupScansChanged, this, &BrowserLevelModel::workOrderMayHaveChanged));
    // The overlay's stacks follow the published plans group by group.
    keep(connect(session, &Session::groupScanSnapshotsChanged, this, [this](const session::GroupScanChanges& changes) {
        if (m_stackIndex)
            m_stackIndex->apply(changes, &m_stackTouchedURIs);
    }));

    decisions::ReviewDecisionStore* store = m_session->decisions().store();
    keep(connect(store, &decisions::ReviewDecisionStore::photosChanged, this, &BrowserLevelModel::photosDidChange));

    if (ListOptions* options = m_env.options) {
        keep(connect(options, &ListOptions::listFilterChanged, this, &BrowserLevelModel::listFilterDidChange));
        keep(connect(options, &ListOptions::showCompletedChanged, this, &BrowserLevelModel::showCompletedDidChange));
        keep(connect(options, &ListOptions::sortOldestFirstChanged, this, &BrowserLevelModel::sortOrderDidChange));
        keep(connect(options, &ListOptions::listZoomChanged, m_display, &BrowserLevelDisplay::updateCoverSize));
    }
    if (storage::PlaceNameCache* names = m_env.placeNames) {
        keep(connect(names, &storage::PlaceNameCache::displayGenerationChanged, this,
                     [this] { whenNothingPushed([this] { resolveGroupTitles(); }); }));
    }
    if (ui::HelpState* help = m_env.help) {
        keep(help->centre().observe(ui::firstRunHelpDidChange, this,
                                    [this](const QVariantMap&) { m_display->refreshHelp(); }));
    }
    // The display's texts of the library's work.
    keep(connect(library, &BrowserLevelSource::workFlagsChanged, m_display, &BrowserLevelDisplay::libraryWorkChanged));
    if (storage::PlaceNameCache* names = m_env.placeNames)
        keep(connect(names, &storage::PlaceNameCache::pendingCountChanged, m_display,
                     &BrowserLevelDisplay::libraryWorkChanged));
}

void BrowserLevelModel::retire()
{
    m_retired = true;
    for (const QMetaObject::Connection& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_structureTask.cancel();
    m_placeNamesTask.cancel();
    m_titleTask.cancel();
    m_patch.reset();
    ++m_statusPatchGeneration;
    ++m_structureGeneration;
    if (m_childLevel)
        m_childLevel->retire();
    deleteLater();
}

void BrowserLevelModel::whenNothingPushed(const std::function<void()>& update)
{
    if (!m_navTarget)
        update();
}

void BrowserLevelModel::dropPhotosGoneFromLibrary()
{
    // Below the root the pool is the opened group's; photos the library let
    // go of (committed, deleted) leave it too, so that its rows count what
    // is left. Not while the library loads: its list is not whole then.
    if (m_env.library->isLoadingAssets())
        return;
    sources::DedupAssetList kept;
    kept.reserve(m_pool->size());
    for (const sources::DedupAssetRef& asset : *m_pool)
        if (m_env.library->assetForURI(asset->uri()))
            kept.push_back(asset);
    if (kept.size() != m_pool->size())
        setPoolAssets(std::move(kept));
}

void BrowserLevelModel::setPoolAssets(sources::DedupAssetList assets)
{
    m_pool = std::make_shared<const sources::DedupAssetList>(std::move(assets));
    Q_EMIT poolChanged();
    restartTasksIfNeeded();
}

// ---- Axis.

void BrowserLevelModel::setRegroupAxis(BrowserRegroupAxis axis)
{
    if (axis == m_regroupAxis)
        return;
    m_regroupAxis = axis;
    Q_EMIT regroupAxisChanged();
    axisDidChange();
}

void BrowserLevelModel::axisDidChange()
{
    // The running patch, and any result of it still on its way, is dropped.
    m_patch.reset();
    ++m_statusPatchGeneration;
    setStructureGroups({});
    m_scanRowsBase = std::make_shared<const std::vector<Row>>();
    m_placements.clear();
    m_baseIndex.reset();
    m_allRows.clear();
    Q_EMIT allRowsChanged();
    m_sectionTitleCache.clear();
    m_singletonOverflowCache = 0;
    m_completedEmptyCache.reset();
    m_isLeafPool = false;
    m_leafGroupID.clear();
    Q_EMIT structureChanged();
    publishDisplay({});
    setIsBuildingStructure(true);
    setWaitingForFirstRows(true);
    if (m_inputs.isRoot) {
        // Until the library publishes for the new axis, its groups are the
        // old axis' even once its chosen axis matches: not adopted.
        m_rootGroupsStale = m_env.library->rootRegroupAxis() != m_regroupAxis;
        m_env.library->setRootRegroupAxis(m_regroupAxis);
    } else {
        setAllowsCascade(true);
        if (m_inputs.pathKey)
            m_env.library->rememberAxis(m_regroupAxis, *m_inputs.pathKey);
    }
    restartTasksIfNeeded();
}

void BrowserLevelModel::rootGroupsDidChange()
{
    if (!m_inputs.isRoot)
        return;
    m_rootGroupsStale = false;
    // The count of root groups is part of the structure task's identity.
    restartTasksIfNeeded();
    auto groups = m_env.library->sharedRootBrowserGroups();
    if (m_regroupAxis == m_env.library->rootRegroupAxis() && !groups->empty())
        adoptRootGroups(std::move(groups));
    else
        endBuildingForEmptyRoot();
}

void BrowserLevelModel::scanProgressDidChange()
{
    whenNothingPushed([this] { scheduleStatusPatch(false); });
}

// ---- Options.

void BrowserLevelModel::listFilterDidChange()
{
    whenNothingPushed([this] {
        if (m_env.purgeThumbnailMemory)
            m_env.purgeThumbnailMemory();
        applyDecisionOverlay();
        recomputeDisplayCaches();
    });
}

void BrowserLevelModel::showCompletedDidChange()
{
    whenNothingPushed([this] {
        applyDecisionOverlay();
        recomputeDisplayCaches();
    });
}

void BrowserLevelModel::sortOrderDidChange()
{
    whenNothingPushed([this] { resortRows(); });
}

void BrowserLevelModel::photosDidChange(const decisions::ReviewDecisionStore::ChangedPhotos& changes)
{
    if (changes.all) {
        queueOverlay();
        return;
    }
    m_changedPhotoURIs.insert(changes.uris.begin(), changes.uris.end());
    queuePhotoOverlay();
}

void BrowserLevelModel::queuePhotoOverlay()
{
    // At most one per turn; a whole overlay queued covers it.
    if (m_photoOverlayQueued || m_overlayQueued)
        return;
    m_photoOverlayQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_photoOverlayQueued = false;
            if (!m_retired && !m_overlayQueued)
                whenNothingPushed([this] { overlayChangedPhotos(); });
        },
        Qt::QueuedConnection);
}

void BrowserLevelModel::queueOverlay()
{
    // The store's four signals of one change arrive together: one overlay.
    if (m_overlayQueued)
        return;
    m_overlayQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_overlayQueued = false;
            if (!m_retired)
                whenNothingPushed([this] { applyDecisionOverlay(); });
        },
        Qt::QueuedConnection);
}

// ---- Help.

void BrowserLevelModel::levelDidAppear()
{
    m_display->refreshHelp();
    whenNothingPushed([this] { recomputeDisplayCaches(); });
}

// ---- Navigation state.

void BrowserLevelModel::setNavTarget(std::optional<BrowserNavTarget> target)
{
    ++m_pushToken;
    if (target == m_navTarget)
        return;
    dropDestination();
    m_navTarget = std::move(target);
    makeDestination();
    Q_EMIT navTargetChanged();
    navTargetDidChange();
}

void BrowserLevelModel::navTargetDidChange()
{
    if (m_navTarget) {
        m_singletonOverflowCache = 0;
        m_display->setShowStackCoach(false);
        publishDisplay({});
        return;
    }
    applyDecisionOverlay();
    recomputeDisplayCaches();
    scheduleStatusPatch(true);
}

void BrowserLevelModel::dropDestination()
{
    if (m_childLevel) {
        m_childLevel->retire();
        m_childLevel = nullptr;
    }
    if (m_reviewHandOff) {
        // The review may be inside one of its own calls (its queue ran out).
        m_reviewHandOff->deleteLater();
        m_reviewHandOff = nullptr;
    }
}

QString BrowserLevelModel::navTargetKind() const
{
    if (!m_navTarget)
        return {};
    return m_navTarget->isGroup() ? QStringLiteral("group") : QStringLiteral("stack");
}

QString BrowserLevelModel::navTargetIdentity() const
{
    return m_navTarget ? QString::fromStdString(m_navTarget->identity()) : QString();
}

// ---- Small state setters.

void BrowserLevelModel::setStructureGroups(std::vector<kit::BrowserAssetGroup> groups)
{
    m_structureGroups = std::make_shared<const std::vector<kit::BrowserAssetGroup>>(std::move(groups));
}

void BrowserLevelModel::setIsBuildingStructure(bool value)
{
    if (value == m_isBuildingStructure)
        return;
    m_isBuildingStructure = value;
    Q_EMIT isBuildingStructureChanged();
    m_display->updateShowsEmptyProgress();
}

void BrowserLevelModel::setWaitingForFirstRows(bool value)
{
    if (value == m_waitingForFirstRows)
        return;
    m_waitingForFirstRows = value;
    Q_EMIT waitingForFirstRowsChanged();
    m_display->updateShowsEmptyProgress();
}

void BrowserLevelModel::setPaintedAxis(BrowserRegroupAxis axis)
{
    if (axis == m_paintedAxis)
        return;
    m_paintedAxis = axis;
    Q_EMIT paintedAxisChanged();
}

void BrowserLevelModel::setAllowsCascade(bool value)
{
    if (value == m_allowsCascade)
        return;
    m_allowsCascade = value;
    Q_EMIT allowsCascadeChanged();
}

// ---- QML forms.

QString BrowserLevelModel::regroupAxisRaw() const
{
    return latin1Text(kit::rawValue(m_regroupAxis));
}

void BrowserLevelModel::setRegroupAxisRaw(const QString& raw)
{
    if (const auto axis = kit::browserRegroupAxisFromRaw(raw.toStdString()))
        setRegroupAxis(*axis);
}

QString BrowserLevelModel::paintedAxisRaw() const
{
    return latin1Text(kit::rawValue(m_paintedAxis));
}

QString BrowserLevelModel::completedEmptyKindRaw() const
{
    if (!m_completedEmptyCache)
        return {};
    return *m_completedEmptyCache == ui::CompletedPoolEmptyKind::AllRanked ? QStringLiteral("allRanked")
                                                                           : QStringLiteral("duplicatesFinished");
}

} // namespace pq::ui::list
