/*
 * Turns files into JSON values and back, reporting a failed read in the result's status and a
 * failed write by an exception.
 */
#include "platform/core/jsonfile.h"

#include "platform/core/boundedjson.h"

namespace pq::platform {

JsonFileReadResult readJsonFile(const QString& path)
{
    JsonFileReadResult result;
    const FileReadResult file = readFile(path);
    result.status = file.status;
    result.error = file.error;
    if (!file.isOk())
        return result;
    // A file of nothing but whitespace counts as empty too; testing before the parse gives it its
    // own message.
    if (file.data.trimmed().isEmpty()) {
        result.status = FileReadResult::Status::damaged;
        result.error = QStringLiteral("is empty");
        return result;
    }
    bool tooDeep = false;
    result.value = parseBoundedJson(std::string_view(file.data.constData(), static_cast<std::size_t>(file.data.size())),
                                    &tooDeep);
    // The discarded marker is replaced by null, so a caller that skips the status still gets an
    // ordinary value.
    if (result.value.is_discarded()) {
        result.value = nullptr;
        result.status = FileReadResult::Status::damaged;
        result.error = tooDeep ? QStringLiteral("is %1").arg(QLatin1String(jsonTooDeepMessage()))
                               : QStringLiteral("is not valid JSON");
    }
    return result;
}

std::string encodeJson(const nlohmann::json& value, JsonLayout layout)
{
    // An indent of -1 makes dump() write everything on one line.
    return value.dump(layout == JsonLayout::pretty ? 2 : -1);
}

void writeJsonFileAtomically(const QString& path, const nlohmann::json& value, JsonLayout layout, FileOps& ops)
{
    std::string text;
    try {
        // Encoding ends before the write begins, so text that cannot be encoded leaves the file at
        // path untouched.
        text = encodeJson(value, layout);
    } catch (const nlohmann::json::exception& e) {
        throw FileWriteError(path, 0, std::string("Could not encode JSON: ") + e.what());
    }
    if (layout == JsonLayout::pretty)
        text.push_back('\n');
    writeFileAtomically(path, QByteArrayView(text.data(), static_cast<qsizetype>(text.size())), ops);
}

} // namespace pq::platform
