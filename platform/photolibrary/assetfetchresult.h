// The result of an asset fetch: a snapshot of which assets matched, in
// order, taken when the fetch ran. The assets' values are read a page at a
// time on first use, so that a fetch of a large library costs little until
// it is walked.
//
// Threads: a result may be read from any thread; copies share their pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/photolibrary/fetchoptions.h"
#include "platform/photolibrary/libraryasset.h"

namespace pq::photolibrary {

class PhotoLibrary;

class AssetFetchResult {
public:
    static constexpr std::size_t pageSize = 256;

    AssetFetchResult() = default;

    std::size_t count() const { return m_state ? m_state->identifiers.size() : 0; }
    bool isEmpty() const { return count() == 0; }
    // The asset at a position below count(). An asset purged since the fetch
    // keeps only its identifier.
    LibraryAsset objectAtIndex(std::size_t index) const;
    std::optional<LibraryAsset> firstObject() const;
    const std::vector<std::string>& localIdentifiers() const;
    bool contains(const std::string& localIdentifier) const;

    // What the fetch asked for; a change computes the result after it by
    // fetching the same again.
    const FetchOptions& options() const;
    // The collection fetched, none for the whole library.
    const std::optional<std::string>& collectionIdentifier() const;

    // Every asset, in order.
    std::vector<LibraryAsset> allObjects() const;

private:
    friend class PhotoLibrary;

    struct State {
        std::shared_ptr<const PhotoLibrary> library;
        FetchOptions options;
        std::optional<std::string> collection;
        std::vector<std::int64_t> rowIds;
        std::vector<std::string> identifiers;
        std::mutex mutex;
        std::vector<std::unique_ptr<std::vector<LibraryAsset>>> pages;
    };

    explicit AssetFetchResult(std::shared_ptr<State> state);
    const std::vector<LibraryAsset>& page(std::size_t pageIndex) const;

    std::shared_ptr<State> m_state;
};

} // namespace pq::photolibrary
