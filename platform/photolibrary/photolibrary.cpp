/*
 * Keeps a photo library in one folder: an SQLite database for assets, albums and the change log,
 * with the copied originals beside it. Reads and writes share the connection m_db under m_dbMutex;
 * asset and album writes run in a transaction that also appends to change_log, so data and log
 * agree. A fetch yields ordered identifiers, and loadRows reads full assets by row id. A second,
 * read-only connection, m_pollDb, watches the log from a background thread and turns new rows into
 * a LibraryChange for the observers.
 */
#include "platform/photolibrary/photolibrary.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <unordered_map>
#include <variant>

#include <QStandardPaths>
#include <QUuid>

#include <sqlite3.h>

#include "platform/imageio/imagedecoder.h"
#include "platform/imageio/imageproperties.h"
#include "platform/photolibrary/librarysql.h"

namespace pq::photolibrary {

namespace fs = std::filesystem;
using Code = PhotoLibraryError::Code;

namespace {

// 2: assets keep the UTC offset of their creation date.
constexpr int schemaVersion = 2;

// Deleting an asset row also drops its resources and memberships through ON DELETE CASCADE.
// change_log holds plain identifiers without a reference, which lets the entry about a purged
// asset outlive it. AUTOINCREMENT stops a seq from being reused, so observers can ask for rows
// above the last one they saw. creation_utc_offset stands last because the upgrade from version 1
// appends it with ALTER TABLE.
const char* const schemaSql = R"SQL(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE asset(
  id INTEGER PRIMARY KEY,
  local_id TEXT NOT NULL UNIQUE,
  cloud_id TEXT NOT NULL UNIQUE,
  media_type INTEGER NOT NULL,
  media_subtypes INTEGER NOT NULL DEFAULT 0,
  creation_date REAL,
  modification_date REAL,
  pixel_width INTEGER NOT NULL DEFAULT 0,
  pixel_height INTEGER NOT NULL DEFAULT 0,
  latitude REAL,
  longitude REAL,
  horizontal_accuracy REAL,
  favorite INTEGER NOT NULL DEFAULT 0,
  hidden INTEGER NOT NULL DEFAULT 0,
  burst_id TEXT,
  camera_model TEXT,
  trashed_at REAL,
  content_version INTEGER NOT NULL DEFAULT 1,
  creation_utc_offset INTEGER);
CREATE INDEX asset_creation ON asset(creation_date);
CREATE INDEX asset_modification ON asset(modification_date);
CREATE TABLE resource(
  asset_id INTEGER NOT NULL REFERENCES asset(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  type INTEGER NOT NULL,
  original_filename TEXT NOT NULL,
  file_size INTEGER NOT NULL,
  path TEXT NOT NULL,
  PRIMARY KEY(asset_id, position));
CREATE TABLE collection(
  id INTEGER PRIMARY KEY,
  local_id TEXT NOT NULL UNIQUE,
  is_list INTEGER NOT NULL,
  type INTEGER NOT NULL,
  subtype INTEGER NOT NULL,
  title TEXT,
  parent_id INTEGER REFERENCES collection(id) ON DELETE CASCADE,
  position INTEGER NOT NULL);
CREATE TABLE membership(
  collection_id INTEGER NOT NULL REFERENCES collection(id) ON DELETE CASCADE,
  asset_id INTEGER NOT NULL REFERENCES asset(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  PRIMARY KEY(collection_id, asset_id));
CREATE INDEX membership_asset ON membership(asset_id);
CREATE TABLE change_log(
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  kind INTEGER NOT NULL,
  asset_local_id TEXT NOT NULL,
  collection_local_id TEXT NOT NULL,
  at REAL NOT NULL);
)SQL";

// readAsset reads these columns by position, from a.id at 0 to a.creation_utc_offset at 18, so a
// change here needs the same change there. Queries that use the list must name the asset table a.
const char* const assetColumns =
    "a.id, a.local_id, a.cloud_id, a.media_type, a.media_subtypes, a.creation_date, a.modification_date, "
    "a.pixel_width, a.pixel_height, a.latitude, a.longitude, a.horizontal_accuracy, a.favorite, a.hidden, "
    "a.burst_id, a.camera_model, a.trashed_at, a.content_version, a.creation_utc_offset";

LibraryAsset readAsset(sqlite3_stmt* s)
{
    LibraryAsset a;
    a.localIdentifier = sql::text(s, 1);
    a.cloudIdentifier = sql::text(s, 2);
    a.mediaType = MediaType(sql::integer(s, 3));
    a.mediaSubtypes = std::uint32_t(sql::integer(s, 4));
    a.creationDate = sql::optionalReal(s, 5);
    a.modificationDate = sql::optionalReal(s, 6);
    a.pixelWidth = sql::integer(s, 7);
    a.pixelHeight = sql::integer(s, 8);
    const auto latitude = sql::optionalReal(s, 9);
    const auto longitude = sql::optionalReal(s, 10);
    if (latitude && longitude)
        a.location = LibraryLocation{*latitude, *longitude, sql::optionalReal(s, 11).value_or(-1)};
    a.isFavorite = sql::integer(s, 12) != 0;
    a.isHidden = sql::integer(s, 13) != 0;
    a.burstIdentifier = sql::optionalText(s, 14);
    a.cameraModel = sql::optionalText(s, 15);
    a.trashedAt = sql::optionalReal(s, 16);
    a.contentVersion = sql::integer(s, 17);
    // An offset of 0 means UTC and is a real value, so NULL has to be told apart before integer()
    // would turn it into 0.
    if (sqlite3_column_type(s, 18) != SQLITE_NULL)
        a.creationUtcOffset = int(sql::integer(s, 18));
    return a;
}

double nowSeconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

using Binding = std::variant<std::int64_t, double, std::string>;

// Binds the values to consecutive placeholders; the type held by the variant picks the bind
// overload. The order of values must match the order of the question marks in the text.
void bindAll(sqlite3_stmt* s, const std::vector<Binding>& values, int first = 1)
{
    int index = first;
    for (const auto& value : values)
        std::visit([&](const auto& v) { sql::bind(s, index++, v); }, value);
}

struct CollectionRow {
    std::int64_t rowId = 0;
    bool isList = false;
    int type = 0;
    int subtype = 0;
};

// Looks on the caller's connection, so inside a transaction it also finds collections that the
// same transaction has inserted.
std::optional<CollectionRow> findCollection(sqlite3* db, const std::string& localIdentifier)
{
    auto s = sql::prepare(db, "SELECT id, is_list, type, subtype FROM collection WHERE local_id = ?");
    sql::bind(s.get(), 1, localIdentifier);
    if (!sql::step(s.get()))
        return std::nullopt;
    return CollectionRow{sql::integer(s.get(), 0), sql::integer(s.get(), 1) != 0, int(sql::integer(s.get(), 2)),
                         int(sql::integer(s.get(), 3))};
}

// Person albums carry the smart album type, so they are recognised by subtype alone. Built-in
// smart albums such as Favorites are computed from asset columns and take no members.
bool takesAssets(const CollectionRow& c)
{
    return !c.isList && ((c.type == albumType && c.subtype == regularAlbumSubtype) || c.subtype == personSubtype);
}

// Writes 3, 1 and 7 as [3,1,7], the form json_each reads in loadRows.
std::string jsonArray(const std::vector<std::int64_t>& values)
{
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            text += ',';
        text += std::to_string(values[i]);
    }
    return text + "]";
}

} // namespace

fs::path PhotoLibrary::defaultLocation()
{
    // A variable that is set but empty counts as unset.
    if (const char* overridden = std::getenv("PELLOQUINTAR_PHOTO_LIBRARY"); overridden && *overridden)
        return fs::path(overridden);
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + QStringLiteral("/Pictures");
    return fs::path(pictures.toStdString()) / "Pelloquintar Library";
}

std::shared_ptr<PhotoLibrary> PhotoLibrary::open(const fs::path& folder, Client client)
{
    // The object has to live in a shared_ptr, since runFetch calls shared_from_this and
    // registerObserver weak_from_this.
    std::shared_ptr<PhotoLibrary> library(new PhotoLibrary(folder, client));
    return library;
}

PhotoLibrary::PhotoLibrary(fs::path folder, Client client)
    : m_folder(std::move(folder))
    , m_client(client)
{
    std::error_code error;
    fs::create_directories(m_folder / originalsFolderName, error);
    if (error)
        throw PhotoLibraryError(Code::io, "Could not create the photo library folder " + m_folder.string() + ": " + error.message());
    // release() leaves a raw pointer. The destructor does not run when a constructor throws, so
    // the catch below closes the connection.
    m_db = sql::openConnection((m_folder / databaseName).string(), false).release();
    try {
        sql::exec(m_db, "PRAGMA journal_mode=WAL");
        sql::exec(m_db, "PRAGMA synchronous=NORMAL");
        // SQLite ignores this setting inside a transaction, so it comes before createSchema opens
        // one. Without it the cascades would not fire and purgeTrash would leave resource and
        // membership rows behind.
        sql::exec(m_db, "PRAGMA foreign_keys=ON");
        createSchema();
        purgeTrash(nowSeconds() - trashRetentionSeconds);
    } catch (...) {
        sqlite3_close_v2(m_db);
        throw;
    }
}

// The library and its observation thread both hold this by shared_ptr, so the thread can still
// read the stop flag after the library object is gone.
struct PhotoLibrary::PollControl {
    std::mutex mutex;
    std::condition_variable signal;
    bool stopping = false;
};

PhotoLibrary::~PhotoLibrary()
{
    if (m_pollControl) {
        {
            std::lock_guard lock(m_pollControl->mutex);
            // Set under the mutex so the thread cannot check the flag, miss the signal and then
            // sleep a whole interval.
            m_pollControl->stopping = true;
        }
        m_pollControl->signal.notify_all();
    }
    if (m_pollThread.joinable()) {
        // The last reference may be dropped by the observation thread itself,
        // which then sees the stop flag and ends on its own.
        if (m_pollThread.get_id() == std::this_thread::get_id())
            m_pollThread.detach();
        else
            m_pollThread.join();
    }
    if (m_pollDb)
        sqlite3_close_v2(m_pollDb);
    sqlite3_close_v2(m_db);
}

// Brings the file to schemaVersion, judged by user_version: 0 is a new file and gets the whole
// schema, 1 gets the added column, 2 or more is left as it is. The version number is written in
// the same transaction, so a failure leaves the file at its old version.
void PhotoLibrary::createSchema()
{
    std::lock_guard lock(m_dbMutex);
    // Taking the write lock before reading the version makes a second process that opens the same
    // new library wait; it then reads 2 and returns instead of creating the tables twice.
    sql::Transaction transaction(m_db, true);
    auto version = sql::prepare(m_db, "PRAGMA user_version");
    sql::step(version.get());
    const auto current = sql::integer(version.get(), 0);
    version.reset();
    if (current >= schemaVersion)
        return;
    if (current == 1) {
        // A library made before offsets were kept: its assets keep none.
        sql::exec(m_db, "ALTER TABLE asset ADD COLUMN creation_utc_offset INTEGER");
        sql::exec(m_db, ("PRAGMA user_version=" + std::to_string(schemaVersion)).c_str());
        transaction.commit();
        return;
    }
    sql::exec(m_db, schemaSql);
    struct Smart {
        bool isList;
        int type;
        int subtype;
        const char* title;
    };
    const Smart smart[] = {
        {false, smartAlbumType, userLibrarySubtype, "Recents"},
        {false, smartAlbumType, favoritesSubtype, "Favorites"},
        {false, smartAlbumType, panoramasSubtype, "Panoramas"},
        {false, smartAlbumType, screenshotsSubtype, "Screenshots"},
        {false, smartAlbumType, recentlyDeletedSubtype, "Recently Deleted"},
        {true, smartFolderListType, facesFolderSubtype, "People"},
    };
    auto insert = sql::prepare(m_db, "INSERT INTO collection(local_id, is_list, type, subtype, title, parent_id, position) "
                                     "VALUES (?, ?, ?, ?, ?, NULL, ?)");
    std::int64_t position = 0;
    for (const auto& s : smart) {
        // A stepped statement must be reset before new values can be bound.
        sqlite3_reset(insert.get());
        sql::bind(insert.get(), 1, newUuid() + (s.isList ? "/L0/020" : "/L0/040"));
        sql::bind(insert.get(), 2, std::int64_t(s.isList));
        sql::bind(insert.get(), 3, std::int64_t(s.type));
        sql::bind(insert.get(), 4, std::int64_t(s.subtype));
        sql::bind(insert.get(), 5, std::string_view(s.title));
        sql::bind(insert.get(), 6, position++);
        sql::stepDone(insert.get());
    }
    insert.reset();
    auto meta = sql::prepare(m_db, "INSERT INTO meta(key, value) VALUES (?, ?)");
    sql::bind(meta.get(), 1, std::string_view("authorization"));
    sql::bind(meta.get(), 2, std::int64_t(AuthorizationStatus::notDetermined));
    sql::stepDone(meta.get());
    meta.reset();
    // user_version takes no bound parameter; the value is our own constant.
    sql::exec(m_db, ("PRAGMA user_version=" + std::to_string(schemaVersion)).c_str());
    transaction.commit();
}

// ---- Access ----

AuthorizationStatus PhotoLibrary::authorizationStatus() const
{
    std::lock_guard lock(m_dbMutex);
    auto s = sql::prepare(m_db, "SELECT value FROM meta WHERE key = ?");
    sql::bind(s.get(), 1, std::string_view("authorization"));
    if (!sql::step(s.get()))
        return AuthorizationStatus::notDetermined;
    // The column is TEXT, so SQLite converts the stored digits back to a number. A value outside 0
    // to 4 is read as denied.
    const auto value = sql::integer(s.get(), 0);
    return value >= 0 && value <= 4 ? AuthorizationStatus(value) : AuthorizationStatus::denied;
}

// A status already decided is returned without calling prompt. The prompt runs with no lock held,
// so it may take its time. An answer of notDetermined is not stored, which means the next call
// asks again.
AuthorizationStatus PhotoLibrary::requestAuthorization(const std::function<AuthorizationStatus()>& prompt)
{
    const auto current = authorizationStatus();
    if (current != AuthorizationStatus::notDetermined || !prompt)
        return current;
    const auto answer = prompt();
    if (answer != AuthorizationStatus::notDetermined)
        setAuthorizationStatus(answer);
    return answer;
}

void PhotoLibrary::setAuthorizationStatus(AuthorizationStatus status)
{
    std::lock_guard lock(m_dbMutex);
    auto s = sql::prepare(m_db, "INSERT OR REPLACE INTO meta(key, value) VALUES (?, ?)");
    sql::bind(s.get(), 1, std::string_view("authorization"));
    sql::bind(s.get(), 2, std::int64_t(status));
    sql::stepDone(s.get());
}

bool PhotoLibrary::canReadNow() const
{
    // The owner is let through without a database look. For other clients authorizationStatus
    // locks m_dbMutex, so the methods here check access before they take that lock.
    return m_client == Client::owner || canRead(authorizationStatus());
}

void PhotoLibrary::requireWrite() const
{
    if (m_client != Client::owner && !canWrite(authorizationStatus()))
        throw PhotoLibraryError(Code::accessDenied, "The application is not allowed to change the photo library.");
}

// ---- Asset fetches ----

AssetFetchResult PhotoLibrary::fetchAssets(const FetchOptions& options) const
{
    return runFetch(std::nullopt, options);
}

AssetFetchResult PhotoLibrary::fetchAssets(const std::string& collectionIdentifier, const FetchOptions& options) const
{
    return runFetch(collectionIdentifier, options);
}

// Builds one SELECT from the collection's rule and the options, then stores the matching row ids
// and local identifiers as two lists in the same order. Library, options and collection go into
// the state first, so that even an empty result, given without read access or for an unknown
// collection, can be fetched again by LibraryChange::changeDetails.
AssetFetchResult PhotoLibrary::runFetch(const std::optional<std::string>& collection, const FetchOptions& options) const
{
    auto state = std::make_shared<AssetFetchResult::State>();
    state->library = shared_from_this();
    state->options = options;
    state->collection = collection;
    if (!canReadNow())
        return AssetFetchResult(state);

    std::lock_guard lock(m_dbMutex);
    std::string text = "SELECT a.id, a.local_id FROM asset a";
    std::vector<Binding> values;
    // True for any row, so the later conditions can simply begin with AND.
    std::string where = " WHERE 1";
    bool trashedOnly = false;
    if (collection) {
        const auto found = findCollection(m_db, *collection);
        if (!found || found->isList)
            return AssetFetchResult(state);
        if (takesAssets(*found)) {
            // The join's placeholder stands ahead of the WHERE clause in the text, so its value
            // has to be the first one added.
            text += " JOIN membership m ON m.asset_id = a.id AND m.collection_id = ?";
            values.emplace_back(found->rowId);
        } else if (found->subtype == favoritesSubtype) {
            where += " AND a.favorite = 1";
        } else if (found->subtype == recentlyDeletedSubtype) {
            // Recently Deleted is the one collection that shows trashed assets; elsewhere they are
            // filtered out, even when they are still members of an album.
            trashedOnly = true;
        } else if (found->subtype == screenshotsSubtype) {
            where += " AND (a.media_subtypes & ?) != 0";
            values.emplace_back(std::int64_t(screenshotSubtype));
        } else if (found->subtype == panoramasSubtype) {
            where += " AND (a.media_subtypes & ?) != 0";
            values.emplace_back(std::int64_t(panoramaSubtype));
        } else if (found->subtype != userLibrarySubtype) {
            // A subtype without a rule here gives an empty result rather than the whole library;
            // Recents passes through with no condition of its own.
            return AssetFetchResult(state);
        }
    }
    where += trashedOnly ? " AND a.trashed_at IS NOT NULL" : " AND a.trashed_at IS NULL";
    if (!options.includeHiddenAssets)
        where += " AND a.hidden = 0";
    if (options.mediaType) {
        where += " AND a.media_type = ?";
        values.emplace_back(std::int64_t(*options.mediaType));
    }
    if (options.modifiedSince) {
        where += " AND a.modification_date >= ?";
        // Assets without a modification date drop out, because a comparison with NULL is not true
        // in SQL.
        values.emplace_back(*options.modifiedSince);
    }
    text += where;
    const char* key = options.sortKey == FetchOptions::SortKey::creationDate ? "a.creation_date" : "a.modification_date";
    const char* direction = options.ascending ? " ASC" : " DESC";
    // The row id breaks ties between equal dates, so their order does not vary from one fetch to
    // the next. SQLite sorts NULL as the smallest value, so undated assets come last in a
    // descending fetch.
    text += std::string(" ORDER BY ") + key + direction + ", a.id" + direction;
    if (options.fetchLimit > 0) {
        text += " LIMIT ?";
        values.emplace_back(std::int64_t(options.fetchLimit));
    }
    auto s = sql::prepare(m_db, text);
    bindAll(s.get(), values);
    while (sql::step(s.get())) {
        state->rowIds.push_back(sql::integer(s.get(), 0));
        state->identifiers.push_back(sql::text(s.get(), 1));
    }
    return AssetFetchResult(state);
}

// Returns one entry per row id, at the same index. SQLite may deliver the rows in another order,
// so slot maps a row id to its place: for ids 9, 4 the row 4 goes to index 1. A row purged since
// the fetch leaves a default LibraryAsset with an empty local identifier.
std::vector<LibraryAsset> PhotoLibrary::loadRows(const std::vector<std::int64_t>& rowIds) const
{
    std::vector<LibraryAsset> result(rowIds.size());
    if (rowIds.empty())
        return result;
    std::unordered_map<std::int64_t, std::size_t> slot;
    slot.reserve(rowIds.size());
    for (std::size_t i = 0; i < rowIds.size(); ++i)
        slot.emplace(rowIds[i], i);
    std::lock_guard lock(m_dbMutex);
    auto s = sql::prepare(m_db, std::string("SELECT ") + assetColumns
                                    + " FROM asset a WHERE a.id IN (SELECT value FROM json_each(?))");
    // The ids travel as one JSON text, so a long list does not run into SQLite's limit on bound
    // parameters.
    sql::bind(s.get(), 1, jsonArray(rowIds));
    while (sql::step(s.get())) {
        const auto it = slot.find(sql::integer(s.get(), 0));
        if (it != slot.end())
            result[it->second] = readAsset(s.get());
    }
    return result;
}

// Assets come back in the order asked for, but identifiers without a match are skipped, so indexes
// need not line up with the input. Trashed and hidden assets are found too, as the query filters
// by identifier alone.
std::vector<LibraryAsset> PhotoLibrary::assets(const std::vector<std::string>& localIdentifiers) const
{
    std::vector<LibraryAsset> found;
    if (!canReadNow())
        return found;
    std::lock_guard lock(m_dbMutex);
    auto s = sql::prepare(m_db, std::string("SELECT ") + assetColumns + " FROM asset a WHERE a.local_id = ?");
    for (const auto& id : localIdentifiers) {
        sqlite3_reset(s.get());
        sql::bind(s.get(), 1, id);
        if (sql::step(s.get()))
            found.push_back(readAsset(s.get()));
    }
    return found;
}

std::optional<LibraryAsset> PhotoLibrary::asset(const std::string& localIdentifier) const
{
    auto found = assets({localIdentifier});
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

std::vector<LibraryResource> PhotoLibrary::resources(const std::string& localIdentifier) const
{
    std::vector<LibraryResource> found;
    if (!canReadNow())
        return found;
    std::lock_guard lock(m_dbMutex);
    auto s = sql::prepare(m_db, "SELECT r.type, r.original_filename, r.file_size, r.path FROM resource r "
                                "JOIN asset a ON a.id = r.asset_id WHERE a.local_id = ? ORDER BY r.position");
    sql::bind(s.get(), 1, localIdentifier);
    while (sql::step(s.get()))
        found.push_back({ResourceType(sql::integer(s.get(), 0)), sql::text(s.get(), 1), sql::integer(s.get(), 2),
                         sql::text(s.get(), 3)});
    return found;
}

// ---- Collections ----

std::vector<LibraryCollection> PhotoLibrary::queryCollections(const std::string& where, const std::vector<std::string>& texts,
                                                              const std::vector<std::int64_t>& numbers) const
{
    std::vector<LibraryCollection> found;
    if (!canReadNow())
        return found;
    std::lock_guard lock(m_dbMutex);
    // where is pasted into the SQL, so it must be fixed text with placeholders for values. The
    // CASE takes the first two indexes, then texts are bound, then numbers, so where has to name
    // its text placeholders first. The CASE counts the members of regular albums that are neither
    // trashed nor hidden; it has no ELSE, so other collections get NULL and estimatedAssetCount
    // stays unset.
    const std::string text =
        "SELECT c.local_id, c.is_list, c.type, c.subtype, c.title, p.local_id, "
        "CASE WHEN c.is_list = 0 AND c.type = ? AND c.subtype = ? THEN "
        "(SELECT COUNT(*) FROM membership m JOIN asset a ON a.id = m.asset_id "
        " WHERE m.collection_id = c.id AND a.trashed_at IS NULL AND a.hidden = 0) END "
        "FROM collection c LEFT JOIN collection p ON p.id = c.parent_id WHERE "
        + where + " ORDER BY c.position, c.id";
    auto s = sql::prepare(m_db, text);
    sql::bind(s.get(), 1, std::int64_t(albumType));
    sql::bind(s.get(), 2, std::int64_t(regularAlbumSubtype));
    int index = 3;
    for (const auto& t : texts)
        sql::bind(s.get(), index++, t);
    for (const auto n : numbers)
        sql::bind(s.get(), index++, n);
    while (sql::step(s.get())) {
        LibraryCollection c;
        c.localIdentifier = sql::text(s.get(), 0);
        c.kind = sql::integer(s.get(), 1) ? LibraryCollection::Kind::collectionList : LibraryCollection::Kind::assetCollection;
        c.type = int(sql::integer(s.get(), 2));
        c.subtype = int(sql::integer(s.get(), 3));
        c.localizedTitle = sql::optionalText(s.get(), 4);
        c.parentIdentifier = sql::optionalText(s.get(), 5);
        if (sqlite3_column_type(s.get(), 6) != SQLITE_NULL)
            c.estimatedAssetCount = sql::integer(s.get(), 6);
        found.push_back(std::move(c));
    }
    return found;
}

std::vector<LibraryCollection> PhotoLibrary::fetchAssetCollections(int type, int subtype) const
{
    // A subtype of 0 stands for any subtype of the type.
    if (subtype == 0)
        return queryCollections("c.is_list = 0 AND c.type = ?", {}, {type});
    return queryCollections("c.is_list = 0 AND c.type = ? AND c.subtype = ?", {}, {type, subtype});
}

std::vector<LibraryCollection> PhotoLibrary::fetchAssetCollections(const std::vector<std::string>& localIdentifiers) const
{
    std::vector<LibraryCollection> found;
    for (const auto& id : localIdentifiers) {
        // One query per identifier keeps the order of the input; an unknown identifier, or that of
        // a folder, adds nothing.
        auto one = queryCollections("c.is_list = 0 AND c.local_id = ?", {id}, {});
        found.insert(found.end(), one.begin(), one.end());
    }
    return found;
}

std::vector<LibraryCollection> PhotoLibrary::fetchCollectionLists(int type, int subtype) const
{
    if (subtype == 0)
        return queryCollections("c.is_list = 1 AND c.type = ?", {}, {type});
    return queryCollections("c.is_list = 1 AND c.type = ? AND c.subtype = ?", {}, {type, subtype});
}

std::vector<LibraryCollection> PhotoLibrary::fetchTopLevelUserCollections() const
{
    // The numbers follow the question marks: type and subtype of a regular album, then the folder
    // type. Built-in smart albums and the People folder have no parent either; the type conditions
    // keep them out.
    return queryCollections("c.parent_id IS NULL AND ((c.is_list = 0 AND c.type = ? AND c.subtype = ?) "
                            "OR (c.is_list = 1 AND c.type = ?))",
                            {}, {albumType, regularAlbumSubtype, folderListType});
}

std::vector<LibraryCollection> PhotoLibrary::fetchCollections(const std::string& listIdentifier) const
{
    // p is the enclosing collection, so this gives direct children, albums and folders alike, but
    // nothing deeper.
    return queryCollections("p.local_id = ? AND p.is_list = 1", {listIdentifier}, {});
}

// ---- Identifier mapping ----

// One look-up per identifier with `query`; every identifier gets an entry,
// empty without read access or a match.
std::map<std::string, std::optional<std::string>> PhotoLibrary::mapIdentifiers(const char* query,
                                                                              const std::vector<std::string>& identifiers) const
{
    std::map<std::string, std::optional<std::string>> mapping;
    const bool allowed = canReadNow();
    std::lock_guard lock(m_dbMutex);
    auto s = sql::prepare(m_db, query);
    for (const auto& id : identifiers) {
        // operator[] makes the entry even when nothing is found. An identifier given twice shares
        // one entry and is just looked up again.
        auto& slot = mapping[id];
        if (!allowed)
            continue;
        sqlite3_reset(s.get());
        sql::bind(s.get(), 1, id);
        if (sql::step(s.get()))
            slot = sql::text(s.get(), 0);
    }
    return mapping;
}

std::map<std::string, std::optional<std::string>> PhotoLibrary::cloudIdentifiers(const std::vector<std::string>& localIdentifiers) const
{
    return mapIdentifiers("SELECT cloud_id FROM asset WHERE local_id = ?", localIdentifiers);
}

std::map<std::string, std::optional<std::string>> PhotoLibrary::localIdentifiers(const std::vector<std::string>& cloudIdentifiers) const
{
    return mapIdentifiers("SELECT local_id FROM asset WHERE cloud_id = ?", cloudIdentifiers);
}

// ---- Changes ----

void PhotoLibrary::performChanges(const std::function<void(ChangeRequest&)>& changes)
{
    ChangeRequest request;
    // The callback fills the request before any lock is taken, so it may call the library's
    // fetches. An empty function gives an empty request, which still needs write access.
    if (changes)
        changes(request);
    performChanges(request);
}

// Applies the operations in order in one transaction. An exception from any of them, such as for
// an unknown asset, skips commit, and the destructor undoes the earlier ones. The lock is declared
// before the transaction, so the rollback happens while the mutex is still held.
void PhotoLibrary::performChanges(const ChangeRequest& request)
{
    requireWrite();
    std::lock_guard lock(m_dbMutex);
    sql::Transaction transaction(m_db, true);
    for (const auto& operation : request.operations())
        applyOperation(operation);
    transaction.commit();
}

// Runs inside the caller's transaction with m_dbMutex held, so the entry appears together with the
// change or not at all. An identifier that does not apply is passed as an empty string, since the
// columns are NOT NULL.
void PhotoLibrary::logChange(LibraryChange::Kind kind, const std::string& asset, const std::string& collection)
{
    auto s = sql::prepare(m_db, "INSERT INTO change_log(kind, asset_local_id, collection_local_id, at) VALUES (?, ?, ?, ?)");
    sql::bind(s.get(), 1, std::int64_t(kind));
    sql::bind(s.get(), 2, asset);
    sql::bind(s.get(), 3, collection);
    sql::bind(s.get(), 4, nowSeconds());
    sql::stepDone(s.get());
}

namespace {

struct AssetRow {
    std::int64_t rowId;
    bool trashed;
};

// Throwing here is what makes an unknown identifier fail the whole request.
AssetRow requireAsset(sqlite3* db, const std::string& localIdentifier)
{
    auto s = sql::prepare(db, "SELECT id, trashed_at IS NOT NULL FROM asset WHERE local_id = ?");
    sql::bind(s.get(), 1, localIdentifier);
    if (!sql::step(s.get()))
        throw PhotoLibraryError(Code::notFound, "The photo library has no asset " + localIdentifier + ".");
    return {sql::integer(s.get(), 0), sql::integer(s.get(), 1) != 0};
}

void setColumn(sqlite3* db, const char* statementText, std::int64_t value, std::int64_t rowId)
{
    auto s = sql::prepare(db, statementText);
    sql::bind(s.get(), 1, value);
    sql::bind(s.get(), 2, rowId);
    sql::stepDone(s.get());
}

// One past the highest position among the siblings, or 0 when there are none. The built-in
// collections hold 0 to 5 at the top level, so the first user album there gets 6. The top level
// needs its own query because parent_id = NULL matches no row.
std::int64_t nextPosition(sqlite3* db, std::optional<std::int64_t> parent)
{
    auto s = parent ? sql::prepare(db, "SELECT COALESCE(MAX(position), -1) + 1 FROM collection WHERE parent_id = ?")
                    : sql::prepare(db, "SELECT COALESCE(MAX(position), -1) + 1 FROM collection WHERE parent_id IS NULL");
    if (parent)
        sql::bind(s.get(), 1, *parent);
    sql::step(s.get());
    return sql::integer(s.get(), 0);
}

void insertCollection(sqlite3* db, const std::string& localIdentifier, bool isList, int type, int subtype,
                      const std::optional<std::string>& title, std::optional<std::int64_t> parent)
{
    const auto position = nextPosition(db, parent);
    auto s = sql::prepare(db, "INSERT INTO collection(local_id, is_list, type, subtype, title, parent_id, position) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?)");
    sql::bind(s.get(), 1, localIdentifier);
    sql::bind(s.get(), 2, std::int64_t(isList));
    sql::bind(s.get(), 3, std::int64_t(type));
    sql::bind(s.get(), 4, std::int64_t(subtype));
    sql::bind(s.get(), 5, title);
    if (parent)
        sql::bind(s.get(), 6, *parent);
    else
        sql::bindNull(s.get(), 6);
    sql::bind(s.get(), 7, position);
    sql::stepDone(s.get());
}

// No folder means the top level. The look-up runs in the open transaction, so a folder created
// earlier in the same request is found. The People folder is a list too, but of the smart folder
// type, and is refused.
std::optional<std::int64_t> requireFolder(sqlite3* db, const std::optional<std::string>& folder)
{
    if (!folder)
        return std::nullopt;
    const auto found = findCollection(db, *folder);
    if (!found)
        throw PhotoLibraryError(Code::notFound, "The photo library has no folder " + *folder + ".");
    if (!found->isList || found->type != folderListType)
        throw PhotoLibraryError(Code::invalidCollection, "Albums can only be made inside a folder of albums.");
    return found->rowId;
}

} // namespace

// Runs inside performChanges, which holds m_dbMutex and the transaction, so it can throw at any
// point and leave the undoing to the rollback. The rows it changes get log entries, which is how
// observers learn of them.
void PhotoLibrary::applyOperation(const ChangeRequest::Operation& op)
{
    using Kind = ChangeRequest::Operation::Kind;
    const double now = nowSeconds();
    switch (op.kind) {
    case Kind::deleteAssets:
    case Kind::undeleteAssets: {
        const bool trash = op.kind == Kind::deleteAssets;
        for (const auto& id : op.assetIdentifiers) {
            const auto row = requireAsset(m_db, id);
            // Already in the wanted state: nothing is written or logged. Trashing twice therefore
            // keeps the first trashed_at and does not put off the purge.
            if (row.trashed == trash)
                continue;
            auto s = sql::prepare(m_db, "UPDATE asset SET trashed_at = ? WHERE id = ?");
            sql::bind(s.get(), 1, trash ? std::optional<double>(now) : std::nullopt);
            sql::bind(s.get(), 2, row.rowId);
            sql::stepDone(s.get());
            logChange(trash ? LibraryChange::Kind::trashed : LibraryChange::Kind::untrashed, id, {});
        }
        break;
    }
    case Kind::setFavorite:
    case Kind::setHidden:
        for (const auto& id : op.assetIdentifiers) {
            const auto row = requireAsset(m_db, id);
            // Unlike trashing, this writes and logs even when the flag already has the value.
            // modification_date is left alone, so a fetch with modifiedSince does not pick up a
            // mere flag change.
            setColumn(m_db, op.kind == Kind::setFavorite ? "UPDATE asset SET favorite = ? WHERE id = ?"
                                                         : "UPDATE asset SET hidden = ? WHERE id = ?",
                      op.flag ? 1 : 0, row.rowId);
            logChange(LibraryChange::Kind::changed, id, {});
        }
        break;
    case Kind::editContent:
        for (const auto& id : op.assetIdentifiers) {
            const auto row = requireAsset(m_db, id);
            auto s = sql::prepare(m_db, "UPDATE asset SET content_version = content_version + 1, modification_date = ? WHERE id = ?");
            sql::bind(s.get(), 1, now);
            sql::bind(s.get(), 2, row.rowId);
            sql::stepDone(s.get());
            logChange(LibraryChange::Kind::contentChanged, id, {});
        }
        break;
    case Kind::createAlbum:
        // requireFolder is evaluated before the call, so a bad folder throws before a row is
        // inserted.
        insertCollection(m_db, op.collectionIdentifier, false, albumType, regularAlbumSubtype, op.title,
                         requireFolder(m_db, op.parentIdentifier));
        logChange(LibraryChange::Kind::collectionChanged, {}, op.collectionIdentifier);
        break;
    case Kind::createFolder:
        insertCollection(m_db, op.collectionIdentifier, true, folderListType, regularFolderSubtype, op.title,
                         requireFolder(m_db, op.parentIdentifier));
        logChange(LibraryChange::Kind::collectionChanged, {}, op.collectionIdentifier);
        break;
    case Kind::createPersonAlbum: {
        // Person albums go into the People folder that createSchema made, so the request names no
        // parent.
        auto s = sql::prepare(m_db, "SELECT id FROM collection WHERE is_list = 1 AND type = ? AND subtype = ?");
        sql::bind(s.get(), 1, std::int64_t(smartFolderListType));
        sql::bind(s.get(), 2, std::int64_t(facesFolderSubtype));
        if (!sql::step(s.get()))
            throw PhotoLibraryError(Code::notFound, "The photo library has no people folder.");
        const auto people = sql::integer(s.get(), 0);
        s.reset();
        insertCollection(m_db, op.collectionIdentifier, false, smartAlbumType, personSubtype, op.title, people);
        logChange(LibraryChange::Kind::collectionChanged, {}, op.collectionIdentifier);
        break;
    }
    case Kind::addAssets:
    case Kind::removeAssets: {
        const auto collection = findCollection(m_db, op.collectionIdentifier);
        if (!collection)
            throw PhotoLibraryError(Code::notFound, "The photo library has no album " + op.collectionIdentifier + ".");
        if (!takesAssets(*collection))
            throw PhotoLibraryError(Code::invalidCollection, "This collection cannot take photos.");
        const bool add = op.kind == Kind::addAssets;
        for (const auto& id : op.assetIdentifiers) {
            const auto row = requireAsset(m_db, id);
            // Adding a trashed photo fails the request, while removing one from an album is
            // allowed.
            if (add && row.trashed)
                throw PhotoLibraryError(Code::invalidRequest, "A photo in Recently Deleted cannot be added to an album.");
            // ?1 occurs twice in the INSERT but is bound once. A new member goes after the highest
            // position, so an album holding 0, 1, 2 gives it 3. The primary key on collection and
            // asset makes IGNORE drop a photo that is already a member, which keeps its old
            // position.
            auto s = add ? sql::prepare(m_db, "INSERT OR IGNORE INTO membership(collection_id, asset_id, position) "
                                              "VALUES (?1, ?2, (SELECT COALESCE(MAX(position), -1) + 1 FROM membership WHERE collection_id = ?1))")
                         : sql::prepare(m_db, "DELETE FROM membership WHERE collection_id = ?1 AND asset_id = ?2");
            sql::bind(s.get(), 1, collection->rowId);
            sql::bind(s.get(), 2, row.rowId);
            sql::stepDone(s.get());
            // No row changes when the photo was already in, or already out of, the album; then
            // nothing is logged.
            if (sqlite3_changes(m_db) > 0)
                logChange(LibraryChange::Kind::collectionChanged, id, op.collectionIdentifier);
        }
        break;
    }
    }
}

// ---- Adding assets ----

std::string PhotoLibrary::insertAsset(const AssetDraft& d, double now)
{
    // The caller holds the lock and the transaction, so the asset row, its resource rows and the
    // log entry stand or fall together.
    const std::string localId = newUuid() + "/L0/001";
    auto s = sql::prepare(m_db,
                          "INSERT INTO asset(local_id, cloud_id, media_type, media_subtypes, creation_date, modification_date, "
                          "pixel_width, pixel_height, latitude, longitude, horizontal_accuracy, favorite, hidden, burst_id, "
                          "camera_model, creation_utc_offset) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    sql::bind(s.get(), 1, localId);
    sql::bind(s.get(), 2, newUuid() + ":001:" + std::to_string(std::int64_t(now)));
    sql::bind(s.get(), 3, std::int64_t(d.mediaType));
    sql::bind(s.get(), 4, std::int64_t(d.mediaSubtypes));
    sql::bind(s.get(), 5, d.creationDate);
    // A draft without a modification date counts as modified now, while a missing creation date
    // stays NULL.
    sql::bind(s.get(), 6, d.modificationDate ? d.modificationDate : std::optional<double>(now));
    sql::bind(s.get(), 7, d.pixelWidth);
    sql::bind(s.get(), 8, d.pixelHeight);
    sql::bind(s.get(), 9, d.location ? std::optional<double>(d.location->latitude) : std::nullopt);
    sql::bind(s.get(), 10, d.location ? std::optional<double>(d.location->longitude) : std::nullopt);
    // A negative accuracy means unknown and is stored as NULL; readAsset turns it back into -1.
    sql::bind(s.get(), 11, d.location && d.location->horizontalAccuracy >= 0
                               ? std::optional<double>(d.location->horizontalAccuracy) : std::nullopt);
    sql::bind(s.get(), 12, std::int64_t(d.isFavorite));
    sql::bind(s.get(), 13, std::int64_t(d.isHidden));
    sql::bind(s.get(), 14, d.burstIdentifier);
    sql::bind(s.get(), 15, d.cameraModel);
    // An offset says nothing without a date, so it is dropped when there is none.
    if (d.creationDate && d.creationUtcOffset)
        sql::bind(s.get(), 16, std::int64_t(*d.creationUtcOffset));
    else
        sql::bindNull(s.get(), 16);
    sql::stepDone(s.get());
    // Read before the resource rows go in, because those inserts change the last row id.
    const std::int64_t rowId = sqlite3_last_insert_rowid(m_db);
    s.reset();
    std::int64_t position = 0;
    for (const auto& r : d.resources) {
        auto rs = sql::prepare(m_db, "INSERT INTO resource(asset_id, position, type, original_filename, file_size, path) "
                                     "VALUES (?, ?, ?, ?, ?, ?)");
        sql::bind(rs.get(), 1, rowId);
        sql::bind(rs.get(), 2, position++);
        sql::bind(rs.get(), 3, std::int64_t(r.type));
        sql::bind(rs.get(), 4, r.originalFilename);
        sql::bind(rs.get(), 5, r.fileSize);
        sql::bind(rs.get(), 6, r.relativePath);
        sql::stepDone(rs.get());
    }
    logChange(LibraryChange::Kind::inserted, localId, {});
    return localId;
}

// Adds all drafts or none; the returned identifiers line up with the drafts. The files named by
// the resources are not looked at, so they should already be in place.
std::vector<std::string> PhotoLibrary::addAssets(const std::vector<AssetDraft>& drafts)
{
    requireWrite();
    std::vector<std::string> ids;
    ids.reserve(drafts.size());
    const double now = nowSeconds();
    std::lock_guard lock(m_dbMutex);
    sql::Transaction transaction(m_db, true);
    for (const auto& draft : drafts)
        ids.push_back(insertAsset(draft, now));
    transaction.commit();
    return ids;
}

// Works in two stages: the files are read, described by drafts and copied into the library, then
// addAssets stores the drafts in one transaction. A file that cannot be read or copied fails the
// whole import. The returned assets are loaded back from the database, so a client that may write
// but not read gets an empty list.
std::vector<LibraryAsset> PhotoLibrary::importFiles(const std::vector<fs::path>& files)
{
    requireWrite();
    std::vector<AssetDraft> drafts;
    std::vector<fs::path> copied;
    auto removeCopies = [&] {
        std::error_code ignored;
        // A copy sits alone in its UUID folder, so removing the parent takes nothing else along.
        // Errors are ignored because the exception that led here is the one to report.
        for (const auto& path : copied)
            fs::remove_all(path.parent_path(), ignored);
    };
    try {
        for (const auto& file : files) {
            imageio::ImageProperties properties;
            try {
                properties = imageio::readImageProperties(file);
            } catch (const std::exception& error) {
                throw PhotoLibraryError(Code::io, file.string() + ": " + error.what());
            }
            AssetDraft draft;
            draft.pixelWidth = properties.uprightWidth();
            draft.pixelHeight = properties.uprightHeight();
            if (const auto& taken = properties.captureDate) {
                // The offset is kept: the camera's clock is what the photo
                // shows. A file without one is read in this machine's zone,
                // and that is the offset it gets.
                draft.creationDate = taken->secondsSince1970().value_or(taken->secondsSince1970InLocalZone());
                // Minutes become seconds: 120 gives 7200. Without an offset it is the wall clock,
                // counted as if it were UTC, minus the real moment: 12:00 on the clock at 10:00
                // UTC is again 7200.
                draft.creationUtcOffset = taken->utcOffsetMinutes
                    ? *taken->utcOffsetMinutes * 60
                    : int(std::lround(taken->wallClockSecondsSince1970() - *draft.creationDate));
            } else {
                // Without a capture date the file's last write time stands in, with no offset. If
                // that cannot be read either, the creation date stays empty.
                std::error_code error;
                const auto written = fs::last_write_time(file, error);
                if (!error) {
                    const auto system = std::chrono::file_clock::to_sys(written);
                    draft.creationDate = std::chrono::duration<double>(system.time_since_epoch()).count();
                }
            }
            if (properties.gps)
                draft.location = LibraryLocation{properties.gps->latitude, properties.gps->longitude,
                                                 properties.gps->horizontalAccuracy.value_or(-1)};
            draft.cameraModel = properties.cameraModel;
            const std::string name = file.filename().string();
            // A match at position 0 means the name starts with Screenshot, in exactly this
            // capitalisation.
            if (name.rfind("Screenshot", 0) == 0)
                draft.mediaSubtypes |= screenshotSubtype;
            const double longSide = double(std::max(draft.pixelWidth, draft.pixelHeight));
            // At least 1, so a size of zero does not lead to a division by zero.
            const double shortSide = double(std::max<std::int64_t>(1, std::min(draft.pixelWidth, draft.pixelHeight)));
            // Upright or wide makes no difference: 5000 by 2000 gives 2.5 and counts as a
            // panorama, 4000 by 3000 gives 1.33 and does not.
            if (longSide / shortSide >= 2.5)
                draft.mediaSubtypes |= panoramaSubtype;

            // The fresh UUID folder lets two files of the same name be imported and keep their
            // names.
            const fs::path relative = fs::path(originalsFolderName) / newUuid() / name;
            const fs::path target = m_folder / relative;
            std::error_code error;
            fs::create_directories(target.parent_path(), error);
            if (!error)
                fs::copy_file(file, target, error);
            if (error)
                throw PhotoLibraryError(Code::io, "Could not copy " + file.string() + ": " + error.message());
            // Noted before file_size, which can throw, so that the cleanup covers this copy too.
            copied.push_back(target);
            draft.resources.push_back({ResourceType::photo, name, std::int64_t(fs::file_size(target)), relative.string()});
            drafts.push_back(std::move(draft));
        }
        const auto ids = addAssets(drafts);
        return assets(ids);
    } catch (...) {
        removeCopies();
        throw;
    }
}

// Deletes for good the assets trashed before the given time and returns how many. The file paths
// are gathered first, because the cascade removes the resource rows along with the asset, and
// afterwards nothing in the database would name the files.
int PhotoLibrary::purgeTrash(double trashedBefore)
{
    std::lock_guard lock(m_dbMutex);
    std::vector<std::pair<std::string, std::vector<std::string>>> purged;
    {
        // The LEFT JOIN keeps assets without a resource, with a NULL path. Rows arrive grouped by
        // asset, so comparing with the last entry is enough: two resources of one asset give two
        // rows but one entry. Assets not in the trash have NULL in trashed_at and fail the
        // comparison.
        auto s = sql::prepare(m_db, "SELECT a.local_id, r.path FROM asset a LEFT JOIN resource r ON r.asset_id = a.id "
                                    "WHERE a.trashed_at < ? ORDER BY a.id");
        sql::bind(s.get(), 1, trashedBefore);
        while (sql::step(s.get())) {
            const auto id = sql::text(s.get(), 0);
            if (purged.empty() || purged.back().first != id)
                purged.push_back({id, {}});
            if (auto path = sql::optionalText(s.get(), 1))
                purged.back().second.push_back(*path);
        }
    }
    if (purged.empty())
        return 0;
    {
        sql::Transaction transaction(m_db, true);
        auto s = sql::prepare(m_db, "DELETE FROM asset WHERE local_id = ?");
        for (const auto& entry : purged) {
            sqlite3_reset(s.get());
            sql::bind(s.get(), 1, entry.first);
            sql::stepDone(s.get());
            logChange(LibraryChange::Kind::purged, entry.first, {});
        }
        s.reset();
        transaction.commit();
    }
    // Files go only once the rows are gone, so a failed purge loses nothing.
    for (const auto& entry : purged) {
        for (const auto& path : entry.second) {
            std::error_code ignored;
            const fs::path file = m_folder / path;
            fs::remove(file, ignored);
            // Plain remove deletes a folder just when it is empty, so the UUID folder goes with
            // its last file.
            fs::remove(file.parent_path(), ignored);
        }
    }
    return int(purged.size());
}

// ---- Images ----

fs::path PhotoLibrary::originalPath(const std::string& localIdentifier) const
{
    // The first photo or fullSizePhoto in position order wins; with neither, the first resource of
    // any type is used, for example a lone video. Missing read access also ends as notFound,
    // because resources() is then empty.
    const auto found = resources(localIdentifier);
    if (found.empty())
        throw PhotoLibraryError(Code::notFound, "The photo library has no file for " + localIdentifier + ".");
    const LibraryResource* chosen = &found.front();
    for (const auto& r : found) {
        if (r.type == ResourceType::photo || r.type == ResourceType::fullSizePhoto) {
            chosen = &r;
            break;
        }
    }
    return m_folder / chosen->relativePath;
}

vision::Bitmap PhotoLibrary::requestImage(const std::string& localIdentifier, int targetWidth, int targetHeight,
                                          ContentMode mode) const
{
    // Checked here so that missing access is reported as such; originalPath would call it
    // notFound.
    if (!canReadNow())
        throw PhotoLibraryError(Code::accessDenied, "The application is not allowed to read the photo library.");
    if (targetWidth < 1 || targetHeight < 1)
        throw PhotoLibraryError(Code::invalidRequest, "An image needs a target size of at least one pixel.");
    const auto file = originalPath(localIdentifier);
    try {
        const auto properties = imageio::readImageProperties(file);
        const double w = properties.uprightWidth();
        const double h = properties.uprightHeight();
        // Fit shows the whole picture inside the target, fill covers the target, and the cap of 1
        // prevents enlarging. For 4000 by 3000 and a 200 by 200 target, fit is 0.05 and gives a
        // long side of 200; fill is 0.0667 and gives 266.7, rounded up to 267 so the target stays
        // covered.
        const double fit = std::min(targetWidth / w, targetHeight / h);
        const double fill = std::max(targetWidth / w, targetHeight / h);
        const double scale = std::min(1.0, mode == ContentMode::aspectFit ? fit : fill);
        const int longSide = std::max(1, int(std::ceil(scale * std::max(w, h))));
        return imageio::decodeImage(file, longSide, properties);
    } catch (const PhotoLibraryError&) {
        throw;
    } catch (const std::exception& error) {
        throw PhotoLibraryError(Code::io, error.what());
    }
}

vision::Bitmap PhotoLibrary::requestImageRegion(const std::string& localIdentifier, double x, double y, double width,
                                               double height, int maxPixelSize) const
{
    if (!canReadNow())
        throw PhotoLibraryError(Code::accessDenied, "The application is not allowed to read the photo library.");
    // Written as !(width > 0) so that a NaN is refused along with zero and negative sizes.
    if (maxPixelSize < 1 || !(width > 0) || !(height > 0))
        throw PhotoLibraryError(Code::invalidRequest, "An image region needs a size of at least one pixel.");
    const auto file = originalPath(localIdentifier);
    try {
        return imageio::decodeImageRegion(file, imageio::ImageRegion{x, y, width, height}, maxPixelSize);
    } catch (const PhotoLibraryError&) {
        throw;
    } catch (const std::exception& error) {
        throw PhotoLibraryError(Code::io, error.what());
    }
}

// ---- Observation ----

PhotoLibrary::ObserverId PhotoLibrary::registerObserver(Observer observer)
{
    {
        std::lock_guard pollLock(m_pollMutex);
        if (!m_pollThread.joinable()) {
            m_pollControl = std::make_shared<PollControl>();
            // The thread gets a weak pointer, so the library is not kept alive just by being
            // observed.
            m_pollThread = std::thread(&PhotoLibrary::pollLoop, weak_from_this(), m_pollControl);
        }
        if (!m_pollDb) {
            // data_version changes for commits made by other connections, not by the same one.
            // With a connection of its own, the poll notices writes through m_db as well as those
            // of other processes.
            m_pollDb = sql::openConnection((m_folder / databaseName).string(), true).release();
            auto version = sql::prepare(m_pollDb, "PRAGMA data_version");
            sql::step(version.get());
            m_lastDataVersion = sql::integer(version.get(), 0);
            // Read after the version on purpose. A commit between the two is then counted in
            // m_lastSeq, and the next look finds a new version with no new rows; the other way
            // round it would go unnoticed until a further commit.
            auto last = sql::prepare(m_pollDb, "SELECT COALESCE(MAX(seq), 0) FROM change_log");
            sql::step(last.get());
            m_lastSeq = sql::integer(last.get(), 0);
        }
    }
    ObserverId id;
    {
        std::lock_guard lock(m_observerMutex);
        id = m_nextObserver++;
        m_observers.emplace(id, std::move(observer));
    }
    return id;
}

void PhotoLibrary::unregisterObserver(ObserverId id)
{
    std::lock_guard lock(m_observerMutex);
    m_observers.erase(id);
}

void PhotoLibrary::checkForChanges()
{
    std::vector<LibraryChange::Entry> entries;
    bool incremental = true;
    std::unique_lock pollLock(m_pollMutex);
    if (!m_pollDb)
        return;
    try {
        auto version = sql::prepare(m_pollDb, "PRAGMA data_version");
        sql::step(version.get());
        const auto current = sql::integer(version.get(), 0);
        if (current == m_lastDataVersion)
            return;
        m_lastDataVersion = current;
        auto s = sql::prepare(m_pollDb, "SELECT seq, kind, asset_local_id, collection_local_id FROM change_log "
                                        "WHERE seq > ? ORDER BY seq");
        sql::bind(s.get(), 1, m_lastSeq);
        // Kept because m_lastSeq moves during the loop. If 41 was the last row seen and the first
        // new one is 42, nothing is missing; a first row of 57 shows a gap, and the change is
        // marked as not incremental.
        const std::int64_t previous = m_lastSeq;
        std::int64_t first = 0;
        while (sql::step(s.get())) {
            const auto seq = sql::integer(s.get(), 0);
            if (!first)
                first = seq;
            m_lastSeq = seq;
            entries.push_back({LibraryChange::Kind(sql::integer(s.get(), 1)), sql::text(s.get(), 2), sql::text(s.get(), 3)});
        }
        // Rows this process never saw were pruned: no object-by-object account.
        incremental = first == 0 || first == previous + 1;
    } catch (const PhotoLibraryError&) {
        // A busy or briefly unreadable file: the next look tries again.
        return;
    }
    // A commit that wrote no log row, such as a new authorization status, also changes
    // data_version and ends here.
    if (entries.empty())
        return;
    auto self = weak_from_this().lock();
    if (!self)
        return;
    const LibraryChange change(self, std::move(entries), incremental);
    std::lock_guard lock(m_observerMutex);
    // A copy, so that an observer may unregister itself or others.
    const auto observers = m_observers;
    for (const auto& [id, observer] : observers) {
        if (m_observers.count(id))
            observer(change);
    }
}

// Looks, then waits one interval or until told to stop. A strong reference is held just during the
// look; if the owner lets go meanwhile, it is the last one and the destructor runs on this thread.
// The destructor locks control->mutex to set the flag, which is why that mutex is released before
// the look. The wait then returns at once and the loop ends.
void PhotoLibrary::pollLoop(std::weak_ptr<PhotoLibrary> library, std::shared_ptr<PollControl> control)
{
    std::unique_lock lock(control->mutex);
    while (!control->stopping) {
        lock.unlock();
        if (auto self = library.lock()) {
            bool any;
            {
                // With no observers the look is skipped and the database is left alone.
                std::lock_guard observers(self->m_observerMutex);
                any = !self->m_observers.empty();
            }
            if (any)
                self->checkForChanges();
        }
        lock.lock();
        control->signal.wait_for(lock, std::chrono::milliseconds(pollIntervalMilliseconds), [&] { return control->stopping; });
    }
}

} // namespace pq::photolibrary
