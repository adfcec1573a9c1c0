/*
 * Keeps a photo library's catalog in SQLite: analysis records, asset metadata, axis groups with
 * their members, and stacks. Opening runs configureAndMigrate, which brings the schema up to date
 * or leaves a newer one read-only; openRecovering adds fallbacks down to a catalog in memory. The
 * batch writes open one transaction each, while addToAxisGroups and removeStacksSubsumed leave
 * that to their caller. The database is used from the calling thread, and helper threads just
 * encode and decode JSON. Without a connection some methods throw and others do nothing or return
 * empty results, so look at the first lines of a method before relying on either.
 */
#include "storage/catalogdatabase.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <exception>
#include <span>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include <QLoggingCategory>
#include <QThread>
#include <nlohmann/json.hpp>

#include "platform/core/boundedjson.h"
#include "platform/core/executors.h"
#include "platform/core/forkedwork.h"
#include "storage/catalogschema.h"
#include "storage/sqlitestatement.h"
#include "storage/sqlitetransaction.h"

Q_LOGGING_CATEGORY(lcCatalog, "pq.storage.catalog")

namespace pq::storage {

namespace {

using nlohmann::json;

// The analysis records of a large batch are encoded and decoded on the
// user-initiated pool, leaving a core to the thread that runs the catalog.
QThreadPool& codecPool()
{
    return platform::workerPool(platform::TaskPriority::userInitiated);
}

int codecThreads()
{
    // The count must not fall to zero: 8 cores give 7 helpers, and a single core still gives 1.
    return std::max(1, QThread::idealThreadCount() - 1);
}

// Updating on conflict changes the row in place, where INSERT OR REPLACE would delete it and
// insert a new one.
constexpr const char* kUpsertImageInfo = "INSERT INTO image_info (uri, analysis_version, json, updated_at)\n"
                                         "VALUES (?, ?, ?, ?)\n"
                                         "ON CONFLICT(uri) DO UPDATE SET\n"
                                         "  analysis_version = excluded.analysis_version,\n"
                                         "  json = excluded.json,\n"
                                         "  updated_at = excluded.updated_at;";

// upsertAssets binds by position, so this column list and the numbered binds there have to change
// together; camera_make comes last, as number 13.
constexpr const char* kUpsertAsset = "INSERT INTO assets (\n"
                                     "  uri, source_id, created_at, lat, lon, pixel_w, pixel_h,\n"
                                     "  camera, filename, city, country, updated_at, camera_make\n"
                                     ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
                                     "ON CONFLICT(uri) DO UPDATE SET\n"
                                     "  source_id = excluded.source_id,\n"
                                     "  created_at = excluded.created_at,\n"
                                     "  lat = excluded.lat,\n"
                                     "  lon = excluded.lon,\n"
                                     "  pixel_w = excluded.pixel_w,\n"
                                     "  pixel_h = excluded.pixel_h,\n"
                                     "  camera = excluded.camera,\n"
                                     "  filename = excluded.filename,\n"
                                     "  city = excluded.city,\n"
                                     "  country = excluded.country,\n"
                                     "  updated_at = excluded.updated_at,\n"
                                     "  camera_make = excluded.camera_make;";

// The one statement that writes the axis groups: a group filed again takes
// the later title and widens its dates over both; a member filed again is
// kept once.
constexpr const char* kFileAxisGroup = "INSERT INTO axis_groups (\n"
                                       "  parent_key, axis, group_id, title, start, end, updated_at\n"
                                       ") VALUES (?, ?, ?, ?, ?, ?, ?)\n"
                                       "ON CONFLICT(parent_key, axis, group_id) DO UPDATE SET\n"
                                       "  title = excluded.title,\n"
                                       "  start = MIN(axis_groups.start, excluded.start),\n"
                                       "  end = MAX(axis_groups.end, excluded.end),\n"
                                       "  updated_at = excluded.updated_at;";

// An ignored insert leaves the old row and its rowid alone, so a photo filed again keeps its place
// in the group's order.
constexpr const char* kFileAxisMember = "INSERT OR IGNORE INTO axis_members (parent_key, axis, group_id, uri)\n"
                                        "VALUES (?, ?, ?, ?);";

// Ties on the end date and the members of a group come back in the order they
// were written: rowid grows with every insert into these rowid tables.
constexpr const char* kSelectAxisGroups = "SELECT group_id, title, start, end FROM axis_groups\n"
                                          "WHERE parent_key = ? AND axis = ?\n"
                                          "ORDER BY end DESC, rowid;";

constexpr const char* kSelectAxisMembers = "SELECT uri FROM axis_members\n"
                                           "WHERE parent_key = ? AND axis = ? AND group_id = ?\n"
                                           "ORDER BY rowid;";

// Touches the stacks row alone; upsertStacks clears and rewrites the member rows itself.
constexpr const char* kUpsertStack = "INSERT INTO stacks (stack_id, kind, recoverable, recommended_json, updated_at)\n"
                                     "VALUES (?, ?, ?, ?, ?)\n"
                                     "ON CONFLICT(stack_id) DO UPDATE SET\n"
                                     "  kind = excluded.kind,\n"
                                     "  recoverable = excluded.recoverable,\n"
                                     "  recommended_json = excluded.recommended_json,\n"
                                     "  updated_at = excluded.updated_at;";

constexpr const char* kInsertStackMember = "INSERT OR IGNORE INTO stack_members (stack_id, uri) VALUES (?, ?);";
constexpr const char* kDeleteStackMembers = "DELETE FROM stack_members WHERE stack_id = ?;";
constexpr const char* kDeleteStack = "DELETE FROM stacks WHERE stack_id = ?;";

constexpr std::size_t kCoverCount = 3;

// A count of 3 gives "?,?,?". A count of 0 would give an empty list, but the callers pass the size
// of a forEachChunk slice, which has at least one item.
std::string parameterList(std::size_t count)
{
    std::string list;
    list.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            list += ',';
        list += '?';
    }
    return list;
}

// Calls `body` with consecutive slices of at most the statement limit.
template <typename Body>
void forEachChunk(const std::vector<std::string>& items, Body body)
{
    // SQLite limits the placeholders of one statement. With a limit of 500, say, 1200 items go as
    // 500, 500 and 200; an empty list does not call `body` at all.
    const std::size_t limit = CatalogDatabase::maxParametersPerStatement;
    for (std::size_t begin = 0; begin < items.size(); begin += limit)
        body(std::span<const std::string>(items).subspan(begin, std::min(limit, items.size() - begin)));
}

// SQLite numbers its placeholders from 1, hence the default of `first` and the sum below.
void bindAll(SqliteStatement& statement, std::span<const std::string> texts, int first = 1)
{
    for (std::size_t i = 0; i < texts.size(); ++i)
        statement.bindText(first + static_cast<int>(i), std::string_view(texts[i]));
}

// Keeps the first occurrence of each item and the order of the rest. Without it a URI repeated in
// two chunks would be read and decoded twice. The set holds views into `items`, which must not
// change while it is in use.
std::vector<std::string> withoutRepeats(const std::vector<std::string>& items)
{
    std::vector<std::string> out;
    out.reserve(items.size());
    std::unordered_set<std::string_view> seen;
    seen.reserve(items.size());
    for (const std::string& item : items)
        if (seen.insert(item).second)
            out.push_back(item);
    return out;
}

// Invalid UTF-8 cannot be written as JSON text; such a record is stored empty
// and so never read back.
std::string encodeImageInfo(const kit::ImageInfo& info)
{
    json object = info.toJson(); // throws on non-finite numbers
    // Covers the dump alone. What toJson throws above passes through to upsertImageInfo, which
    // rethrows it before its commit.
    try {
        return object.dump();
    } catch (const json::type_error&) {
        return {};
    }
}

// One URI that cannot be written as JSON costs the stack its whole recommendation, but the stack
// itself can still be saved.
std::string encodeUris(const std::vector<std::string>& uris)
{
    try {
        return json(uris).dump();
    } catch (const json::exception&) {
        return "[]";
    }
}

// All or nothing: ["a", 1] gives an empty list, not just "a". Text that is not a JSON array gives
// an empty list too, so a caller cannot tell damage from a stack without recommendations.
std::vector<std::string> decodeUris(std::string_view text)
{
    const json value = platform::parseBoundedJson(text);
    std::vector<std::string> out;
    if (!value.is_array())
        return out;
    out.reserve(value.size());
    for (const json& item : value) {
        if (!item.is_string())
            return {};
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Answers none instead of throwing, so one bad record is missing from the result of loadImageInfo
// and does not end the whole load.
std::optional<kit::ImageInfo> decodeImageInfo(std::string_view text)
{
    const json value = platform::parseBoundedJson(text);
    if (value.is_discarded())
        return std::nullopt;
    try {
        return kit::ImageInfo::fromJson(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// std::includes needs both ranges sorted alike, which std::set provides. Equal sets count as
// subsets, and an empty `inner` is a subset of anything, so callers compare sizes or test for
// emptiness where that matters.
bool isSubset(const std::set<std::string>& inner, const std::set<std::string>& outer)
{
    return std::includes(outer.begin(), outer.end(), inner.begin(), inner.end());
}

void logWarning(const std::string& message)
{
    // The message goes through "%s" because it may hold a file name, whose percent signs would
    // otherwise be read as format directives.
    qCWarning(lcCatalog, "%s", message.c_str());
}

std::string describe(const std::filesystem::path& file)
{
    return file.empty() ? std::string("in memory") : "\"" + file.string() + "\"";
}

// Removes the side files SQLite keeps next to a database, not the database itself. A journal left
// behind could be played back into a new database created at the same path. Errors are ignored, as
// the files often do not exist.
void removeDatabaseFiles(const std::filesystem::path& file)
{
    std::error_code ignored;
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        std::filesystem::remove(file.string() + suffix, ignored);
}

} // namespace

// Leaves the connection empty. The constructor below and inMemory open it and then call
// configureAndMigrate; the object is not ready before that.
CatalogDatabase::CatalogDatabase(std::string sourceId, Options options)
    : m_sourceId(std::move(sourceId)), m_options(std::move(options))
{
}

// Lets a failure to open or migrate out as an exception; openRecovering is the way in that catches
// LibrarySQLiteError and falls back.
CatalogDatabase::CatalogDatabase(std::string sourceId, const std::filesystem::path& file, Options options)
    : CatalogDatabase(std::move(sourceId), std::move(options))
{
    m_file = file;
    m_connection = std::make_unique<SqliteConnection>(file.string());
    configureAndMigrate();
}

CatalogDatabase::~CatalogDatabase() = default;

// Each ":memory:" connection has a database of its own, so two catalogs made here share nothing,
// and the content is gone when the object is.
std::unique_ptr<CatalogDatabase> CatalogDatabase::inMemory(std::string sourceId, Options options)
{
    std::unique_ptr<CatalogDatabase> database(new CatalogDatabase(std::move(sourceId), std::move(options)));
    database->m_connection = std::make_unique<SqliteConnection>(":memory:");
    database->configureAndMigrate();
    return database;
}

void CatalogDatabase::configureAndMigrate()
{
    m_connection->setBusyTimeout(m_options.busyTimeoutMilliseconds);
    // Read before anything is written: a newer layout must stay as it is.
    const int version = CatalogSchema::readVersion(*m_connection);
    if (version > CatalogSchema::currentVersion) {
        logWarning("Library catalog " + describe(m_file) + " has schema version " + std::to_string(version)
                   + " from a newer version of the application; opening it read-only");
        // From here on SQLite itself refuses changes through this connection, so a write method
        // fails with its error without having to look at m_readOnly.
        m_connection->exec("PRAGMA query_only = ON;");
        m_connection->exec("PRAGMA foreign_keys=ON;");
        m_readOnly = true;
        // Leaves before the switch to WAL and before migrate, since both may write to the file.
        return;
    }
    m_connection->exec("PRAGMA journal_mode=WAL;");
    m_connection->exec("PRAGMA foreign_keys=ON;");
    {
        // Makes SQLite parse the schema now, so that a broken file shows at
        // opening rather than in every later call.
        SqliteStatement probe(*m_connection, "SELECT count(*) FROM sqlite_master;");
        // step reports a failure as a result, so it has to be turned into an exception for
        // openRecovering to act on. The enclosing block ends the probe before migrate, because a
        // statement that is still reading can stand in the way of schema changes.
        if (probe.step() == SqliteStatement::Step::failed)
            throw probe.stepError();
    }
    CatalogSchema::migrate(*m_connection, version);
}

// Tries the file, then a fresh file if the first was corrupt, then a catalog in memory. An empty
// error in the result means that the file itself was opened; otherwise it holds the first failure.
// Source id and options are copied for the attempts on disk and moved in the last step, since a
// failed attempt must leave them usable. Exceptions of other types, and a failure of the catalog
// in memory, still reach the caller.
CatalogDatabase::Opened CatalogDatabase::openRecovering(std::string sourceId, const std::filesystem::path& file,
                                                        Options options)
{
    try {
        return {std::make_unique<CatalogDatabase>(sourceId, file, options), std::nullopt};
    } catch (const LibrarySQLiteError& error) {
        const std::string what = " (" + std::string(error.what()) + ")";
        if (error.cause() == LibrarySQLiteError::Cause::corrupt) {
            logWarning("Library catalog " + describe(file) + " is damaged" + what
                       + "; it is kept as \"" + file.filename().string() + ".corrupt\" and a fresh catalog started");
            std::error_code renameError;
            // The failed constructor has already closed its connection, so nothing here holds the
            // file open. A ".corrupt" file from an earlier time is replaced.
            std::filesystem::rename(file, file.string() + ".corrupt", renameError);
            removeDatabaseFiles(file);
            // If the damaged file could not be moved, no second attempt is made at its path;
            // control goes on to the catalog in memory.
            if (!renameError) {
                try {
                    // Hands back the first error although this attempt succeeded, so the caller
                    // can tell that the old content is no longer in use.
                    return {std::make_unique<CatalogDatabase>(sourceId, file, options), error};
                } catch (const LibrarySQLiteError& again) {
                    logWarning("A fresh library catalog could not be created at " + describe(file) + " ("
                               + again.what() + ")");
                }
            }
        } else if (error.cause() == LibrarySQLiteError::Cause::busy) {
            // A lock says nothing about damage, so the file stays where it is and is not renamed.
            logWarning("Library catalog " + describe(file) + " is locked by another process" + what);
        } else {
            logWarning("Library catalog " + describe(file) + " could not be opened" + what);
        }
        logWarning("Using a fresh library catalog in memory for " + sourceId + " until the next launch");
        return {inMemory(std::move(sourceId), std::move(options)), error};
    }
}

// A result of 0 also stands for no connection and for a version that could not be read.
int CatalogDatabase::schemaVersion() const
{
    if (!connected())
        return 0;
    try {
        return CatalogSchema::readVersion(*m_connection);
    } catch (const LibrarySQLiteError&) {
        return 0;
    }
}

// Seconds since the Unix epoch, with fractions, used for the updated_at columns. A clock given in
// the options replaces the system's and should count in the same unit.
double CatalogDatabase::now() const
{
    if (m_options.now)
        return m_options.now();
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void CatalogDatabase::exec(const std::string& sql)
{
    if (!connected())
        throw LibrarySQLiteError::closed();
    m_connection->exec(sql);
}

// Binds the values as text to placeholders 1, 2 and so on, so the list needs one entry for each
// "?"; SQLite treats an unbound one as NULL. It opens no transaction, so methods that need several
// statements to hold together open one around their calls.
void CatalogDatabase::run(const std::string& sql, const std::vector<std::string>& bindings)
{
    if (!connected())
        throw LibrarySQLiteError::closed();
    SqliteStatement statement(*m_connection, sql);
    bindAll(statement, bindings);
    statement.stepDone();
}

void CatalogDatabase::runForwarding(const std::string& sql, const std::vector<std::string>& bindings)
{
    run(sql, bindings);
}

void CatalogDatabase::upsertImageInfo(const std::vector<std::pair<std::string, kit::ImageInfo>>& records)
{
    if (!connected())
        throw LibrarySQLiteError::closed();
    if (records.empty())
        return;
    // Takes the write lock at the start, so waiting for another writer, or giving up, happens
    // before the costly encoding and not at the first insert.
    SqliteTransaction transaction(*m_connection, SqliteTransaction::Mode::immediate);
    SqliteStatement statement(*m_connection, kUpsertImageInfo);
    // Read once, so the rows of one batch share the same updated_at.
    const double stamp = now();
    // Encoding is most of a large write: helpers encode a slice of records,
    // then they are stored in order. The first failure, in record order, is
    // thrown as it came.
    struct Encoded {
        const kit::ImageInfo* info;
        std::string text;
        std::exception_ptr error;
    };
    // Limits how many encoded texts are held at a time: 1200 records go as 512, 512 and 176, and
    // each slice is stored before the next is encoded.
    constexpr std::size_t slice = 512;
    std::vector<Encoded> encoded;
    for (std::size_t begin = 0; begin < records.size(); begin += slice) {
        const std::size_t end = std::min(records.size(), begin + slice);
        encoded.clear();
        for (std::size_t i = begin; i < end; ++i)
            encoded.push_back(Encoded{&records[i].second, {}, nullptr});
        // Each call writes just the element of its own index, so the helpers need no lock. The
        // vector is filled beforehand and must not change size until join returns.
        platform::ForkedWork encoding(codecPool(), encoded.size(), [&encoded](std::size_t i) {
            Encoded& item = encoded[i];
            try {
                item.text = encodeImageInfo(*item.info);
            } catch (...) {
                item.error = std::current_exception();
            }
        }, codecThreads());
        encoding.join();
        for (std::size_t i = begin; i < end; ++i) {
            const Encoded& item = encoded[i - begin];
            // Leaves before the commit, so the slices stored earlier in this batch are not
            // committed either.
            if (item.error)
                std::rethrow_exception(item.error);
            statement.reset();
            statement.clearBindings();
            statement.bindText(1, std::string_view(records[i].first));
            // A record without a version is stored as 0. loadImageInfo skips rows whose version
            // differs from the current one.
            statement.bindInt(2, item.info->analysisVersion.value_or(0));
            statement.bindText(3, std::string_view(item.text));
            statement.bindDouble(4, stamp);
            statement.stepDone();
        }
    }
    transaction.commit();
}

// Returns what can be used: a URI is absent from the map when it has no row, was analysed under
// another version or does not decode. The caller can treat these cases alike, as photos still to
// be analysed.
std::unordered_map<std::string, kit::ImageInfo> CatalogDatabase::loadImageInfo(const std::vector<std::string>& uris)
{
    std::unordered_map<std::string, kit::ImageInfo> found;
    if (!connected() || uris.empty())
        return found;
    // Decoding is most of a large load and needs nothing of the database:
    // helpers decode a few chunks while the next ones are read, and each
    // chunk is merged, in order, once decoded.
    struct Row {
        std::string uri;
        // A position and not a view, because `texts` may move in memory while further rows are
        // appended to it.
        std::size_t offset;
        std::size_t length;
        std::optional<kit::ImageInfo> info;
    };
    struct Chunk {
        std::string texts; // the rows' JSON, back to back
        std::vector<Row> rows;
        // Declared last and so destroyed first, before the texts and rows that its helpers work
        // on.
        std::unique_ptr<platform::ForkedWork> decoding;
    };
    constexpr std::size_t chunksInFlight = 4;
    // The helpers hold references into a chunk. A deque keeps its other elements in place when one
    // is added at the back or removed at the front, where a growing vector would move them.
    std::deque<Chunk> pending;
    // Waits for the oldest chunk, moves its decoded records into the result and drops it. `found`
    // is filled here on the calling thread alone, so it needs no lock. A row that did not decode
    // has no info and is passed over.
    auto settleFirst = [&] {
        Chunk& chunk = pending.front();
        chunk.decoding->join();
        for (Row& row : chunk.rows)
            if (row.info)
                found.insert_or_assign(std::move(row.uri), std::move(*row.info));
        pending.pop_front();
    };
    try {
        forEachChunk(withoutRepeats(uris), [&](std::span<const std::string> chunk) {
            SqliteStatement statement(*m_connection,
                                      "SELECT uri, analysis_version, json FROM image_info\nWHERE uri IN ("
                                          + parameterList(chunk.size()) + ");");
            bindAll(statement, chunk);
            // The chunk is put into the deque before it is filled, so the references captured
            // below already point to its final place.
            Chunk& read = pending.emplace_back();
            read.rows.reserve(chunk.size());
            while (statement.step() == SqliteStatement::Step::row) {
                const auto uri = statement.text(0);
                const auto text = statement.text(2);
                // Checked before the text is copied, so a record of another analysis version costs
                // no decoding.
                if (!uri || !text || statement.integer(1) != kit::ImageInfo::currentAnalysisVersion)
                    continue;
                // SQLite keeps a column's text just until the statement is stepped again, hence
                // the copies. The offset is the length of `texts` before the append: after a first
                // text of 10 characters, the second row gets offset 10.
                read.rows.push_back(Row{std::string(*uri), read.texts.size(), text->size(), std::nullopt});
                read.texts.append(*text);
            }
            // Rows and texts are complete by now and must stay unchanged until the join, apart
            // from `info`, which each call sets for its own row.
            read.decoding = std::make_unique<platform::ForkedWork>(
                codecPool(), read.rows.size(),
                [&rows = read.rows, &texts = read.texts](std::size_t i) {
                    Row& row = rows[i];
                    row.info = decodeImageInfo(std::string_view(texts).substr(row.offset, row.length));
                },
                codecThreads());
            // The fifth chunk makes five pending, so the oldest is settled before a sixth is read.
            // This bounds the memory that a large load holds.
            while (pending.size() > chunksInFlight)
                settleFirst();
        });
        while (!pending.empty())
            settleFirst();
    } catch (...) {
        // Helpers may still read the chunks.
        for (Chunk& chunk : pending) {
            try {
                chunk.decoding->join();
            } catch (...) {
            }
        }
        throw;
    }
    return found;
}

void CatalogDatabase::upsertAssets(const std::vector<AssetMetadata>& assets)
{
    // Returns quietly without a connection, where upsertImageInfo throws.
    if (!connected() || assets.empty())
        return;
    SqliteTransaction transaction(*m_connection);
    SqliteStatement statement(*m_connection, kUpsertAsset);
    const double stamp = now();
    for (const AssetMetadata& asset : assets) {
        // SQLite keeps bindings across a reset, so each round has to bind all 13 placeholders
        // anew. A column added to the statement without a bind here would be stored as NULL.
        statement.reset();
        statement.bindText(1, std::string_view(asset.uri));
        statement.bindText(2, std::string_view(asset.sourceId));
        statement.bindDouble(3, asset.createdAt.seconds);
        statement.bindDouble(4, asset.latitude);
        statement.bindDouble(5, asset.longitude);
        statement.bindDouble(6, asset.pixelWidth);
        statement.bindDouble(7, asset.pixelHeight);
        statement.bindText(8, asset.camera);
        statement.bindText(9, asset.filename);
        statement.bindText(10, asset.city);
        statement.bindText(11, asset.country);
        statement.bindDouble(12, stamp);
        statement.bindText(13, asset.cameraMake);
        statement.stepDone();
    }
    transaction.commit();
}

// Clears the photos from the axis members, stacks and assets. No statement here names image_info
// or axis_groups.
void CatalogDatabase::deleteAssets(const std::vector<std::string>& uris)
{
    if (!connected() || uris.empty())
        return;
    // Spans all the chunks, so a failure in a later one leaves the earlier deletions uncommitted.
    SqliteTransaction transaction(*m_connection);
    forEachChunk(withoutRepeats(uris), [&](std::span<const std::string> slice) {
        const std::vector<std::string> chunk(slice.begin(), slice.end());
        const std::string list = parameterList(chunk.size());
        run("DELETE FROM axis_members WHERE uri IN (" + list + ");", chunk);
        // A stack with even one of these photos loses its row. The subquery finds it through
        // stack_members, so this has to run before the statement that deletes the photos from
        // there.
        run("DELETE FROM stacks WHERE stack_id IN (\n  SELECT stack_id FROM stack_members WHERE uri IN (" + list
                + ")\n);",
            chunk);
        run("DELETE FROM stack_members WHERE uri IN (" + list + ");", chunk);
        run("DELETE FROM assets WHERE uri IN (" + list + ");", chunk);
    });
    transaction.commit();
}

namespace {

// Files photos in axis groups, through the one pair of statements both the
// replacement and the filing of single photos use.
class AxisGroupFiling {
public:
    // Keeps a view of the parent key, so the string behind it has to outlive the object. Both
    // users pass their own parameter and keep the object local. Neither the constructor nor file
    // opens a transaction.
    AxisGroupFiling(SqliteConnection& connection, std::string_view parentKey, double stamp)
        : m_group(connection, kFileAxisGroup)
        , m_member(connection, kFileAxisMember)
        , m_parentKey(parentKey)
        , m_stamp(stamp)
    {
    }

    // Writes the group first and then its photos. A group stored with dates 100 to 200 and filed
    // again with 150 to 250 ends up as 100 to 250. `Uris` may be any range of std::string; a
    // vector and an array of one are used here.
    template <class Uris>
    void file(std::string_view axis, std::string_view id, std::string_view title, double start, double end,
              const Uris& uris)
    {
        m_group.reset();
        m_group.bindText(1, m_parentKey);
        m_group.bindText(2, axis);
        m_group.bindText(3, id);
        m_group.bindText(4, title);
        m_group.bindDouble(5, start);
        m_group.bindDouble(6, end);
        m_group.bindDouble(7, m_stamp);
        m_group.stepDone();
        for (const std::string& uri : uris) {
            m_member.reset();
            m_member.bindText(1, m_parentKey);
            m_member.bindText(2, axis);
            m_member.bindText(3, id);
            m_member.bindText(4, std::string_view(uri));
            m_member.stepDone();
        }
    }

private:
    SqliteStatement m_group;
    SqliteStatement m_member;
    std::string_view m_parentKey;
    double m_stamp;
};

// A replacement names each group once and each of its photos once: filed
// as they come, a repeat would merge silently.
bool repeatsAKey(const std::vector<kit::BrowserAssetGroup>& groups)
{
    // Both sets hold views into `groups`, which stays unchanged during the check.
    std::unordered_set<std::string_view> ids;
    std::unordered_set<std::string_view> members;
    for (const kit::BrowserAssetGroup& group : groups) {
        if (!ids.insert(group.id).second)
            return true;
        // Emptied for each group, so one photo may stand in several groups; a repeat inside a
        // single group is what gets refused.
        members.clear();
        for (const std::string& uri : group.memberAssetURIs)
            if (!members.insert(uri).second)
                return true;
    }
    return false;
}

} // namespace

// Replaces the groups of one axis under one parent and leaves other axes and parents alone. An
// empty list leaves the axis without groups.
void CatalogDatabase::replaceAxisGroups(const std::string& parentKey, const std::string& axis,
                                        const std::vector<kit::BrowserAssetGroup>& groups)
{
    if (!connected())
        throw LibrarySQLiteError::closed();
    // Refused whole, before anything is written.
    if (repeatsAKey(groups))
        throw LibrarySQLiteError::stepFailed("axis groups repeat a group or a member");
    SqliteTransaction transaction(*m_connection);
    // Filing merges into what is there, so without these two deletions members that were dropped
    // would stay and a group's dates could grow but never shrink.
    run("DELETE FROM axis_members WHERE parent_key = ? AND axis = ?;", {parentKey, axis});
    run("DELETE FROM axis_groups WHERE parent_key = ? AND axis = ?;", {parentKey, axis});
    AxisGroupFiling filing(*m_connection, parentKey, now());
    // The order given here sets the rowids and so decides how loadAxisGroups lists groups that end
    // at the same time.
    for (const kit::BrowserAssetGroup& group : groups)
        filing.file(axis, group.id, group.title, group.startDate.seconds, group.endDate.seconds,
                    group.memberAssetURIs);
    transaction.commit();
}

// Opens no transaction and takes the time stamp from outside, so a caller can file many photos
// inside one transaction of its own.
void CatalogDatabase::addToAxisGroups(const std::string& parentKey, const std::string& uri, double captured,
                                      const std::vector<AxisBucket>& buckets, double stamp)
{
    if (!connected())
        throw LibrarySQLiteError::closed();
    AxisGroupFiling filing(*m_connection, parentKey, stamp);
    const std::array<std::string, 1> photo{uri};
    // The capture time serves as both start and end: a new group begins as that single moment, and
    // an existing one is widened just enough to take it in.
    for (const AxisBucket& bucket : buckets)
        filing.file(bucket.axis, bucket.id, bucket.title, captured, captured, photo);
}

std::vector<kit::BrowserAssetGroup> CatalogDatabase::loadAxisGroups(const std::string& parentKey, const std::string& axis)
{
    std::vector<kit::BrowserAssetGroup> groups;
    if (!connected())
        return groups;
    SqliteStatement selectGroups(*m_connection, kSelectAxisGroups);
    selectGroups.bindText(1, std::string_view(parentKey));
    selectGroups.bindText(2, std::string_view(axis));
    while (selectGroups.step() == SqliteStatement::Step::row) {
        const auto id = selectGroups.text(0);
        const auto title = selectGroups.text(1);
        // A row whose id or title is NULL is left out of the result instead of failing the load.
        if (!id || !title)
            continue;
        kit::BrowserAssetGroup group;
        group.id = std::string(*id);
        group.title = std::string(*title);
        group.startDate = kit::Date{selectGroups.real(2)};
        group.endDate = kit::Date{selectGroups.real(3)};
        groups.push_back(std::move(group));
    }

    SqliteStatement selectMembers(*m_connection, kSelectAxisMembers);
    for (kit::BrowserAssetGroup& group : groups) {
        // The one prepared statement is run again for each group; the reset is what allows new
        // values to be bound.
        selectMembers.reset();
        selectMembers.bindText(1, std::string_view(parentKey));
        selectMembers.bindText(2, std::string_view(axis));
        selectMembers.bindText(3, std::string_view(group.id));
        std::vector<std::string> uris;
        while (selectMembers.step() == SqliteStatement::Step::row)
            if (const auto uri = selectMembers.text(0))
                uris.emplace_back(*uri);
        group.memberAssetURIs = std::move(uris);
        const auto& members = group.memberAssetURIs;
        // Takes the covers from the end of the list, last written first: members a, b, c, d give
        // d, c, b, and a group of two photos gives both.
        for (std::size_t i = 0; i < std::min(kCoverCount, members.size()); ++i)
            group.coverAssetURIs.push_back(members[members.size() - 1 - i]);
    }
    return groups;
}

// Saves each stack with its members and then removes smaller stacks that it makes redundant, all
// in one transaction.
void CatalogDatabase::upsertStacks(const std::vector<StoredStack>& stacks)
{
    if (!connected() || stacks.empty())
        return;
    SqliteTransaction transaction(*m_connection);
    SqliteStatement upsertStack(*m_connection, kUpsertStack);
    SqliteStatement insertMember(*m_connection, kInsertStackMember);
    const double stamp = now();
    for (const StoredStack& stack : stacks) {
        const std::string recommended = encodeUris(stack.recommendedURIs);
        upsertStack.reset();
        upsertStack.bindText(1, std::string_view(stack.stackID));
        upsertStack.bindText(2, std::string_view(stack.kind));
        upsertStack.bindInt(3, stack.recoverable);
        upsertStack.bindText(4, std::string_view(recommended));
        upsertStack.bindDouble(5, stamp);
        upsertStack.stepDone();
        // Clears the old members first, so a stack saved again with fewer photos loses the others,
        // and the new list sets the order in which they are read.
        run(kDeleteStackMembers, {stack.stackID});
        for (const std::string& uri : stack.memberURIs) {
            insertMember.reset();
            insertMember.bindText(1, std::string_view(stack.stackID));
            insertMember.bindText(2, std::string_view(uri));
            insertMember.stepDone();
        }
        // Runs while the transaction is still open. The order of a batch matters: {a, b} saved
        // before {a, b, c} is removed, but saved after it, it stays, because just the stack being
        // saved is looked at as the larger one. stacks() filters out such a leftover when reading.
        removeStacksSubsumed(stack);
    }
    transaction.commit();
}

// One photo in common is enough to be listed, so callers load the stack and check its full
// membership. DISTINCT works within one chunk; the set also removes repeats between chunks and
// sorts the ids. It needs an open connection, which the callers check.
std::set<std::string> CatalogDatabase::stackIdsContaining(const std::vector<std::string>& uris)
{
    std::set<std::string> ids;
    forEachChunk(uris, [&](std::span<const std::string> chunk) {
        SqliteStatement statement(*m_connection, "SELECT DISTINCT stack_id FROM stack_members WHERE uri IN ("
                                                     + parameterList(chunk.size()) + ");");
        bindAll(statement, chunk);
        while (statement.step() == SqliteStatement::Step::row)
            if (const auto id = statement.text(0))
                ids.emplace(*id);
    });
    return ids;
}

void CatalogDatabase::removeStacksSubsumed(const StoredStack& stack)
{
    if (!connected())
        return;
    // The set drops repeated URIs, so the sizes compared below count distinct photos. A stack of
    // one photo cannot have a smaller stack inside it that is not empty, so it returns early.
    const std::set<std::string> members(stack.memberURIs.begin(), stack.memberURIs.end());
    if (members.size() < 2)
        return;
    for (const std::string& id : stackIdsContaining({members.begin(), members.end()})) {
        if (id == stack.stackID)
            continue;
        const auto other = loadStack(id);
        if (!other || other->memberURIs.empty())
            continue;
        const std::set<std::string> otherMembers(other->memberURIs.begin(), other->memberURIs.end());
        // The size test makes this strict. When {a, b, c} is saved, {a, b} goes and {a, d} stays,
        // and so does a stack with exactly the same photos under another id.
        if (otherMembers.size() < members.size() && isSubset(otherMembers, members)) {
            run(kDeleteStackMembers, {id});
            run(kDeleteStack, {id});
        }
    }
}

// Returns the stacks that lie wholly inside `containing`, without those that lie inside another
// stack of the result. They come in the order of their ids, because the ids come from a sorted
// set.
std::vector<StoredStack> CatalogDatabase::stacks(const std::set<std::string>& containing)
{
    std::vector<StoredStack> taken;
    if (!connected() || containing.empty())
        return taken;
    std::vector<std::set<std::string>> memberSets;
    for (const std::string& id : stackIdsContaining({containing.begin(), containing.end()})) {
        auto stack = loadStack(id);
        if (!stack)
            continue;
        std::set<std::string> members(stack->memberURIs.begin(), stack->memberURIs.end());
        // Asked for {a, b, c}, this takes {a, b} and leaves out {a, d}, whose d was not asked for.
        // A stack with fewer than two distinct photos is left out as well.
        if (members.size() < 2 || !isSubset(members, containing))
            continue;
        taken.push_back(std::move(*stack));
        // Kept in step with `taken`: index i means the same stack in both.
        memberSets.push_back(std::move(members));
    }

    std::vector<StoredStack> result;
    for (std::size_t i = 0; i < taken.size(); ++i) {
        bool inside = false;
        // {a, b} is dropped beside {a, b, c}, while two stacks with equal members both stay. The
        // comparison uses memberSets, which stays whole while stacks are moved out of `taken`.
        for (std::size_t j = 0; j < taken.size() && !inside; ++j)
            inside = j != i && memberSets[i].size() < memberSets[j].size() && isSubset(memberSets[i], memberSets[j]);
        if (!inside)
            result.push_back(std::move(taken[i]));
    }
    return result;
}

// Deletes the stacks whose photos all lie in `containing`; one photo outside it keeps a stack.
// Unlike stacks(), this also takes stacks of a single photo.
void CatalogDatabase::deleteStacks(const std::set<std::string>& containing)
{
    if (!connected() || containing.empty())
        return;
    // The choice is made by reading alone, so when nothing qualifies the method returns without
    // opening a transaction.
    std::vector<std::string> chosen;
    for (const std::string& id : stackIdsContaining({containing.begin(), containing.end()})) {
        const auto stack = loadStack(id);
        if (!stack || stack->memberURIs.empty())
            continue;
        const std::set<std::string> members(stack->memberURIs.begin(), stack->memberURIs.end());
        if (isSubset(members, containing))
            chosen.push_back(id);
    }
    if (chosen.empty())
        return;
    SqliteTransaction transaction(*m_connection);
    for (const std::string& id : chosen) {
        run(kDeleteStackMembers, {id});
        run(kDeleteStack, {id});
    }
    transaction.commit();
}

// Answers none for an unknown id and for a row whose kind or recommendation is NULL. A stack
// without member rows still comes back, with an empty list. The callers that delete test for that,
// since an empty set would pass isSubset and the stack would be removed.
std::optional<StoredStack> CatalogDatabase::loadStack(const std::string& id)
{
    if (!connected())
        return std::nullopt;
    SqliteStatement selectStack(*m_connection,
                                "SELECT kind, recoverable, recommended_json FROM stacks WHERE stack_id = ?;");
    selectStack.bindText(1, std::string_view(id));
    if (selectStack.step() != SqliteStatement::Step::row)
        return std::nullopt;
    // Both values belong to the statement's current row, so selectStack is not stepped again
    // before they are copied or decoded.
    const auto kind = selectStack.text(0);
    const auto recommended = selectStack.text(2);
    if (!kind || !recommended)
        return std::nullopt;
    StoredStack stack;
    stack.stackID = id;
    stack.kind = std::string(*kind);
    stack.recoverable = selectStack.integer(1);
    stack.recommendedURIs = decodeUris(*recommended);

    // Members come back in the order they were written.
    SqliteStatement selectMembers(*m_connection, "SELECT uri FROM stack_members WHERE stack_id = ? ORDER BY rowid;");
    selectMembers.bindText(1, std::string_view(id));
    while (selectMembers.step() == SqliteStatement::Step::row)
        if (const auto uri = selectMembers.text(0))
            stack.memberURIs.emplace_back(*uri);
    return stack;
}

} // namespace pq::storage
