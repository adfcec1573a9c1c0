/*
 * Keeps a list of folder records as a JSON array, each object holding base64 bookmark bytes and
 * named texts. folderListFilePath gives the path that readFolderRecords and writeFolderRecords
 * work on. Reading checks the whole list through decode and yields an empty list when the file is
 * missing or unusable.
 */
#include "platform/sandbox/bookmarkedfolderlist.h"

#include <QDir>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include "platform/core/jsonfile.h"
#include "platform/sandbox/appsupportdirectory.h"

namespace pq::sandbox {

namespace {

using Json = nlohmann::json;

std::optional<QString> stringField(const Json& object, const std::string& key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// All or nothing: a single record with a missing text or bad base64 rejects the whole list. Keys
// outside textKeys are ignored.
std::optional<std::vector<StoredFolderRecord>> decode(const Json& list, const std::vector<std::string>& textKeys)
{
    if (!list.is_array())
        return std::nullopt;
    std::vector<StoredFolderRecord> records;
    for (const Json& object : list) {
        if (!object.is_object())
            return std::nullopt;
        StoredFolderRecord record;
        const auto data = stringField(object, "bookmarkData");
        if (!data)
            return std::nullopt;
        // Strict decoding: a stray character gives no result instead of being skipped, which would
        // silently alter the bookmark.
        const auto bytes = QByteArray::fromBase64Encoding(data->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            return std::nullopt;
        record.bookmarkData = *bytes;
        for (const std::string& key : textKeys) {
            auto text = stringField(object, key);
            if (!text)
                return std::nullopt;
            record.texts[key] = std::move(*text);
        }
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace

QString standardizedPath(const QString& path)
{
    // Works on the text alone, so the path need not exist and links are not resolved: "/a/b/../c/"
    // becomes "/a/c".
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString folderListFilePath(const std::optional<QString>& directory, const QString& fileName)
{
    const QString folder = directory ? *directory : appSupportDirectory();
    // A failure here is not reported; the path is returned all the same.
    QDir().mkpath(folder);
    return QDir(folder).filePath(fileName);
}

std::vector<StoredFolderRecord> readFolderRecords(const QString& path, const std::vector<std::string>& textKeys)
{
    const auto file = platform::readJsonFile(path);
    // No file yet is an ordinary empty list, so nothing is set aside.
    if (file.isMissing())
        return {};
    if (file.isOk()) {
        if (auto records = decode(file.value, textKeys))
            return std::move(*records);
    }
    // Reached when the file could not be read as JSON, and also when it was valid JSON that decode
    // refused.
    platform::setAsideDamagedFile(path);
    return {};
}

void writeFolderRecords(const QString& path, const std::vector<StoredFolderRecord>& records)
{
    Json list = Json::array();
    for (const auto& record : records) {
        Json object = Json::object();
        // JSON text cannot hold arbitrary bytes, hence base64. A text keyed "bookmarkData" would
        // overwrite this entry in the loop below.
        object["bookmarkData"] = record.bookmarkData.toBase64().toStdString();
        for (const auto& [key, text] : record.texts)
            object[key] = text.toStdString();
        list.push_back(std::move(object));
    }
    platform::writeJsonFileAtomically(path, list, platform::JsonLayout::pretty);
}

} // namespace pq::sandbox
