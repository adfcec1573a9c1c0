/*
 * Runs two supplied coroutines, either awaited directly by a caller or started as main-thread
 * tasks whose handles are kept here. Only paneRefresh guards against a second run: it raises the
 * refreshing flag, and its task lowers it at the end. The awaitable forms leave that flag alone.
 */
#include "ui/list/levelrefresh.h"

#include <QPointer>

namespace pq::ui::list {

LevelRefresh::LevelRefresh(Action loadAssets, Action reload, QObject* parent)
    : QObject(parent)
    , m_loadAssets(std::move(loadAssets))
    , m_reload(std::move(reload))
{
}

LevelRefresh::~LevelRefresh()
{
    // A started action finishes on its own; it no longer reports here.
    m_refreshTask.cancel();
    m_paneTask.cancel();
}

QCoro::Task<> LevelRefresh::refreshAction()
{
    if (m_loadAssets)
        co_await m_loadAssets();
}

QCoro::Task<> LevelRefresh::paneRefreshAction()
{
    if (m_reload)
        co_await m_reload();
}

void LevelRefresh::refresh()
{
    // The task gets its own copy of the action, so it never reads this object's members while
    // running.
    Action action = m_loadAssets;
    m_refreshTask = platform::startOnMainThread(
        [action = std::move(action)](std::stop_token stop) -> QCoro::Task<> {
            if (!stop.stop_requested() && action)
                co_await action();
        },
        "level refresh");
}

bool LevelRefresh::paneRefresh()
{
    if (m_refreshing)
        return false;
    setRefreshing(true);
    QPointer<LevelRefresh> self(this);
    Action action = m_reload;
    m_paneTask = platform::startOnMainThread(
        [self, action = std::move(action)](std::stop_token stop) -> QCoro::Task<> {
            if (!stop.stop_requested() && action)
                co_await action();
            // The object may have been destroyed during the await, so it is checked before use.
            // The flag falls before paneRefreshed is emitted, so a paneRefresh called from a slot
            // is not refused.
            if (self && !stop.stop_requested()) {
                self->setRefreshing(false);
                Q_EMIT self->paneRefreshed();
            }
        },
        "pane refresh");
    return true;
}

void LevelRefresh::setRefreshing(bool value)
{
    if (value == m_refreshing)
        return;
    m_refreshing = value;
    Q_EMIT isRefreshingChanged();
}

} // namespace pq::ui::list
