// The user's choices of grouping axis, the Group By part of the settings
// (Settings::groupBy()): the default axis for a scope or group without a
// choice of its own, the sticky axis last chosen per path key (a scope id,
// or the id of a group whose level is shown), and the switch that keeps the
// sticky axes across launches. Every change, made here or written to the
// store by anyone else, is announced; the levels on screen follow a
// clearing of the remembered axes.
//
// Threads: main thread only (the sticky map is read and changed without a
// lock).
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QObject>

#include "kit/browsergrouping.h"
#include "platform/core/clock.h"

namespace pq::platform {
class DefaultsStore;
}

namespace pq::session {

class GroupByPreferences : public QObject {
    Q_OBJECT

public:
    static constexpr const char* defaultAxisKey = "groupByDefaultAxis";
    static constexpr const char* rememberAcrossLaunchesKey = "groupByRememberAcrossLaunches";
    static constexpr const char* stickyAxisByPathKey = "groupByStickyAxisByPath";
    // The map never holds more after a choice is remembered.
    static constexpr std::size_t maxStickyAxes = 500;

    struct Entry {
        // Raw value of an axis; kept even when it names none (it then yields
        // no axis but still counts toward the limit).
        std::string axis;
        platform::WallTime updatedAt;

        bool operator==(const Entry&) const = default;
    };
    using StickyMap = std::map<std::string, Entry>;

    GroupByPreferences(platform::DefaultsStore& defaults, const platform::Clock& clock, QObject* parent = nullptr);

    // Exactly one raw value (letter case included), else none.
    static std::optional<kit::BrowserRegroupAxis> axisFromRaw(std::string_view raw);

    // kitDefault when nothing, or no raw value, is stored.
    kit::BrowserRegroupAxis defaultAxis() const;
    void setDefaultAxis(kit::BrowserRegroupAxis axis);

    bool rememberAcrossLaunches() const;
    // Off removes the stored map (the map in memory stays for this launch);
    // on stores the map as it is now.
    void setRememberAcrossLaunches(bool remember);

    // The path's remembered axis; none when there is no entry or its text
    // names no axis. The switch is not consulted.
    std::optional<kit::BrowserRegroupAxis> stickyAxis(const std::string& path);
    // The sticky axis of the path, else the default axis: where a scope or a
    // level starts.
    kit::BrowserRegroupAxis startingAxis(const std::string& path);
    // Replaces the path's entry with the axis and the current date, keeps the
    // newest entries within the limit and, with the switch on, stores the map.
    void rememberAxis(kit::BrowserRegroupAxis axis, const std::string& path);
    // Forgets every sticky axis, in memory and in the store; the default
    // axis and the switch keep their values.
    void clearStickyAxes();

    // The map, loaded from the store on first use.
    const StickyMap& stickyAxisByPath();

    // The stored form: a JSON object of path keys to {"axis": raw value,
    // "updatedAt": seconds since 2001-01-01T00:00:00Z}. Decoding gives none
    // when the data is no such object or any entry lacks a member.
    static QByteArray encode(const StickyMap& map);
    static std::optional<StickyMap> decode(const QByteArray& data);

Q_SIGNALS:
    // The default axis or the switch changed (here or in the store).
    void defaultAxisChanged();
    void rememberAcrossLaunchesChanged();
    // An axis was remembered or every one forgotten.
    void stickyAxesChanged();
    // After each of the three.
    void changed();
    // Every remembered axis was forgotten (after stickyAxesChanged): a
    // level on screen on a remembered axis goes back to where it starts
    // without one.
    void stickyAxesCleared();

private:
    StickyMap& map();
    StickyMap load() const;
    void save();
    void prune(const std::string& keep);

    platform::DefaultsStore& m_defaults;
    const platform::Clock& m_clock;
    std::optional<StickyMap> m_map;
};

} // namespace pq::session
