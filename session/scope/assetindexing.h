// The uri index of a published asset list, built on the user-initiated pool
// so a library-sized publication does not stall the main thread.
//
// Threads: call and await on the main thread; the pool shares the list.
#pragma once

#include <memory>

#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "session/scope/axispartition.h"

namespace pq::session {

// The list as an immutable snapshot whose last owner, when that is the main
// thread, has it freed on the utility pool: a hundred thousand photos take
// the main thread a turn to let go of, wherever the last holder lets go.
inline SharedAssetList shareAssetList(sources::DedupAssetList assets)
{
    return SharedAssetList(new sources::DedupAssetList(std::move(assets)), [](const sources::DedupAssetList* list) {
        if (!platform::isMainThread() || list->size() < 2048) {
            delete list;
            return;
        }
        platform::startOnPool(platform::workerPool(platform::TaskPriority::utility), [list] { delete list; });
    });
}

// Shared, so that taking the result copies a pointer, not the index.
inline platform::PoolFuture<std::shared_ptr<AssetIndex>> indexByURIInBackground(SharedAssetList assets)
{
    return platform::runDetached(platform::TaskPriority::userInitiated, [assets = std::move(assets)] {
        return std::make_shared<AssetIndex>(indexByURI(*assets));
    });
}

// Lets go of a list and its index on the utility pool: freeing a library's
// worth of photos and uris costs the main thread a turn. What another owner
// still shares stays alive there.
inline void releaseOffMainThread(SharedAssetList assets, AssetIndex index)
{
    if (!assets && index.empty())
        return;
    platform::startOnPool(platform::workerPool(platform::TaskPriority::utility),
                          [assets = std::move(assets), index = std::move(index)]() mutable {
                              assets.reset();
                              index = AssetIndex();
                          });
}

} // namespace pq::session
