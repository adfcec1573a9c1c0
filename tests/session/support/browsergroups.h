// Groups as the browser hands them to the session, and the steps that move a
// user-requested scan past its start delay on the manual clock.
#pragma once

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "session/catalogfront.h"
#include "session/support/scanfixture.h"
#include "storage/librarysqlitestore.h"

namespace pq::session::test {

using Registration = PelloquintSession::ScanGroupRegistration;

inline Registration registration(std::string id, sources::DedupAssetList assets)
{
    Registration group;
    group.id = std::move(id);
    group.title = QString::fromStdString(group.id);
    const auto [first, last] = std::minmax_element(assets.begin(), assets.end(), [](const auto& a, const auto& b) {
        return a->creationDate() < b->creationDate();
    });
    if (first != assets.end()) {
        group.start = (*first)->creationDate();
        group.end = (*last)->creationDate();
    }
    group.assets = std::move(assets);
    return group;
}

// `sizes[g]` photos a second apart, a day after group g-1; ids "<prefix>:<g>".
inline std::vector<Registration> makeGroups(const std::vector<int>& sizes, const std::string& prefix = "day")
{
    std::vector<Registration> groups;
    for (std::size_t g = 0; g < sizes.size(); ++g) {
        sources::DedupAssetList assets;
        for (int i = 0; i < sizes[g]; ++i)
            assets.push_back(photo(prefix + std::to_string(g) + "-" + std::to_string(i),
                                   1.7e9 + double(g) * 86400.0 + double(i)));
        groups.push_back(registration(prefix + ":" + std::to_string(g), std::move(assets)));
    }
    return groups;
}

inline std::vector<std::string> urisOf(const sources::DedupAssetList& assets)
{
    std::vector<std::string> uris;
    for (const auto& asset : assets)
        uris.push_back(asset->uri());
    return uris;
}

class BrowserGroupFixture : public ScanFixture {
protected:
    // The intent task's short sleep is the earliest timer once it sleeps:
    // waits for it and moves the clock past it.
    void waitForStartDelay()
    {
        using namespace std::chrono_literals;
        ASSERT_TRUE(runUntil([this] {
            const auto deadline = m_clock.nextDeadline();
            return deadline && *deadline - m_clock.now() <= 16ms;
        }));
    }
    void passStartDelay()
    {
        waitForStartDelay();
        m_clock.advance(std::chrono::milliseconds(16));
    }

    std::string intentID() const
    {
        const auto& id = m_session->scan().intentScanGroupID();
        return id ? id->toStdString() : std::string();
    }

    GroupScanPhase::Kind phaseOf(const std::string& id) const { return m_session->scanStorage().at(id).phase.kind(); }

    // The catalog's stacks holding any of the photos.
    std::vector<storage::StoredStack> storedStacks(const sources::DedupAssetList& assets)
    {
        const auto uris = urisOf(assets);
        auto future = m_session->catalog().store()->stacks(std::set<std::string>(uris.begin(), uris.end()));
        EXPECT_TRUE(runUntil([&] { return future.isFinished(); }));
        return future.result();
    }

    // Registers the groups and stops before the scan task begins.
    void registerPaused(const std::vector<Registration>& groups)
    {
        m_session->setScanGroups(groups, std::nullopt);
        m_session->scan().pauseBackgroundScan();
    }
};

} // namespace pq::session::test
