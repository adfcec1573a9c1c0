#include "ui/list/listoptions.h"

#include <algorithm>
#include <cmath>

#include "platform/core/defaultsstore.h"

namespace pq::ui::list {

namespace {

double readZoom(const platform::DefaultsStore& store)
{
    const std::optional<double> stored = store.real(QString::fromLatin1(ListOptions::listZoomKey));
    if (!stored || !std::isfinite(*stored))
        return ListOptions::defaultListZoom;
    return std::clamp(*stored, 0.0, 1.0);
}

kit::BrowserListFilter readFilter(const platform::DefaultsStore& store)
{
    const std::optional<QString> stored = store.string(QString::fromLatin1(ListOptions::listFilterKey));
    if (!stored)
        return ListOptions::defaultListFilter;
    return kit::browserListFilterFromRaw(stored->toStdString()).value_or(ListOptions::defaultListFilter);
}

} // namespace

ListOptions::ListOptions(platform::DefaultsStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_listZoom(readZoom(store))
    , m_listFilter(readFilter(store))
    , m_showCompleted(store.boolean(QString::fromLatin1(showCompletedKey)))
    , m_sortOldestFirst(store.boolean(QString::fromLatin1(sortOldestFirstKey)))
{
    connect(&m_store, &platform::DefaultsStore::valueChanged, this, &ListOptions::reload);
}

ListOptions::~ListOptions() = default;

void ListOptions::setListZoom(double zoom)
{
    if (!std::isfinite(zoom))
        return;
    m_store.setReal(QString::fromLatin1(listZoomKey), std::clamp(zoom, 0.0, 1.0));
    // A store on another thread announces later; the value is ours now.
    reload(QString::fromLatin1(listZoomKey));
}

void ListOptions::setListFilter(kit::BrowserListFilter filter)
{
    const std::string_view raw = kit::rawValue(filter);
    m_store.setString(QString::fromLatin1(listFilterKey), QString::fromLatin1(raw.data(), qsizetype(raw.size())));
    reload(QString::fromLatin1(listFilterKey));
}

QString ListOptions::listFilterRaw() const
{
    const std::string_view raw = kit::rawValue(m_listFilter);
    return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

void ListOptions::setListFilterRaw(const QString& raw)
{
    if (const auto filter = kit::browserListFilterFromRaw(raw.toStdString()))
        setListFilter(*filter);
}

void ListOptions::setShowCompleted(bool show)
{
    m_store.setBool(QString::fromLatin1(showCompletedKey), show);
    reload(QString::fromLatin1(showCompletedKey));
}

void ListOptions::setSortOldestFirst(bool oldestFirst)
{
    m_store.setBool(QString::fromLatin1(sortOldestFirstKey), oldestFirst);
    reload(QString::fromLatin1(sortOldestFirstKey));
}

void ListOptions::reload(const QString& key)
{
    if (key == QLatin1String(listZoomKey)) {
        const double zoom = readZoom(m_store);
        if (zoom != m_listZoom) {
            m_listZoom = zoom;
            Q_EMIT listZoomChanged();
        }
    } else if (key == QLatin1String(listFilterKey)) {
        const kit::BrowserListFilter filter = readFilter(m_store);
        if (filter != m_listFilter) {
            m_listFilter = filter;
            Q_EMIT listFilterChanged();
        }
    } else if (key == QLatin1String(showCompletedKey)) {
        const bool show = m_store.boolean(key);
        if (show != m_showCompleted) {
            m_showCompleted = show;
            Q_EMIT showCompletedChanged();
        }
    } else if (key == QLatin1String(sortOldestFirstKey)) {
        const bool oldestFirst = m_store.boolean(key);
        if (oldestFirst != m_sortOldestFirst) {
            m_sortOldestFirst = oldestFirst;
            Q_EMIT sortOldestFirstChanged();
        }
    }
}

} // namespace pq::ui::list
