// The library catalog as an actor: one serial executor owns the database and
// runs every call in call order, away from the caller's thread. Results and
// failures come back through QFuture (co_await-able with QCoro); callers that
// treat the catalog as best effort simply drop a failed future.
//
// Threads: any thread may call; the database is touched only on the executor.
// Destruction waits for the calls already queued.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QFuture>
#include <QThreadPool>

#include "kit/reviewplan.h"
#include "platform/core/executors.h"
#include "storage/catalogdatabase.h"

namespace pq::storage {

class LibrarySQLiteStore {
public:
    using AssetMetadata = storage::AssetMetadata;
    using StoredStack = storage::StoredStack;
    using Options = CatalogDatabase::Options;

    static constexpr const char* fileName = "library.sqlite";

    // Creates `cacheFolder` with its parents (a file-system failure is thrown
    // as std::filesystem::filesystem_error) and opens "library.sqlite" in it.
    // A locked or damaged file yields a fresh catalog; openProblem() then
    // tells what was wrong.
    static std::unique_ptr<LibrarySQLiteStore> open(const std::filesystem::path& cacheFolder, std::string sourceId,
                                                    Options options = {});

    explicit LibrarySQLiteStore(std::unique_ptr<CatalogDatabase> database,
                                std::optional<LibrarySQLiteError> openProblem = std::nullopt);
    ~LibrarySQLiteStore();

    LibrarySQLiteStore(const LibrarySQLiteStore&) = delete;
    LibrarySQLiteStore& operator=(const LibrarySQLiteStore&) = delete;

    const std::string& sourceId() const { return m_sourceId; }
    const std::optional<LibrarySQLiteError>& openProblem() const { return m_openProblem; }

    QFuture<void> exec(std::string sql);
    QFuture<void> run(std::string sql, std::vector<std::string> bindings);

    QFuture<void> upsertImageInfo(std::vector<std::pair<std::string, kit::ImageInfo>> records);
    QFuture<std::unordered_map<std::string, kit::ImageInfo>> loadImageInfo(std::vector<std::string> uris);
    QFuture<void> upsertAssets(std::vector<AssetMetadata> assets);
    QFuture<void> deleteAssets(std::vector<std::string> uris);
    QFuture<void> replaceAxisGroups(std::string parentKey, std::string axis, std::vector<kit::BrowserAssetGroup> groups);
    QFuture<std::vector<kit::BrowserAssetGroup>> loadAxisGroups(std::string parentKey, std::string axis);
    QFuture<void> upsertStacks(std::vector<StoredStack> stacks);
    QFuture<std::vector<StoredStack>> stacks(std::set<std::string> containing);
    QFuture<void> deleteStacks(std::set<std::string> containing);
    QFuture<std::optional<StoredStack>> loadStack(std::string id);

    // Runs `work` with the database on the executor, in turn with every other
    // call: the way for callers to run statements of their own.
    template <typename Work>
    auto perform(Work work) -> platform::PoolFuture<std::invoke_result_t<Work&, CatalogDatabase&>>
    {
        return platform::runOn(m_executor, [this, work = std::move(work)]() mutable { return work(*m_database); });
    }

private:
    std::string m_sourceId;
    std::optional<LibrarySQLiteError> m_openProblem;
    std::unique_ptr<CatalogDatabase> m_database;
    QThreadPool m_executor;
};

} // namespace pq::storage
