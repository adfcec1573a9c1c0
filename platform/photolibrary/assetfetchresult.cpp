/*
 * Serves a fetch's assets by position, loading them from the library in pages on first use. Copies
 * share one State, whose mutex guards the page slots; counting and searching use the identifiers
 * alone and load nothing. A default-constructed result has no State and behaves as empty.
 */
#include "platform/photolibrary/assetfetchresult.h"

#include <algorithm>
#include <stdexcept>

#include "platform/photolibrary/photolibrary.h"

namespace pq::photolibrary {

AssetFetchResult::AssetFetchResult(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
    // Rounds up so that a partly filled last page gets a slot: 600 identifiers give 855 / 256 = 3
    // pages.
    m_state->pages.resize((m_state->identifiers.size() + pageSize - 1) / pageSize);
}

const std::vector<LibraryAsset>& AssetFetchResult::page(std::size_t pageIndex) const
{
    // Held during the load too, so threads wanting the same page load it once. A filled slot is
    // not replaced, so the returned reference outlasts the lock for as long as the State lives.
    std::lock_guard lock(m_state->mutex);
    auto& slot = m_state->pages[pageIndex];
    if (!slot) {
        const std::size_t begin = pageIndex * pageSize;
        const std::size_t end = std::min(begin + pageSize, m_state->rowIds.size());
        std::vector<std::int64_t> rows(m_state->rowIds.begin() + std::ptrdiff_t(begin),
                                       m_state->rowIds.begin() + std::ptrdiff_t(end));
        auto loaded = m_state->library->loadRows(rows);
        // Purged since the fetch: keep the identifier so positions still hold.
        for (std::size_t i = 0; i < loaded.size(); ++i) {
            if (loaded[i].localIdentifier.empty())
                loaded[i].localIdentifier = m_state->identifiers[begin + i];
        }
        slot = std::make_unique<std::vector<LibraryAsset>>(std::move(loaded));
    }
    return *slot;
}

LibraryAsset AssetFetchResult::objectAtIndex(std::size_t index) const
{
    // Also stops a result without State, whose count() is 0, before page() would use it. Index 300
    // is entry 44 of page 1.
    if (index >= count())
        throw std::out_of_range("asset fetch result index");
    return page(index / pageSize)[index % pageSize];
}

std::optional<LibraryAsset> AssetFetchResult::firstObject() const
{
    if (isEmpty())
        return std::nullopt;
    return objectAtIndex(0);
}

const std::vector<std::string>& AssetFetchResult::localIdentifiers() const
{
    static const std::vector<std::string> none;
    return m_state ? m_state->identifiers : none;
}

bool AssetFetchResult::contains(const std::string& localIdentifier) const
{
    const auto& ids = localIdentifiers();
    return std::find(ids.begin(), ids.end(), localIdentifier) != ids.end();
}

const FetchOptions& AssetFetchResult::options() const
{
    static const FetchOptions none;
    return m_state ? m_state->options : none;
}

const std::optional<std::string>& AssetFetchResult::collectionIdentifier() const
{
    static const std::optional<std::string> none;
    return m_state ? m_state->collection : none;
}

std::vector<LibraryAsset> AssetFetchResult::allObjects() const
{
    std::vector<LibraryAsset> all;
    all.reserve(count());
    // page() locks for one page at a time, so other readers can get in between.
    for (std::size_t p = 0; m_state && p < m_state->pages.size(); ++p) {
        const auto& assets = page(p);
        all.insert(all.end(), assets.begin(), assets.end());
    }
    return all;
}

} // namespace pq::photolibrary
