// The loads of a scripted photo source: each load takes the next scripted
// step (batches to hand over, or an error), so that a test decides the order
// of batches and loads; with none left a load hands over nothing, or one
// empty final batch (an empty scope) when `emptyWhenUnscripted` is set.
//
// Threads: main thread.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <qcoro/qcorotask.h>

#include "sources/contracts/photosource.h"
#include "sources/contracts/progressivebatches.h"

namespace pq::test {

class ScriptedLoads {
public:
    using Batch = std::pair<sources::DedupAssetList, bool>;
    // One load: hands batches to the handler, gives back an error text or
    // none.
    using Load = std::function<QCoro::Task<std::optional<QString>>(sources::AssetBatchHandler)>;

    // A load that hands over these batches in turn.
    static Load batches(std::vector<Batch> batches)
    {
        return [batches](sources::AssetBatchHandler onBatch) { return handOver(batches, std::move(onBatch)); };
    }
    // A load that hands over the assets as a source does, in growing
    // batches.
    static Load progressive(sources::DedupAssetList assets)
    {
        return [assets](sources::AssetBatchHandler onBatch) { return handOverProgressively(assets, std::move(onBatch)); };
    }
    static Load failing(QString message)
    {
        return [message](sources::AssetBatchHandler) { return report(message); };
    }

    void script(Load load) { m_steps.push_back(std::move(load)); }

    // Runs the next scripted load; the error it gave back, or none.
    QCoro::Task<std::optional<QString>> next(sources::AssetBatchHandler onBatch)
    {
        ++m_count;
        if (m_steps.empty()) {
            if (emptyWhenUnscripted) {
                auto handing = onBatch({}, true);
                co_await std::move(handing);
            }
            co_return std::nullopt;
        }
        const Load step = std::move(m_steps.front());
        m_steps.pop_front();
        auto running = step(std::move(onBatch));
        co_return co_await std::move(running);
    }

    // The loads run so far.
    int count() const { return m_count; }

    bool emptyWhenUnscripted = false;

private:
    static QCoro::Task<std::optional<QString>> handOver(std::vector<Batch> batches, sources::AssetBatchHandler onBatch)
    {
        for (std::size_t i = 0; i < batches.size(); ++i) {
            auto handing = onBatch(batches[i].first, batches[i].second);
            co_await std::move(handing);
        }
        co_return std::nullopt;
    }
    static QCoro::Task<std::optional<QString>> handOverProgressively(sources::DedupAssetList assets,
                                                                     sources::AssetBatchHandler onBatch)
    {
        auto handing = sources::deliverInProgressiveBatches(std::move(assets), std::move(onBatch));
        co_await std::move(handing);
        co_return std::nullopt;
    }
    static QCoro::Task<std::optional<QString>> report(QString message) { co_return message; }

    std::deque<Load> m_steps;
    int m_count = 0;
};

} // namespace pq::test
