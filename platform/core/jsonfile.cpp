#include "platform/core/jsonfile.h"

namespace pq::platform {

JsonFileReadResult readJsonFile(const QString& path)
{
    JsonFileReadResult result;
    const FileReadResult file = readFile(path);
    result.status = file.status;
    result.error = file.error;
    if (!file.isOk())
        return result;
    if (file.data.trimmed().isEmpty()) {
        result.status = FileReadResult::Status::damaged;
        result.error = QStringLiteral("is empty");
        return result;
    }
    result.value = nlohmann::json::parse(file.data.begin(), file.data.end(), nullptr, false);
    if (result.value.is_discarded()) {
        result.value = nullptr;
        result.status = FileReadResult::Status::damaged;
        result.error = QStringLiteral("is not valid JSON");
    }
    return result;
}

std::string encodeJson(const nlohmann::json& value, JsonLayout layout)
{
    return value.dump(layout == JsonLayout::pretty ? 2 : -1);
}

void writeJsonFileAtomically(const QString& path, const nlohmann::json& value, JsonLayout layout, FileOps& ops)
{
    std::string text;
    try {
        text = encodeJson(value, layout);
    } catch (const nlohmann::json::exception& e) {
        throw FileWriteError(path, 0, std::string("Could not encode JSON: ") + e.what());
    }
    if (layout == JsonLayout::pretty)
        text.push_back('\n');
    writeFileAtomically(path, QByteArrayView(text.data(), static_cast<qsizetype>(text.size())), ops);
}

} // namespace pq::platform
