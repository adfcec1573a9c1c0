// JSON files on top of the atomic write and the damage-aware reader: keys
// sorted (nlohmann::json keeps objects ordered by key), text in UTF-8.
// Include only where JSON is handled: it pulls in nlohmann/json.hpp.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/core/atomicfile.h"

namespace pq::platform {

struct JsonFileReadResult {
    // ok with a value; missing; or damaged when the file cannot be read, is
    // empty, does not parse or nests too deeply (boundedjson.h).
    FileReadResult::Status status = FileReadResult::Status::missing;
    nlohmann::json value;
    QString error;

    bool isOk() const { return status == FileReadResult::Status::ok; }
    bool isMissing() const { return status == FileReadResult::Status::missing; }
    bool isUnreadable() const { return status == FileReadResult::Status::unreadable; }
    bool isDamaged() const { return status == FileReadResult::Status::damaged; }
};

JsonFileReadResult readJsonFile(const QString& path);

enum class JsonLayout {
    compact,
    // Indented by two spaces, one key per line.
    pretty,
};

std::string encodeJson(const nlohmann::json& value, JsonLayout layout);

// Throws FileWriteError, also for text that is not valid UTF-8.
void writeJsonFileAtomically(const QString& path, const nlohmann::json& value, JsonLayout layout = JsonLayout::pretty,
                             FileOps& ops = FileOps::system());

} // namespace pq::platform
