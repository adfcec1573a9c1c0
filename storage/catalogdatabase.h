// The library catalog of one photo source: analysis records, asset rows, the
// browser's grouping index and duplicate stacks in one SQLite file.
//
// Threads: not thread-safe. LibrarySQLiteStore owns one and runs every call on
// its own serial executor; tests and tools may use one directly on a single
// thread. Writes are one transaction per call, all items or none. Large
// batches of analysis records are encoded and decoded on a private pool of
// helper threads, which touch no SQLite state.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kit/browsergrouping.h"
#include "kit/imageinfo.h"
#include "storage/catalogrecords.h"
#include "storage/librarysqliteerror.h"
#include "storage/sqliteconnection.h"


namespace pq::storage {

struct CatalogOptions {
    // Seconds since 1970 stamped into updated_at; the system clock when unset.
    std::function<double()> now;
    // How long a statement waits for another process's lock.
    int busyTimeoutMilliseconds = 2000;
};

class CatalogDatabase {
public:
    using Options = CatalogOptions;

    // The outcome of opening with recovery: always a usable catalog, and the
    // failure it recovered from, if any.
    struct Opened {
        std::unique_ptr<CatalogDatabase> database;
        std::optional<LibrarySQLiteError> recoveredFrom;
    };

    // URIs per statement in IN lists; far below SQLite's parameter limit.
    static constexpr std::size_t maxParametersPerStatement = 400;

    // Opens (creating the file), switches to WAL and foreign keys, migrates.
    // A file from a newer schema is opened read-only. Throws LibrarySQLiteError.
    CatalogDatabase(std::string sourceId, const std::filesystem::path& file, Options options = {});
    ~CatalogDatabase();

    // Never throws a catalog error: a broken file is moved aside to
    // "<name>.corrupt" and created afresh; a file that stays locked or cannot
    // be opened at all leaves a fresh catalog in memory. Both are logged.
    static Opened openRecovering(std::string sourceId, const std::filesystem::path& file, Options options = {});
    // A fresh, empty catalog that lives in memory only.
    static std::unique_ptr<CatalogDatabase> inMemory(std::string sourceId, Options options = {});

    const std::string& sourceId() const { return m_sourceId; }
    // Empty for a catalog in memory.
    const std::filesystem::path& file() const { return m_file; }
    // True when the file was written by a newer schema than this build knows.
    bool isReadOnly() const { return m_readOnly; }
    int schemaVersion() const;

    // The connection, for statements of callers that run on the same executor.
    SqliteConnection& connection() { return *m_connection; }

    // Statement runners.
    void exec(const std::string& sql);
    // One statement with text parameters that must finish without rows.
    void run(const std::string& sql, const std::vector<std::string>& bindings);
    void runForwarding(const std::string& sql, const std::vector<std::string>& bindings);

    // Analysis records; only records of the current analysis are read back.
    void upsertImageInfo(const std::vector<std::pair<std::string, kit::ImageInfo>>& records);
    std::unordered_map<std::string, kit::ImageInfo> loadImageInfo(const std::vector<std::string>& uris);

    // Asset rows. Deleting an asset also drops its group memberships and every
    // stack it belonged to; its analysis record stays.
    void upsertAssets(const std::vector<AssetMetadata>& assets);
    void deleteAssets(const std::vector<std::string>& uris);

    // Grouping index: the groups below a parent key along an axis, replaced
    // as a whole (groups naming a group or a member twice are refused, and
    // nothing is written); loaded newest end first, members in the order
    // written. Both writers file through the same statements.
    void replaceAxisGroups(const std::string& parentKey, const std::string& axis,
                           const std::vector<kit::BrowserAssetGroup>& groups);
    // A photo's group along each axis, by its key.
    struct AxisBucket {
        std::string axis;
        std::string id;
        std::string title;
    };
    // Files the photo in each bucket's group, which is made or widened over
    // its date. Each statement commits on its own: a failure throws and
    // leaves the buckets after it unwritten.
    void addToAxisGroups(const std::string& parentKey, const std::string& uri, double captured,
                         const std::vector<AxisBucket>& buckets, double stamp);
    std::vector<kit::BrowserAssetGroup> loadAxisGroups(const std::string& parentKey, const std::string& axis);

    // Stacks. Writing a stack removes stored stacks whose members are a
    // strict subset of its own.
    void upsertStacks(const std::vector<StoredStack>& stacks);
    // Stacks of two or more members lying wholly inside the URIs, without
    // those contained in another stack found; ordered by stack id.
    std::vector<StoredStack> stacks(const std::set<std::string>& containing);
    void deleteStacks(const std::set<std::string>& containing);
    // Joins the caller's transaction; opens none.
    void removeStacksSubsumed(const StoredStack& stack);
    std::optional<StoredStack> loadStack(const std::string& id);

private:
    CatalogDatabase(std::string sourceId, Options options);
    void configureAndMigrate();
    double now() const;
    bool connected() const { return m_connection && m_connection->isOpen(); }
    std::set<std::string> stackIdsContaining(const std::vector<std::string>& uris);

    std::string m_sourceId;
    std::filesystem::path m_file;
    Options m_options;
    std::unique_ptr<SqliteConnection> m_connection;
    bool m_readOnly = false;
};

} // namespace pq::storage
