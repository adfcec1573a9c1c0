/*
 * Queues each catalog call as a lambda on a pool of one thread, which makes the database usable
 * from several threads without a lock. Each method moves its arguments into the lambda and returns
 * the future from perform, so callers do not wait for the work. Opening is different: it runs on
 * the calling thread, before the executor exists. The destructor drains the queue while the
 * database is still alive.
 */
#include "storage/librarysqlitestore.h"

namespace pq::storage {

std::unique_ptr<LibrarySQLiteStore> LibrarySQLiteStore::open(const std::filesystem::path& cacheFolder,
                                                             std::string sourceId, Options options)
{
    std::filesystem::create_directories(cacheFolder);
    // The recovered-from error travels with the new database, so a catalog that had to start
    // afresh still opens and the caller can ask openProblem() why.
    auto opened = CatalogDatabase::openRecovering(std::move(sourceId), cacheFolder / fileName, std::move(options));
    return std::make_unique<LibrarySQLiteStore>(std::move(opened.database), std::move(opened.recoveredFrom));
}

// Members are initialised in declaration order, so the source id is copied out before the database
// pointer is moved. Keeping that copy lets sourceId() answer on any thread without touching the
// database.
LibrarySQLiteStore::LibrarySQLiteStore(std::unique_ptr<CatalogDatabase> database,
                                       std::optional<LibrarySQLiteError> openProblem)
    : m_sourceId(database->sourceId()), m_openProblem(std::move(openProblem)), m_database(std::move(database))
{
    // One thread that never expires: calls run one at a time, in order.
    m_executor.setMaxThreadCount(1);
    // A negative timeout keeps the idle thread alive, so successive calls stay on the same thread.
    m_executor.setExpiryTimeout(-1);
    platform::registerPoolForExit(m_executor);
}

LibrarySQLiteStore::~LibrarySQLiteStore()
{
    platform::unregisterPoolForExit(m_executor);
    // Queued lambdas hold this and use m_database, so they must finish before the members are
    // destroyed.
    m_executor.waitForDone();
}

QFuture<void> LibrarySQLiteStore::exec(std::string sql)
{
    return perform([sql = std::move(sql)](CatalogDatabase& db) { db.exec(sql); });
}

QFuture<void> LibrarySQLiteStore::run(std::string sql, std::vector<std::string> bindings)
{
    // The lambda owns the text and the bindings because it may run after this call has returned;
    // references to the parameters would dangle.
    return perform([sql = std::move(sql), bindings = std::move(bindings)](CatalogDatabase& db) {
        db.run(sql, bindings);
    });
}

QFuture<void> LibrarySQLiteStore::upsertImageInfo(std::vector<std::pair<std::string, kit::ImageInfo>> records)
{
    return perform([records = std::move(records)](CatalogDatabase& db) { db.upsertImageInfo(records); });
}

QFuture<std::unordered_map<std::string, kit::ImageInfo>> LibrarySQLiteStore::loadImageInfo(std::vector<std::string> uris)
{
    return perform([uris = std::move(uris)](CatalogDatabase& db) { return db.loadImageInfo(uris); });
}

QFuture<void> LibrarySQLiteStore::upsertAssets(std::vector<AssetMetadata> assets)
{
    return perform([assets = std::move(assets)](CatalogDatabase& db) { db.upsertAssets(assets); });
}

QFuture<void> LibrarySQLiteStore::deleteAssets(std::vector<std::string> uris)
{
    return perform([uris = std::move(uris)](CatalogDatabase& db) { db.deleteAssets(uris); });
}

QFuture<void> LibrarySQLiteStore::replaceAxisGroups(std::string parentKey, std::string axis,
                                                    std::vector<kit::BrowserAssetGroup> groups)
{
    return perform([parentKey = std::move(parentKey), axis = std::move(axis),
                    groups = std::move(groups)](CatalogDatabase& db) { db.replaceAxisGroups(parentKey, axis, groups); });
}

QFuture<std::vector<kit::BrowserAssetGroup>> LibrarySQLiteStore::loadAxisGroups(std::string parentKey, std::string axis)
{
    // The rows are returned by the lambda and so become the future's result; the caller gets no
    // reference into the database.
    return perform([parentKey = std::move(parentKey), axis = std::move(axis)](CatalogDatabase& db) {
        return db.loadAxisGroups(parentKey, axis);
    });
}

QFuture<void> LibrarySQLiteStore::upsertStacks(std::vector<StoredStack> stacks)
{
    return perform([stacks = std::move(stacks)](CatalogDatabase& db) { db.upsertStacks(stacks); });
}

QFuture<std::vector<StoredStack>> LibrarySQLiteStore::stacks(std::set<std::string> containing)
{
    return perform([containing = std::move(containing)](CatalogDatabase& db) { return db.stacks(containing); });
}

QFuture<void> LibrarySQLiteStore::deleteStacks(std::set<std::string> containing)
{
    return perform([containing = std::move(containing)](CatalogDatabase& db) { db.deleteStacks(containing); });
}

QFuture<std::optional<StoredStack>> LibrarySQLiteStore::loadStack(std::string id)
{
    return perform([id = std::move(id)](CatalogDatabase& db) { return db.loadStack(id); });
}

} // namespace pq::storage
