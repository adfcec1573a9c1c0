/*
 * Maps each log level to its lower-case name; a value outside the enumeration, possible through a
 * cast, reads as info.
 */
#include "platform/crash/logline.h"

namespace pq::crash {

const char* logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::trace:
        return "trace";
    case LogLevel::debug:
        return "debug";
    case LogLevel::info:
        return "info";
    case LogLevel::warn:
        return "warn";
    case LogLevel::error:
        return "error";
    case LogLevel::fatal:
        return "fatal";
    }
    return "info";
}

} // namespace pq::crash
