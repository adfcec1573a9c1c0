// The uri index of a published asset list, built on the user-initiated pool
// so a library-sized publication does not stall the main thread.
//
// Threads: call and await on the main thread; the list is copied to the pool.
#pragma once

#include <memory>

#include "platform/core/executors.h"
#include "session/scope/axispartition.h"

namespace pq::session {

// Shared, so that taking the result copies a pointer, not the index.
inline platform::PoolFuture<std::shared_ptr<AssetIndex>> indexByURIInBackground(sources::DedupAssetList assets)
{
    return platform::runDetached(platform::TaskPriority::userInitiated, [assets = std::move(assets)] {
        return std::make_shared<AssetIndex>(indexByURI(assets));
    });
}

} // namespace pq::session
