// One structured log line: a level, a fixed message and typed attributes.
// Messages are the program's own fixed texts ("Dual iCloud metadata query
// started"); attribute values are flags, numbers and short identifiers. The
// log reaches the crash reporter's server, so nobody passes a photo's path,
// file name or title, nor an error text that may hold one.
//
// Threads: plain values, safe to copy between threads.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include <QString>

#include "platform/core/clock.h"

namespace pq::crash {

// In the reporter's order: trace (0) to fatal (5).
enum class LogLevel {
    trace = 0,
    debug = 1,
    info = 2,
    warn = 3,
    error = 4,
    fatal = 5,
};

// "trace", "debug", "info", "warn", "error", "fatal".
const char* logLevelName(LogLevel level);

// A typed attribute value. Its constructors keep a string literal from
// turning into a Bool.
class LogValue {
public:
    using Variant = std::variant<bool, std::int64_t, double, QString>;

    LogValue(bool value) : m_value(value) {}
    LogValue(int value) : m_value(std::int64_t(value)) {}
    LogValue(std::int64_t value) : m_value(value) {}
    LogValue(double value) : m_value(value) {}
    LogValue(const char* value) : m_value(QString::fromUtf8(value)) {}
    LogValue(const QString& value) : m_value(value) {}
    // Any other pointer is a mistake, not a Bool.
    template <typename T>
    LogValue(T*) = delete;

    const Variant& value() const { return m_value; }
    bool operator==(const LogValue&) const = default;

private:
    Variant m_value;
};

using LogAttributes = std::map<QString, LogValue>;

struct LogLine {
    LogLevel level = LogLevel::info;
    QString message;
    LogAttributes attributes;
    platform::WallTime time{};

    bool operator==(const LogLine&) const = default;
};

} // namespace pq::crash
