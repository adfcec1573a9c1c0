// The folder of events that wait to be sent: crash reports left by fatal
// signals and uncaught exceptions (".crash") and events recorded while the
// process ran (".json"). Names begin with the time of the event in
// milliseconds, so that their order is the events' order. A sent event is
// removed; without an endpoint events stay, the newest few only.
//
// Threads: every member may be called from any thread.
#pragma once

#include <mutex>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/core/clock.h"

namespace pq::crash {

class Outbox {
public:
    // `folder` is created when missing.
    Outbox(QString folder, int keptItems);

    const QString& folder() const { return m_folder; }

    // "<folder>/<time in ms>-<tag>.<suffix>", not created.
    QString pathFor(platform::WallTime time, const QString& tag, const QString& suffix) const;

    // Writes one ".json" event whole; its path, or none when it could not be
    // written. Drops the oldest items beyond the kept number.
    std::optional<QString> add(platform::WallTime time, const QByteArray& event);
    // Every waiting item, oldest first.
    QStringList pending() const;
    void remove(const QString& path);
    // Drops the oldest items beyond the kept number.
    void trim();

private:
    void trimLocked();

    QString m_folder;
    int m_keptItems;
    mutable std::mutex m_mutex;
};

} // namespace pq::crash
