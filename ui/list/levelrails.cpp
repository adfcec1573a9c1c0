/*
 * Keeps one rails controller per level and feeds it the level's pool as its scope. Setting a level
 * replaces the controller and subscribes to poolChanged; each such signal then goes through
 * followPool, which hands small pools over at once and prepares large ones on a worker.
 * m_scopedPool remembers the list behind the current scope, so an unchanged list costs nothing. A
 * commit in the controller comes back here and awaits the refresh object, if one is set.
 */
#include "ui/list/levelrails.h"

#include "session/pelloquintsession.h"
#include "ui/rails/railsscope.h"

namespace pq::ui::list {

LevelRails::LevelRails(QObject* parent)
    : QObject(parent)
{
}

LevelRails::~LevelRails() = default;

rails::DecisionRailsServices LevelRails::servicesFor(const BrowserLevelModel& level)
{
    rails::DecisionRailsServices services;
    services.session = level.session();
    // Without review services the destinations' choices are in the level's
    // own store.
    services.defaults = level.environment().helpDefaults;
    if (const std::optional<review::ReviewServices>& review = level.environment().reviewServices) {
        services.defaults = &review->defaultsStore();
        services.folderChooser = review->folderChooser;
        services.statistics = review->statistics;
    }
    return services;
}

void LevelRails::setLevel(BrowserLevelModel* level)
{
    if (level == m_level)
        return;
    // Must go before the level is replaced, or the old level's poolChanged would still run
    // followPool against the new one.
    disconnect(m_poolConnection);
    m_level = level;
    Q_EMIT levelChanged();
    makeController();
}

void LevelRails::setRefresh(LevelRefresh* refresh)
{
    if (refresh == m_refresh)
        return;
    m_refresh = refresh;
    Q_EMIT refreshChanged();
}

void LevelRails::makeController()
{
    // Deleting clears the QPointer, so without a level or session the controller reads as null
    // when controllerChanged is emitted.
    if (m_controller)
        delete m_controller.data();
    if (m_level && m_level->session()) {
        auto* controller = new rails::DecisionRailsController(servicesFor(*m_level), this);
        controller->setScopeAssets(m_level->sharedPoolAssets());
        // The callback holds a QPointer, not this, so a commit that ends after this object is gone
        // refreshes nothing.
        controller->setOnCommitted([self = QPointer<LevelRails>(this)] { return refreshAfterCommit(self); });
        m_scoping.drop();
        m_scopedPool = m_level->sharedPoolAssets();
        m_poolConnection = connect(m_level, &BrowserLevelModel::poolChanged, this, [this] { followPool(); });
        m_controller = controller;
    }
    Q_EMIT controllerChanged();
}

void LevelRails::followPool()
{
    if (!m_level || !m_controller)
        return;
    // Dropped before the comparison below: if a large pool B is being prepared and the level
    // returns to the scoped pool A, B's scope must not arrive later.
    m_scoping.drop();
    std::shared_ptr<const sources::DedupAssetList> pool = m_level->sharedPoolAssets();
    if (pool == m_scopedPool)
        return;
    // A null pool also takes this path; 2048 photos are still handed over directly, 2049 go to the
    // worker.
    if (!pool || pool->size() <= scopeInlineLimit) {
        m_scopedPool = pool;
        m_controller->setScopeAssets(std::move(pool));
        return;
    }
    // The set of a library's uris took the window a turn to make. The
    // worker also tells when the photos are those of the scope already
    // shown (a list published again), which then stays.
    m_scoping.start(
        platform::TaskPriority::userInitiated,
        [pool, before = m_scopedPool]() -> std::shared_ptr<const rails::RailsScope> {
            // Compares position by position, so the same photos in another order count as a
            // change. Two null entries match; a null and a photo do not.
            const auto sameURIs = [&] {
                if (!before || before->size() != pool->size())
                    return false;
                for (std::size_t i = 0; i < pool->size(); ++i) {
                    const auto& a = (*pool)[i];
                    const auto& b = (*before)[i];
                    if (a != b && (!a || !b || a->uri() != b->uri()))
                        return false;
                }
                return true;
            };
            if (sameURIs())
                return nullptr;
            std::vector<std::string> uris;
            uris.reserve(pool->size());
            for (const auto& asset : *pool)
                if (asset)
                    uris.push_back(asset->uri());
            return rails::RailsScope::make(std::move(uris));
        },
        [this, pool](std::shared_ptr<const rails::RailsScope> scope) mutable {
            // Setting a null level deletes the controller without dropping the work, so a result
            // can arrive when there is nothing to give it to.
            if (!m_controller)
                return;
            // Recorded even when the scope stays, so that the next pool is compared with the
            // newest list.
            m_scopedPool = std::move(pool);
            if (scope)
                m_controller->setScope(std::move(scope));
        },
        "rails scope");
}

QCoro::Task<> LevelRails::refreshAfterCommit(QPointer<LevelRails> self)
{
    if (!self || !self->m_refresh)
        co_return;
    QPointer<LevelRefresh> refresh = self->m_refresh;
    co_await refresh->refreshAction();
}

} // namespace pq::ui::list
