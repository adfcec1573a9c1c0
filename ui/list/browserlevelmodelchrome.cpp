// What the level's list screen asks of it beyond its rows: the session for
// the scan header, the dismissal of the burst coach, and the location groups
// retitled with the place names known so far.
#include "ui/list/browserlevelmodel.h"

#include "platform/core/defaultsstore.h"
#include "platform/core/notificationcenter.h"
#include "session/pelloquintsession.h"
#include "storage/places/placenamecache.h"
#include "ui/common/firstrunhelp.h"
#include "ui/common/helpstate.h"
#include "ui/list/browserlevelmodelsource.h"
#include "ui/list/leveltexts.h"
#include "ui/list/placetitles.h"

namespace pq::ui::list {

QObject* BrowserLevelModel::sessionObject() const
{
    return m_session.get();
}

void BrowserLevelModel::connectChrome()
{
    m_connections.push_back(connect(m_env.library, &BrowserLevelSource::workFlagsChanged, this,
                                    &BrowserLevelModel::libraryWorkChanged));
    if (storage::PlaceNameCache* names = m_env.placeNames)
        m_connections.push_back(connect(names, &storage::PlaceNameCache::pendingCountChanged, this,
                                        &BrowserLevelModel::libraryWorkChanged));
}

bool BrowserLevelModel::isLoadingAssets() const
{
    return m_env.library->isLoadingAssets();
}

bool BrowserLevelModel::isBuildingScopeTree() const
{
    return m_env.library->isBuildingScopeTree();
}

bool BrowserLevelModel::isExpandingScopeTree() const
{
    return m_env.library->isExpandingScopeTree();
}

bool BrowserLevelModel::isPartitioningAxis() const
{
    return m_env.library->isPartitioningAxis();
}

QString BrowserLevelModel::partitioningAxisTitle() const
{
    // The library partitions the root along its chosen axis.
    if (!isPartitioningAxis())
        return {};
    const std::string_view title = kit::title(m_env.library->rootRegroupAxis());
    return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
}

int BrowserLevelModel::pendingPlaces() const
{
    return m_env.placeNames ? m_env.placeNames->pendingCount() : 0;
}

void BrowserLevelModel::dismissStackCoach()
{
    if (m_env.help)
        LevelTexts::dismissStackCoach(*m_env.helpDefaults, m_env.help->centre());
    else
        m_env.helpDefaults->setBool(ui::coachKey(ui::FirstRunHelpCoach::stack), true);
    setShowStackCoach(false);
}

void BrowserLevelModel::applyPlaceTitles()
{
    if (m_retired || !m_env.placeNames || m_regroupAxis != kit::BrowserRegroupAxis::location)
        return;
    const storage::PlacesByCell& places = m_env.placeNames->placesByCell();
    // Below the root a group is named by its photos; its bucket says where.
    const GroupBucketKey bucketKey = [this](const std::string& id) {
        const auto it = m_bucketKeys.find(id);
        return it == m_bucketKeys.end() ? id : it->second;
    };
    std::optional<PlaceTitles> retitled = placeTitles(*m_structureGroups, m_allRows, places, bucketKey);
    if (!retitled)
        return;
    // The rows the overlay starts from keep the names as well: a rating
    // before the next patch would otherwise bring the old titles back.
    if (std::optional<PlaceTitles> base = placeTitles(*m_structureGroups, *m_scanRowsBase, places, bucketKey))
        m_scanRowsBase = std::make_shared<const std::vector<Row>>(std::move(base->rows));
    setStructureGroups(std::move(retitled->groups));
    m_allRows = std::move(retitled->rows);
    Q_EMIT allRowsChanged();
    // A patch under way was built from the old titles.
    if (m_patch)
        scheduleStatusPatch(true);
    whenNothingPushed([this] { recomputeDisplayCaches(); });
}

} // namespace pq::ui::list
