/*
 * Keeps the default axis and the switch in the defaults store alone, reading them afresh on each
 * call, while the axis of each path lives in a map in memory. That map is filled by map() on first
 * use, from the stored JSON with the switch on and empty with it off. A remembered axis enters the
 * map first, then the oldest entries are pruned, and the result is stored while the switch is on.
 * The setters of the default axis and the switch emit nothing themselves: the store's observers
 * do, whereas changes to the map are announced right where they are made.
 */
#include "session/groupbypreferences.h"

#include <algorithm>
#include <vector>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "platform/core/defaultsstore.h"

namespace pq::session {

namespace {

// Seconds from 1970-01-01 to 2001-01-01: the stored dates count from 2001.
constexpr double referenceDateOffset = 978307200.0;

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

double secondsSince2001(platform::WallTime time)
{
    const auto since1970 = std::chrono::duration<double>(time.time_since_epoch()).count();
    return since1970 - referenceDateOffset;
}

// A stored 0 becomes 978307200 seconds after 1970, the start of 2001. The sum is a double, so a
// date that went through secondsSince2001() may come back off by a fraction of a microsecond.
platform::WallTime wallTimeFrom2001(double seconds)
{
    const std::chrono::duration<double> since1970(seconds + referenceDateOffset);
    return platform::WallTime(std::chrono::duration_cast<platform::WallTime::duration>(since1970));
}

} // namespace

GroupByPreferences::GroupByPreferences(platform::DefaultsStore& defaults, const platform::Clock& clock,
                                       QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_clock(clock)
{
    // The store announces every write that changes a value, this object's
    // own included.
    defaults.observe(key(defaultAxisKey), this, [this] {
        Q_EMIT defaultAxisChanged();
        Q_EMIT changed();
    });
    defaults.observe(key(rememberAcrossLaunchesKey), this, [this] {
        Q_EMIT rememberAcrossLaunchesChanged();
        Q_EMIT changed();
    });
}

std::optional<kit::BrowserRegroupAxis> GroupByPreferences::axisFromRaw(std::string_view raw)
{
    return kit::browserRegroupAxisFromRaw(raw);
}

kit::BrowserRegroupAxis GroupByPreferences::defaultAxis() const
{
    const std::optional<QString> raw = m_defaults.string(key(defaultAxisKey));
    if (!raw)
        return kit::BrowserRegroupAxis::kitDefault;
    return axisFromRaw(raw->toStdString()).value_or(kit::BrowserRegroupAxis::kitDefault);
}

void GroupByPreferences::setDefaultAxis(kit::BrowserRegroupAxis axis)
{
    const std::string_view raw = kit::rawValue(axis);
    // The length is passed along because a string_view need not end in a null character.
    m_defaults.setString(key(defaultAxisKey), QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())));
}

bool GroupByPreferences::rememberAcrossLaunches() const
{
    return m_defaults.boolean(key(rememberAcrossLaunchesKey));
}

void GroupByPreferences::setRememberAcrossLaunches(bool remember)
{
    // The switch is stored before save() runs, since save() may be the first use of the map and
    // load() then consults the switch. With it still off, load() would give an empty map and
    // save() would write that over one still in the store.
    m_defaults.setBool(key(rememberAcrossLaunchesKey), remember);
    if (remember)
        save();
    else
        m_defaults.remove(key(stickyAxisByPathKey));
}

std::optional<kit::BrowserRegroupAxis> GroupByPreferences::stickyAxis(const std::string& path)
{
    const StickyMap& entries = map();
    const auto it = entries.find(path);
    if (it == entries.end())
        return std::nullopt;
    return axisFromRaw(it->second.axis);
}

kit::BrowserRegroupAxis GroupByPreferences::startingAxis(const std::string& path)
{
    if (const auto sticky = stickyAxis(path))
        return *sticky;
    return defaultAxis();
}

void GroupByPreferences::rememberAxis(kit::BrowserRegroupAxis axis, const std::string& path)
{
    // Written before prune(), so that a new path counts toward the limit. Choosing again for a
    // known path renews its date and so puts off its removal.
    map()[path] = Entry{std::string(kit::rawValue(axis)), m_clock.wallNow()};
    prune(path);
    if (rememberAcrossLaunches())
        save();
    // Emitted here because nothing observes the stored map, and with the switch off it is not even
    // written.
    Q_EMIT stickyAxesChanged();
    Q_EMIT changed();
}

void GroupByPreferences::clearStickyAxes()
{
    // An empty map rather than no map: without one the next map() call would go back to the store.
    m_map = StickyMap{};
    m_defaults.remove(key(stickyAxisByPathKey));
    // Memory and store are both cleared by now, so a receiver that asks startingAxis() gets the
    // default axis.
    Q_EMIT stickyAxesChanged();
    Q_EMIT changed();
    Q_EMIT stickyAxesCleared();
}

const GroupByPreferences::StickyMap& GroupByPreferences::stickyAxisByPath()
{
    return map();
}

// Loads once in the life of the object. A map written to the store by someone else later is not
// taken in, and the next save() replaces it.
GroupByPreferences::StickyMap& GroupByPreferences::map()
{
    if (!m_map)
        m_map = load();
    return *m_map;
}

GroupByPreferences::StickyMap GroupByPreferences::load() const
{
    if (!rememberAcrossLaunches())
        return {};
    const QVariant stored = m_defaults.value(key(stickyAxisByPathKey));
    if (!stored.isValid())
        return {};
    // Unreadable data counts as none and stays as it is.
    return decode(stored.toByteArray()).value_or(StickyMap{});
}

void GroupByPreferences::save()
{
    m_defaults.setValue(key(stickyAxisByPathKey), QVariant(encode(map())));
}

// Cuts down to the limit in one go: with 504 entries the excess is 4, so the 4 oldest of the 503
// candidates are erased.
void GroupByPreferences::prune(const std::string& keep)
{
    StickyMap& entries = map();
    if (entries.size() <= maxStickyAxes)
        return;
    // Oldest first; the entry just remembered is never the one to go, even
    // when others carry the same date.
    std::vector<StickyMap::iterator> order;
    order.reserve(entries.size());
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->first != keep)
            order.push_back(it);
    const std::size_t excess = entries.size() - maxStickyAxes;
    // The early return above leaves an excess of at least 1, so the subtraction cannot wrap. A
    // partial ordering is enough: the oldest entries end up in front, in no particular order among
    // themselves.
    std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(excess - 1), order.end(),
                     [](const auto& a, const auto& b) { return a->second.updatedAt < b->second.updatedAt; });
    std::vector<StickyMap::iterator> doomed(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(excess));
    // Erasing from a std::map leaves iterators to its other entries valid, so those collected
    // earlier can still be used.
    for (const auto& it : doomed)
        entries.erase(it);
}

QByteArray GroupByPreferences::encode(const StickyMap& map)
{
    QJsonObject object;
    for (const auto& [path, entry] : map) {
        QJsonObject value;
        value.insert(QStringLiteral("axis"), QString::fromStdString(entry.axis));
        value.insert(QStringLiteral("updatedAt"), secondsSince2001(entry.updatedAt));
        object.insert(QString::fromStdString(path), value);
    }
    // An axis "x" chosen for path "p" one minute into 2001 gives
    // {"p":{"axis":"x","updatedAt":60}}.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<GroupByPreferences::StickyMap> GroupByPreferences::decode(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    StickyMap map;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isObject())
            return std::nullopt;
        const QJsonObject value = it.value().toObject();
        const QJsonValue axis = value.value(QStringLiteral("axis"));
        const QJsonValue updatedAt = value.value(QStringLiteral("updatedAt"));
        // Types are checked, not converted: a date stored as the text "60" refuses the whole map,
        // not just its entry. The axis text itself is taken unchecked and is judged by
        // stickyAxis().
        if (!axis.isString() || !updatedAt.isDouble())
            return std::nullopt;
        map.emplace(it.key().toStdString(), Entry{axis.toString().toStdString(), wallTimeFrom2001(updatedAt.toDouble())});
    }
    return map;
}

} // namespace pq::session
