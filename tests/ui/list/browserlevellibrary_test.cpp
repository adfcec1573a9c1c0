// A root level over the real library browser model: the level's axis goes
// to the model, the model's partition comes back as the level's rows, and a
// year opened from it cascades on months.
#include <QSignalSpy>

#include "ui/browser/support/browserfixture.h"
#include "ui/list/browserleveldisplay.h"
#include "ui/list/browserlevelactivation.h"
#include "ui/list/browserlevellisting.h"
#include "ui/list/browserlevelmodel.h"
#include "ui/list/browserlevelpipeline.h"
#include "ui/list/browserlevelstructure.h"
#include "ui/list/librarybrowserlevelsource.h"
#include "ui/list/listoptions.h"

namespace pq::ui::list {
namespace {

using kit::BrowserRegroupAxis;
using ui::browser::test::day;
using ui::browser::test::march5;
using ui::browser::test::photo;

class LevelOverLibrary : public ui::browser::test::BrowserFixture {
protected:
    void TearDown() override
    {
        m_root.reset();
        m_source.reset();
        ui::browser::test::BrowserFixture::TearDown();
    }

    // The root level over the model's library, as the window makes it.
    void makeRoot()
    {
        if (!m_source)
            m_source = std::make_unique<LibraryBrowserLevelSource>(m_model);
        BrowserLevelEnvironment env;
        env.library = m_source.get();
        env.options = &m_options;
        env.clock = &m_clock;
        env.helpDefaults = m_defaults.get();
        m_root = BrowserLevelModel::makeRoot(env, "Recents");
    }

    // The world's settings, whose Group By choices are the model's.
    ListOptions m_options{m_settings};
    std::unique_ptr<LibraryBrowserLevelSource> m_source;
    std::unique_ptr<BrowserLevelModel> m_root;
};

TEST_F(LevelOverLibrary, TheLevelsAxisReachesTheModelAndItsPartitionComesBackAsRows)
{
    makeModel();
    const sources::DedupAssetList photos{photo("mar1", march5), photo("mar2", march5 + 10),
                                         photo("jan1", march5 - 60 * day), photo("jun1", march5 - 270 * day),
                                         photo("jun2", march5 - 270 * day + 5)};
    showAssets(photos);
    m_source = std::make_unique<LibraryBrowserLevelSource>(m_model);
    EXPECT_EQ(m_source->assetForURI(photos[2]->uri()), photos[2]);
    EXPECT_FALSE(m_source->assetForURI("nowhere"));
    EXPECT_EQ(m_source->session(), m_model->pelloquintSession());

    makeRoot();
    EXPECT_EQ(m_root->poolCount(), 5);

    m_root->structure()->setRegroupAxis(BrowserRegroupAxis::year);
    EXPECT_EQ(m_model->regrouping().rootRegroupAxis(), BrowserRegroupAxis::year);
    EXPECT_TRUE(m_root->display()->showsEmptyProgress());
    // Time passes: the model's fresh partition pauses on the clock, and the
    // session's scan progress turns the level's patches into debounced ones.
    ASSERT_TRUE(runUntil([this] {
        m_clock.advance(session::RootRegrouping::freshPartitionPause);
        return !m_model->regrouping().isPartitioningAxis() && m_root->listing()->allRowCount() == 2 && !m_root->structure()->isBuildingStructure();
    })) << "partitioning " << m_model->regrouping().isPartitioningAxis() << " rows " << m_root->listing()->allRowCount() << " building "
        << m_root->structure()->isBuildingStructure() << " groups " << m_root->structure()->structureGroupCount() << " model groups "
        << m_model->regrouping().rootBrowserGroups().size() << " scan rows " << m_root->listing()->scanRowsBase().size() << " waiting "
        << m_root->pipeline()->waitingForFirstRows();
    EXPECT_EQ(m_root->structure()->paintedAxis(), BrowserRegroupAxis::year);
    // The session now scans the months the model handed it; the level
    // itself has finished.
    EXPECT_FALSE(m_root->pipeline()->waitingForFirstRows());
    EXPECT_EQ(m_root->rowsModel()->count(), 2);

    const kit::BrowserRow year = *m_root->listing()->allRows().front();
    m_root->activation()->activate(year);
    BrowserLevelModel* months = m_root->activation()->childLevel();
    ASSERT_TRUE(months);
    EXPECT_EQ(months->structure()->regroupAxis(), BrowserRegroupAxis::month);
    EXPECT_FALSE(months->structure()->allowsCascade());
    EXPECT_EQ(months->poolCount(), int(year.memberCount));
    // A status patch may come before the months' groups: wait for the groups.
    ASSERT_TRUE(runUntil([&] {
        m_clock.advance(session::RootRegrouping::freshPartitionPause);
        return months->pipeline()->appliedPatchCount() > 0 && months->structure()->structureGroupCount() >= 1;
    })) << "patches " << months->pipeline()->appliedPatchCount() << " groups "
        << months->structure()->structureGroupCount();
}

// The Group By choices cleared from the settings: the root, on an axis
// chosen for the scope, goes back to the default axis, and a level below it,
// on an axis chosen for its group, back to the one it was opened with; at
// once, without being chosen again.
// The root's pool follows the library's list by holding that very list: a
// copy of a library's photos on every change cost the window a turn.
TEST_F(LevelOverLibrary, TheRootHoldsTheLibrarysListItself)
{
    makeModel();
    showAssets({photo("mar1", march5), photo("mar2", march5 + 10)});
    makeRoot();
    showAssets({photo("mar1", march5), photo("mar2", march5 + 10), photo("jan1", march5 - 60 * day)});
    EXPECT_EQ(m_root->poolCount(), 3);
    EXPECT_EQ(&m_root->poolAssets(), &m_model->assets()) << "the pool is a copy";
}

TEST_F(LevelOverLibrary, ClearingTheGroupByChoicesTakesTheLevelsOnScreenBackToWhereTheyStart)
{
    makeModel();
    showAssets({photo("mar1", march5), photo("mar2", march5 + 10), photo("jan1", march5 - 60 * day),
                photo("jun1", march5 - 270 * day), photo("jun2", march5 - 270 * day + 5)});
    makeRoot();

    m_root->structure()->setRegroupAxis(BrowserRegroupAxis::year);
    ASSERT_TRUE(runUntil([this] {
        m_clock.advance(session::RootRegrouping::freshPartitionPause);
        return m_root->listing()->allRowCount() == 2 && !m_root->structure()->isBuildingStructure();
    }));
    m_root->activation()->activate(*m_root->listing()->allRows().front());
    BrowserLevelModel* months = m_root->activation()->childLevel();
    ASSERT_TRUE(months);
    months->structure()->setRegroupAxis(BrowserRegroupAxis::day);
    ASSERT_EQ(m_settings.savedGroupByChoiceCount(), 2);

    m_settings.clearGroupByChoices();

    EXPECT_EQ(m_model->regrouping().rootRegroupAxis(), BrowserRegroupAxis::kitDefault);
    EXPECT_EQ(m_root->structure()->regroupAxis(), BrowserRegroupAxis::kitDefault);
    EXPECT_EQ(months->structure()->regroupAxis(), BrowserRegroupAxis::month);
    // Following is no choice of the user's.
    EXPECT_EQ(m_settings.savedGroupByChoiceCount(), 0);
    // The root's rows come back as the scope's smart groups.
    ASSERT_TRUE(runUntil([this] {
        m_clock.advance(session::RootRegrouping::freshPartitionPause);
        return m_root->structure()->paintedAxis() == BrowserRegroupAxis::kitDefault
            && !m_root->structure()->isBuildingStructure() && m_root->listing()->allRowCount() > 0;
    }));
}

} // namespace
} // namespace pq::ui::list
