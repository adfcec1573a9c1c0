// The scan header of a level over a real session: the groups its details
// count are the groups the level lists, single photos among them, and once
// Continue has scanned everything nothing says the scan is paused, neither
// then nor when the scope is shown again.
#include <gtest/gtest.h>

#include "kit/browsergrouping.h"
#include "ui/list/leveltexts.h"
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
    m_session->beginScope(scanned, QStringLiteral("Trip"), std::nullopt);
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
    m_session->beginScope(scanned, QStringLiteral("Trip"), std::nullopt);
    ASSERT_TRUE(scanEnds());
    ASSERT_TRUE(runUntil([&] { return m_session->scan().scanFinishedCount() == 23; }));
    m_session->regroupScope(scanned, QStringLiteral("Trip"), std::nullopt);
    ASSERT_TRUE(passesUntil([&] { return !m_session->scan().isScanning(); }));
    settle();
    EXPECT_FALSE(m_session->scan().isPaused());
    EXPECT_FALSE(m_session->scan().canResumeBackgroundScan());
    EXPECT_FALSE(everythingSaid(header, root, *m_session).contains(QStringLiteral("pause"), Qt::CaseInsensitive))
        << everythingSaid(header, root, *m_session).toStdString();
}

} // namespace
} // namespace pq::ui::list
