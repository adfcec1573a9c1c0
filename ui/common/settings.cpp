/*
 * Gives the stored preferences types, defaults and change signals. Getters read the store on every
 * call and fall back to the default when a value is missing or unusable; setters only write. The
 * signals come from observing the store, so a write made elsewhere reaches QML just as one made
 * through a setter does. The group-by options are delegated to m_groupBy, which works on the same
 * store and whose signals are passed on.
 */
#include "ui/common/settings.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QQmlEngine>

#include "platform/core/defaultsstore.h"
#include "ui/common/commonservices.h"

namespace pq::ui {

namespace {

QString latin1(std::string_view raw)
{
    // A string_view need not end in a null character, so the size is passed along.
    return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

bool readBool(const platform::DefaultsStore& store, const SettingKey<bool>& setting)
{
    return store.optionalBoolean(setting.name()).value_or(setting.fallback);
}

} // namespace

Settings::Settings(platform::DefaultsStore& store, const platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_groupBy(store, clock)
{
    // The store announces each write that changes what is stored, ours
    // included; a signal goes out only when the value read back differs
    // (two unreadable values both read as the default).
    const auto follow = [this](const char* key, auto read, void (Settings::*signal)()) {
        // Shared, because the callback's captures are const and any copies of it must compare
        // against the same last value.
        auto last = std::make_shared<decltype(read())>(read());
        m_store.observe(QString::fromLatin1(key), this, [this, read, signal, last] {
            auto now = read();
            // Compares values as read, not as stored: a zoom going from 1.5 to 2.0 in the store
            // reads as 1.0 both times, and no signal goes out.
            if (now == *last)
                return;
            *last = now;
            // The last value is already updated, so if a listener writes the setting again, that
            // write is compared with the new value.
            Q_EMIT(this->*signal)();
        });
    };
    follow(listZoomKey.key, [this] { return listZoom(); }, &Settings::listZoomChanged);
    follow(listFilterKey.key, [this] { return listFilter(); }, &Settings::listFilterChanged);
    follow(showCompletedKey.key, [this] { return showCompleted(); }, &Settings::showCompletedChanged);
    follow(sortOldestFirstKey.key, [this] { return sortOldestFirst(); }, &Settings::sortOldestFirstChanged);
    follow(favoriteWritesToLibraryKey.key, [this] { return favoriteWritesToLibrary(); },
           &Settings::favoriteWritesToLibraryChanged);
    // These need no follow(): the preferences object has change signals of its own to relay.
    connect(&m_groupBy, &session::GroupByPreferences::defaultAxisChanged, this, &Settings::defaultGroupByChanged);
    connect(&m_groupBy, &session::GroupByPreferences::rememberAcrossLaunchesChanged, this, &Settings::rememberGroupByChanged);
    connect(&m_groupBy, &session::GroupByPreferences::stickyAxesChanged, this, &Settings::savedGroupByChoicesChanged);
}

Settings::~Settings() = default;

Settings* Settings::create(QQmlEngine* qmlEngine, QJSEngine*)
{
    if (auto* services = CommonServices::of(qmlEngine)) {
        QJSEngine::setObjectOwnership(&services->settings(), QJSEngine::CppOwnership);
        return &services->settings();
    }
    qWarning("Settings: no services installed on this QML engine");
    return nullptr;
}

double Settings::listZoom() const
{
    const std::optional<double> stored = m_store.real(listZoomKey.name());
    // NaN would pass through the clamp, and as it never equals itself, each announcement would
    // look like a change.
    if (!stored || !std::isfinite(*stored))
        return listZoomKey.fallback;
    return std::clamp(*stored, 0.0, 1.0);
}

void Settings::setListZoom(double zoom)
{
    // A zoom that is not finite leaves the stored value alone; 1.4 is stored as 1.0.
    if (std::isfinite(zoom))
        m_store.setReal(listZoomKey.name(), std::clamp(zoom, 0.0, 1.0));
}

kit::BrowserListFilter Settings::listFilter() const
{
    const std::optional<QString> stored = m_store.string(listFilterKey.name());
    if (!stored)
        return listFilterKey.fallback;
    // A stored name that matches no filter reads as the default, but stays in the store until the
    // next write.
    return kit::browserListFilterFromRaw(stored->toStdString()).value_or(listFilterKey.fallback);
}

void Settings::setListFilter(kit::BrowserListFilter filter)
{
    m_store.setString(listFilterKey.name(), latin1(kit::rawValue(filter)));
}

QString Settings::listFilterRaw() const
{
    return latin1(kit::rawValue(listFilter()));
}

void Settings::setListFilterRaw(const QString& raw)
{
    // An unknown name from QML is ignored, and the present filter stays.
    if (const auto filter = kit::browserListFilterFromRaw(raw.toStdString()))
        setListFilter(*filter);
}

bool Settings::showCompleted() const
{
    return readBool(m_store, showCompletedKey);
}

void Settings::setShowCompleted(bool show)
{
    m_store.setBool(showCompletedKey.name(), show);
}

bool Settings::sortOldestFirst() const
{
    return readBool(m_store, sortOldestFirstKey);
}

void Settings::setSortOldestFirst(bool oldestFirst)
{
    m_store.setBool(sortOldestFirstKey.name(), oldestFirst);
}

bool Settings::favoriteWritesToLibrary() const
{
    return readBool(m_store, favoriteWritesToLibraryKey);
}

void Settings::setFavoriteWritesToLibrary(bool write)
{
    m_store.setBool(favoriteWritesToLibraryKey.name(), write);
}

QString Settings::defaultGroupByRaw() const
{
    return latin1(kit::rawValue(m_groupBy.defaultAxis()));
}

void Settings::setDefaultGroupByRaw(const QString& raw)
{
    // As with the list filter, a name that matches no axis changes nothing.
    if (const auto axis = session::GroupByPreferences::axisFromRaw(raw.toStdString()))
        m_groupBy.setDefaultAxis(*axis);
}

int Settings::savedGroupByChoiceCount() const
{
    // The map is read from the store on its first use.
    return int(const_cast<session::GroupByPreferences&>(m_groupBy).stickyAxisByPath().size());
}

void Settings::migrateLegacyListFilter()
{
    // Any stored value wins, even one no reader understands.
    if (m_store.contains(listFilterKey.name()))
        return;
    const QString legacy = QString::fromLatin1(legacyDuplicatesOnlyKey);
    // Without the old key nothing is written, so the filter goes on following its default.
    if (!m_store.contains(legacy))
        return;
    // An old true becomes duplicatesOnly and an old false unranked. The old key is left in place;
    // the value written here makes later calls stop at the first check.
    setListFilter(m_store.boolean(legacy) ? kit::BrowserListFilter::duplicatesOnly : kit::BrowserListFilter::unranked);
}

} // namespace pq::ui
