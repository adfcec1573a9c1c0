// The scan header of a level over a real session: the groups its details
// count are the groups the level lists, single photos among them, and once
// Continue has scanned everything nothing says the scan is paused, neither
// then nor when the scope is shown again.
#include <gtest/gtest.h>

#include "kit/browsergrouping.h"
#include "ui/list/leveltexts.h"
#include "ui/list/leveltextsmodel.h"
#include "ui/list/scanheadermodel.h"
#include "ui/list/support/levelfixture.h"

namespace pq::ui::list {
namespace {

using session::test::Registration;

class ScanHeaderOfALevel : public test::LevelFixture {
protected:
    // Until `condition` holds, the clock moving on (the rows' patches wait
    // on it).
    bool passesUntil(const std::function<bool()>& condition)
    {
        return runUntil([&] {
            m_clock.advance(std::chrono::milliseconds(100));
            return condition();
        });
    }

    // What the header and the level's line say, joined.
    static QString everythingSaid(const ScanHeaderModel& header, const BrowserLevelModel& level,
                                  const session::PelloquintSession& session)
    {
        const LevelValues values{.poolCount = level.poolCount()};
        return QStringList{header.statusTitle(), header.helpText(), header.popoverTitle(), header.popoverHeadline(),
                           header.popoverDetail(),
                           LevelTexts::levelStatusLine(values, LevelScanValues::of(session)).value_or(QString())}
            .join(u'\n');
    }
};

TEST_F(ScanHeaderOfALevel, CountsTheGroupsTheListShowsAndSaysNothingOfAPauseOnceEverythingIsScanned)
{
    // Twenty-three groups of two photos the scan takes, and three single
    // photos, which it never takes; all shown as groups of the root.
    std::vector<kit::BrowserAssetGroup> groups;
    std::vector<Registration> scanned;
    sources::DedupAssetList all;
    for (int g = 0; g < 26; ++g) {
        const sources::DedupAssetList assets = test::photos("g" + std::to_string(g), g < 23 ? 2 : 1, 1.7e9 + g * 86400.0);
        all.insert(all.end(), assets.begin(), assets.end());
        groups.emplace_back(kit::AssetList(assets.begin(), assets.end()));
        if (assets.size() >= 2)
            scanned.push_back(session::test::registration(groups.back().id, assets));
    }
    m_library.setAssets(all);
    m_library.publishRootGroups(groups, kit::BrowserRegroupAxis::kitDefault);
    m_options.setListFilter(kit::BrowserListFilter::everything);
    BrowserLevelModel& root = makeRoot();
    ScanHeaderModel header;
    header.setSession(m_session.get());
    header.setLevel(&root);

    // The scan stops after the newest twenty.
    m_session->beginScope(scanned, std::nullopt);
    ASSERT_TRUE(scanEnds());
    ASSERT_TRUE(m_session->scan().isPaused());
    ASSERT_TRUE(passesUntil([&] { return root.listing()->groupScanCount() == BrowserLevelListing::GroupScanCount{26, 23}; }))
        << root.listing()->groupScanCount().groups << " " << root.listing()->groupScanCount().finished;
    EXPECT_EQ(root.listing()->sectionTitle(), "26 groups");
    EXPECT_EQ(header.inputs().total, 26);
    EXPECT_EQ(header.inputs().finished, 23);
    EXPECT_TRUE(header.popoverDetail().endsWith(QStringLiteral("23/26 groups scanned"))) << header.popoverDetail().toStdString();
    EXPECT_TRUE(header.showsContinue());

    // Continue scans the rest; then nothing is left and nothing is paused.
    header.continueScan();
    ASSERT_TRUE(scanEnds());
    ASSERT_TRUE(passesUntil([&] { return root.listing()->groupScanCount() == BrowserLevelListing::GroupScanCount{26, 26}; }));
    EXPECT_FALSE(m_session->scan().isPaused());
    EXPECT_FALSE(m_session->scan().canResumeBackgroundScan());
    EXPECT_FALSE(header.interactive());
    EXPECT_FALSE(everythingSaid(header, root, *m_session).contains(QStringLiteral("pause"), Qt::CaseInsensitive))
        << everythingSaid(header, root, *m_session).toStdString();

    // The scope shown again (a new queue restored from the caches) and
    // grouped anew: still nothing paused.
    m_session->beginScope(scanned, std::nullopt);
    ASSERT_TRUE(scanEnds());
    ASSERT_TRUE(runUntil([&] { return m_session->scan().scanFinishedCount() == 23; }));
    m_session->regroupScope(scanned, std::nullopt);
    ASSERT_TRUE(passesUntil([&] { return !m_session->scan().isScanning(); }));
    settle();
    EXPECT_FALSE(m_session->scan().isPaused());
    EXPECT_FALSE(m_session->scan().canResumeBackgroundScan());
    EXPECT_FALSE(everythingSaid(header, root, *m_session).contains(QStringLiteral("pause"), Qt::CaseInsensitive))
        << everythingSaid(header, root, *m_session).toStdString();
}

// An opened group's header speaks of that group: its photos, those analysed
// and its stacks, not the scope's ready groups and groups with stacks.
TEST_F(ScanHeaderOfALevel, AGroupsHeaderCountsTheGroupsOwnFigures)
{
    std::vector<kit::BrowserAssetGroup> groups;
    std::vector<Registration> scanned;
    std::vector<sources::DedupAssetList> pools;
    sources::DedupAssetList all;
    for (int g = 0; g < 23; ++g) {
        const sources::DedupAssetList assets = test::photos("g" + std::to_string(g), 3, 1.7e9 + g * 86400.0);
        all.insert(all.end(), assets.begin(), assets.end());
        groups.emplace_back(kit::AssetList(assets.begin(), assets.end()));
        scanned.push_back(session::test::registration(groups.back().id, assets));
        pools.push_back(assets);
    }
    m_library.setAssets(all);
    m_library.publishRootGroups(groups, kit::BrowserRegroupAxis::kitDefault);
    m_options.setListFilter(kit::BrowserListFilter::everything);
    BrowserLevelModel& root = makeRoot();
    m_session->beginScope(scanned, std::nullopt);
    ASSERT_TRUE(scanEnds());
    ASSERT_TRUE(m_session->scan().isPaused());

    // A group the scan took, opened; and one it left.
    const auto scannedGroup = [&](bool wanted) {
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const auto it = m_session->groupScans().find(groups[g].id);
            const bool done = it != m_session->groupScans().end() && it->second.plan.has_value();
            if (done == wanted)
                return g;
        }
        ADD_FAILURE() << "no group " << (wanted ? "scanned" : "left");
        return std::size_t(0);
    };
    const auto open = [&](const sources::DedupAssetList& pool, const std::string& title) -> BrowserLevelModel& {
        BrowserLevelModel& level = makeChild(pool, std::nullopt, std::nullopt, false, title);
        EXPECT_TRUE(passesUntil([&] { return level.pipeline()->appliedPatchCount() >= 1; }));
        settle();
        return level;
    };
    for (const auto& [pool, analyzed] : {std::pair(pools[scannedGroup(true)], 3), std::pair(pools[scannedGroup(false)], 0)}) {
        BrowserLevelModel& group = open(pool, "Group");
        LevelTextsModel texts;
        texts.setSession(m_session.get());
        texts.setLevel(&group);
        texts.setPoolCount(group.poolCount());
        std::int64_t stacks = 0;
        for (const auto& row : group.listing()->allRows())
            stacks += row->kind == kit::BrowserRow::Kind::stack ? 1 : 0;
        const QString expected = QStringLiteral("3 photos · %1 analyzed · %2").arg(analyzed).arg(
            stacks == 1 ? QStringLiteral("1 stack") : QStringLiteral("%1 stacks").arg(stacks));
        EXPECT_EQ(texts.headerKind().toStdString(), "status");
        EXPECT_EQ(texts.headerStatus().toStdString(), expected.toStdString());
    }

    // The root keeps the scope's line.
    LevelTextsModel rootTexts;
    rootTexts.setSession(m_session.get());
    rootTexts.setLevel(&root);
    rootTexts.setPoolCount(root.poolCount());
    EXPECT_TRUE(rootTexts.headerStatus().startsWith(QStringLiteral("69 photos · newest 20 ready · ")))
        << rootTexts.headerStatus().toStdString();
}

} // namespace
} // namespace pq::ui::list
