#include "ui/list/levelrails.h"

#include "session/pelloquintsession.h"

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
    if (m_controller)
        delete m_controller.data();
    if (m_level && m_level->session()) {
        auto* controller = new rails::DecisionRailsController(servicesFor(*m_level), this);
        controller->setScopeAssets(m_level->sharedPoolAssets());
        controller->setOnCommitted([self = QPointer<LevelRails>(this)] { return refreshAfterCommit(self); });
        m_poolConnection = connect(m_level, &BrowserLevelModel::poolChanged, controller,
                                   [controller, level = m_level] {
                                       if (level)
                                           controller->setScopeAssets(level->sharedPoolAssets());
                                   });
        m_controller = controller;
    }
    Q_EMIT controllerChanged();
}

QCoro::Task<> LevelRails::refreshAfterCommit(QPointer<LevelRails> self)
{
    if (!self || !self->m_refresh)
        co_return;
    QPointer<LevelRefresh> refresh = self->m_refresh;
    co_await refresh->refreshAction();
}

} // namespace pq::ui::list
