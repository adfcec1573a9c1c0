// A real session on a manual clock with an image source the test controls:
// each request is counted, can be answered at once with a small generated
// image, refused, or held until the test releases it.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QPromise>

#include <gtest/gtest.h>

#include "kit/eventclustering.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/executors.h"
#include "platform/core/manualclock.h"
#include "platform/power/fakepowermonitor.h"
#include "session/pelloquintsession.h"
#include "sources/folders/folderimagemetadata.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "session/support/photos.h"
#include "support/imagesources.h"
#include "support/qtwait.h"
#include "support/sessionsurroundings.h"

namespace pq::session::test {

// A run that ends early leaves the analyses it had started running on the
// worker pools; they use the process's statics, so the binary waits for them
// before it exits instead of tearing those down under them.
class DrainWorkerPools : public testing::Environment {
public:
    void TearDown() override { platform::waitForWorkerPools(); }
};
inline testing::Environment* const drainWorkerPools = testing::AddGlobalTestEnvironment(new DrainWorkerPools);

inline std::shared_ptr<const vision::Bitmap> gradientImage(int seed)
{
    auto bitmap = std::make_shared<vision::Bitmap>();
    bitmap->width = 48;
    bitmap->height = 36;
    bitmap->rgb.resize(std::size_t(bitmap->width) * bitmap->height * 3);
    for (int y = 0; y < bitmap->height; ++y)
        for (int x = 0; x < bitmap->width; ++x) {
            const std::size_t i = (std::size_t(y) * bitmap->width + x) * 3;
            bitmap->rgb[i] = std::uint8_t((x * 5 + seed) % 256);
            bitmap->rgb[i + 1] = std::uint8_t((y * 7 + seed * 3) % 256);
            bitmap->rgb[i + 2] = std::uint8_t((x + y + seed * 11) % 256);
        }
    return bitmap;
}

using pq::test::readyImage;

// Snapshots have no equality of their own: id, phase, photos and plan size.
inline bool sameSnapshot(const GroupScanSnapshot& a, const GroupScanSnapshot& b)
{
    auto uris = [](const GroupScanSnapshot& s) {
        std::vector<std::string> out;
        for (const auto& asset : s.assets)
            out.push_back(asset->uri());
        return out;
    };
    return a.id == b.id && a.phase == b.phase && uris(a) == uris(b) && a.plan.has_value() == b.plan.has_value()
        && (!a.plan || a.plan->recoverableCount() == b.plan->recoverableCount());
}

// The published map against the working one, or any two maps of snapshots.
template <class A, class B>
bool sameScans(const A& a, const B& b)
{
    if (a.size() != b.size())
        return false;
    for (const auto& [id, snapshot] : a) {
        const auto it = b.find(id);
        if (it == b.end() || !sameSnapshot(snapshot, it->second))
            return false;
    }
    return true;
}

// Groups of photos as one tree: group g holds `sizes[g]` photos a second
// apart, a day after group g-1, so later groups are newer.
struct ScopeTree {
    kit::AssetClusterNode tree;
    std::vector<sources::DedupAssetList> groups;
};

inline ScopeTree makeScope(const std::vector<int>& sizes, const std::string& prefix = "p")
{
    ScopeTree scope;
    std::vector<kit::AssetClusterNode> leaves;
    kit::AssetList all;
    for (std::size_t g = 0; g < sizes.size(); ++g) {
        sources::DedupAssetList group;
        kit::AssetList members;
        for (int i = 0; i < sizes[g]; ++i) {
            auto asset = photo(prefix + std::to_string(g) + "-" + std::to_string(i),
                               1.7e9 + double(g) * 86400.0 + double(i));
            group.push_back(asset);
            members.push_back(asset);
            all.push_back(asset);
        }
        leaves.emplace_back(members, std::vector<kit::AssetClusterNode>{});
        scope.groups.push_back(std::move(group));
    }
    scope.tree = kit::AssetClusterNode(all, std::move(leaves));
    return scope;
}

class ScanFixture : public testing::Test, protected pq::test::SessionSurroundings {
protected:
    void SetUp() override { m_power.setPowerSupplies(platform::FakePowerMonitor::desktopOnMains()); }

    void TearDown() override
    {
        for (auto& [uri, promise] : m_held) {
            promise.addResult(ImageRef{});
            promise.finish();
        }
        m_held.clear();
        if (m_session)
            m_session->resetScan();
        // Runs ended by the reset still finish the photo or catalog write in
        // flight, holding the session meanwhile: the test is over once the
        // session is gone, so no work of it outlives the fixture.
        const std::weak_ptr<PelloquintSession> session = m_session;
        m_session.reset();
        EXPECT_TRUE(pq::test::processEventsUntil([&] { return session.expired(); }, 60000))
            << "a task still holds the session";
    }

    // A fresh catalog per source id.
    std::shared_ptr<PelloquintSession> makeSession(std::string sourceId = {})
    {
        static int counter = 0;
        if (sourceId.empty())
            sourceId = "scan.test." + std::to_string(++counter);
        m_sourceId = sourceId;
        m_session = PelloquintSession::make(QString::fromStdString(sourceId), nullptr, environment());
        m_session->setImageSource(imageSource());
        return m_session;
    }

    ImageSource imageSource()
    {
        ImageSource source;
        source.request = [this](const sources::DedupAssetRef& asset, int maxPixelSize) -> QFuture<ImageRef> {
            EXPECT_EQ(maxPixelSize, 512);
            ++m_requests;
            m_requested.push_back(asset->uri());
            if (m_onRequest)
                m_onRequest(*asset);
            if (m_refused.count(asset->uri()))
                return readyImage(nullptr);
            if (m_holdNext > 0) {
                --m_holdNext;
                QPromise<ImageRef>& promise = m_held[asset->uri() + "#" + std::to_string(m_requests)];
                promise.start();
                m_heldOrder.push_back(asset->uri() + "#" + std::to_string(m_requests));
                return promise.future();
            }
            return readyImage(gradientImage(0));
        };
        source.purgeMemory = [this] { ++m_purges; };
        return source;
    }

    // Answers the oldest held request with an image.
    void releaseHeld()
    {
        ASSERT_FALSE(m_heldOrder.empty());
        auto& promise = m_held.at(m_heldOrder.front());
        promise.addResult(gradientImage(0));
        promise.finish();
        m_held.erase(m_heldOrder.front());
        m_heldOrder.erase(m_heldOrder.begin());
    }

    bool runUntil(const std::function<bool()>& condition) { return pq::test::processEventsUntil(condition, 60000); }
    bool scanEnds()
    {
        return runUntil([this] { return m_session->runner().loopTask() == nullptr || m_session->runner().loopTask()->isFinished(); });
    }

    std::int64_t countPhase(GroupScanPhase::Kind kind) const
    {
        std::int64_t count = 0;
        for (const auto& [id, snapshot] : m_session->scanStorage())
            count += snapshot.phase.kind() == kind ? 1 : 0;
        return count;
    }

    std::shared_ptr<PelloquintSession> m_session;
    std::string m_sourceId;

    int m_requests = 0;
    int m_purges = 0;
    std::vector<std::string> m_requested;
    std::set<std::string> m_refused;
    int m_holdNext = 0;
    std::map<std::string, QPromise<ImageRef>> m_held;
    std::vector<std::string> m_heldOrder;
    std::function<void(const sources::DedupAsset&)> m_onRequest;
};

} // namespace pq::session::test
