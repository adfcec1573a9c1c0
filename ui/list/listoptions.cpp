/*
 * Passes the list options through to the settings and keeps no copy of a value. Reads and writes
 * go straight to the settings object, and its change signals are sent on as the signals of this
 * object.
 */
#include "ui/list/listoptions.h"

#include "ui/common/settings.h"

namespace pq::ui::list {

ListOptions::ListOptions(ui::Settings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{
    // Signal to signal connections, with no slot between. The setters below send nothing
    // themselves: a write reaches QML by way of the settings' own signal, and so does a change
    // made elsewhere.
    connect(&settings, &ui::Settings::listZoomChanged, this, &ListOptions::listZoomChanged);
    connect(&settings, &ui::Settings::listFilterChanged, this, &ListOptions::listFilterChanged);
    connect(&settings, &ui::Settings::showCompletedChanged, this, &ListOptions::showCompletedChanged);
    connect(&settings, &ui::Settings::sortOldestFirstChanged, this, &ListOptions::sortOldestFirstChanged);
}

ListOptions::~ListOptions() = default;

double ListOptions::listZoom() const
{
    return m_settings.listZoom();
}

void ListOptions::setListZoom(double zoom)
{
    m_settings.setListZoom(zoom);
}

// The typed pair and the raw text pair use the same setting and share listFilterChanged.
kit::BrowserListFilter ListOptions::listFilter() const
{
    return m_settings.listFilter();
}

void ListOptions::setListFilter(kit::BrowserListFilter filter)
{
    m_settings.setListFilter(filter);
}

QString ListOptions::listFilterRaw() const
{
    return m_settings.listFilterRaw();
}

void ListOptions::setListFilterRaw(const QString& raw)
{
    m_settings.setListFilterRaw(raw);
}

bool ListOptions::showCompleted() const
{
    return m_settings.showCompleted();
}

void ListOptions::setShowCompleted(bool show)
{
    m_settings.setShowCompleted(show);
}

bool ListOptions::sortOldestFirst() const
{
    return m_settings.sortOldestFirst();
}

void ListOptions::setSortOldestFirst(bool oldestFirst)
{
    m_settings.setSortOldestFirst(oldestFirst);
}

} // namespace pq::ui::list
