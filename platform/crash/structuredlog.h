// The structured log of the whole program: a level, a fixed message and
// typed attributes, kept in the local JSON-lines log and sent to the crash
// reporter's endpoint when one is set. Lines before the reporter's start and
// trace or debug lines go nowhere.
//
// Callers pass their own fixed texts and plain values, never a photo's path,
// file name or title, nor an exception's text (it may hold a path).
//
// Threads: any.
#pragma once

#include <QString>

#include "platform/crash/logline.h"

namespace pq::crash {

void log(LogLevel level, const QString& message, LogAttributes attributes = {});
void logInfo(const QString& message, LogAttributes attributes = {});
void logWarning(const QString& message, LogAttributes attributes = {});
void logError(const QString& message, LogAttributes attributes = {});

} // namespace pq::crash
