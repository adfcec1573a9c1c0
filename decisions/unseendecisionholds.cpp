/*
 * Keeps a list of holds in one small JSON file so that it outlives the process. Each change is a
 * cycle of reading, altering and rewriting: put, remove and clear take the lock when a lock folder
 * is set, read the whole list, change it in memory and pass it to write. Plain reads take no lock.
 * A record that cannot be used becomes a hold about the record file itself and travels through the
 * same list as the others.
 */
#include "decisions/unseendecisionholds.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <QFile>

#include <nlohmann/json.hpp>

#include "platform/core/atomicfile.h"
#include "platform/core/boundedjson.h"
#include "storage/stores/storefolderlock.h"

namespace pq::decisions {

namespace {

using Json = nlohmann::ordered_json;

// Compared for equality on load, so a record with a higher or a lower number is unusable too.
constexpr int recordVersion = 1;

std::string text(const QString& value)
{
    return value.toStdString();
}

QString text(const Json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

} // namespace

const QString UnseenDecisionHolds::fileName = QStringLiteral("unseen-decision-holds.json");

UnseenDecisionHolds::UnseenDecisionHolds(QString folder, QString lockFolder, platform::FileOps& ops)
    : m_folder(std::move(folder))
    , m_lockFolder(std::move(lockFolder))
    , m_ops(ops)
{
}

QString UnseenDecisionHolds::filePath() const
{
    return m_folder + u'/' + fileName;
}

UnseenDecisionHolds::Record UnseenDecisionHolds::load() const
{
    const platform::FileReadResult read = platform::readFile(filePath());
    // A missing file is the normal empty state. Other read failures must stay distinct from it, or
    // holds nobody has seen would pass for none.
    if (read.isMissing())
        return {};
    if (!read.isOk())
        return {{}, true};
    try {
        // A record nested too deeply reads as damaged: never as a crash.
        const Json json = platform::parseBoundedJson<Json>(
            std::string_view(read.data.constData(), static_cast<std::size_t>(read.data.size())));
        if (json.is_discarded() || !json.is_object())
            return {{}, true};
        if (json.at("version").get<int>() != recordVersion)
            return {{}, true};
        Record record;
        // at() and get() throw on a missing key or a wrong type, and the handler below catches
        // that. One malformed hold therefore makes the whole record unusable, including the holds
        // already decoded.
        for (const Json& hold : json.at("holds")) {
            const auto aside = hold.find("aside");
            const QString file = text(hold.at("file"));
            // What an unreadable record was noted as, once written back.
            record.holds.push_back({file, text(hold.at("title")), text(hold.at("message")),
                                    aside != hold.end() ? text(*aside) : QString(), file == filePath()});
        }
        return record;
    } catch (const Json::exception&) {
        return {{}, true};
    }
}

std::vector<UnseenDecisionHolds::Hold> UnseenDecisionHolds::read() const
{
    Record record = load();
    if (record.unusable)
        record.holds.push_back({.file = filePath(), .title = {}, .message = {}, .aside = {}, .unreadable = true});
    return record.holds;
}

void UnseenDecisionHolds::write(const std::vector<Hold>& holds)
{
    // No holds is stored as no file, which load reads back as an empty list. A file that is
    // already gone (ENOENT) is the wanted result.
    if (holds.empty()) {
        const QByteArray path = QFile::encodeName(filePath());
        if (m_ops.unlink(path.constData()) != 0 && errno != ENOENT) {
            // Saved first, because building the message can change errno.
            const int error = errno;
            throw platform::FileWriteError(filePath(), error,
                                           "remove " + path.toStdString() + ": " + std::strerror(error));
        }
        return;
    }
    Json list = Json::array();
    for (const Hold& hold : holds) {
        Json entry = Json::object();
        if (!hold.aside.isEmpty())
            entry["aside"] = text(hold.aside);
        entry["file"] = text(hold.file);
        entry["message"] = text(hold.message);
        entry["title"] = text(hold.title);
        list.push_back(std::move(entry));
    }
    const Json json = {{"holds", std::move(list)}, {"version", recordVersion}};
    // The replace handler substitutes U+FFFD for invalid UTF-8, where the default one would make
    // dump throw.
    const std::string bytes = json.dump(-1, ' ', false, Json::error_handler_t::replace);
    platform::writeFileAtomically(filePath(), QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                  m_ops);
}

void UnseenDecisionHolds::put(const Hold& hold, const QString& replacing)
{
    // Held until the function returns, so the read and the write below form one step for whoever
    // takes the same lock.
    const storage::StoreFolderLock::Holder lock =
        m_lockFolder.isEmpty() ? storage::StoreFolderLock::Holder() : storage::StoreFolderLock::acquire(m_lockFolder);
    // A record that cannot be read is kept as a hold of its own until seen.
    std::vector<Hold> holds = read();
    // Erasing before appending keeps one hold per file and moves a renewed one to the end: with A
    // and B noted, putting C in place of A leaves B, C.
    std::erase_if(holds, [&](const Hold& noted) {
        return noted.file == hold.file || (!replacing.isEmpty() && noted.file == replacing);
    });
    holds.push_back(hold);
    write(holds);
}

void UnseenDecisionHolds::remove(const QString& file)
{
    const storage::StoreFolderLock::Holder lock =
        m_lockFolder.isEmpty() ? storage::StoreFolderLock::Holder() : storage::StoreFolderLock::acquire(m_lockFolder);
    std::vector<Hold> holds = read();
    // Without a match the file is not touched. Given the record's own path, this drops the hold
    // that stands for an unusable record, and the write then deletes or replaces that record.
    if (std::erase_if(holds, [&](const Hold& noted) { return noted.file == file; }) == 0)
        return;
    write(holds);
}

std::vector<UnseenDecisionHolds::Hold> UnseenDecisionHolds::clear()
{
    const storage::StoreFolderLock::Holder lock =
        m_lockFolder.isEmpty() ? storage::StoreFolderLock::Holder() : storage::StoreFolderLock::acquire(m_lockFolder);
    std::vector<Hold> holds = read();
    // An unusable record reads as one hold, so it is deleted here as well.
    if (!holds.empty())
        write({});
    return holds;
}

} // namespace pq::decisions
