// A level's decision rails: the rejected and kept photos of the level's
// pool (and only those) from the session's decision store, a scope that
// follows the pool, and a commit that ends with the level's refresh. A real
// session over scripted photo sources; the level over a stand-in library.
#include <gtest/gtest.h>

#include "platform/core/executors.h"
#include "support/levelfixture.h"
#include "support/scriptedsession.h"
#include "ui/list/levelrails.h"

namespace pq::ui::list {
namespace {

class LevelRailsTest : public testing::Test, public pq::test::ScriptedSessionWorld {
protected:
    void SetUp() override
    {
        m_library.m_session = makeSession();
        m_inside = folderPhoto(1);
        m_outside = folderPhoto(2);
        m_library.setAssets({m_inside, folderPhoto(3)});
        BrowserLevelEnvironment env;
        env.library = &m_library;
        env.options = &m_options;
        env.clock = &m_clock;
        env.helpDefaults = m_helpDefaults.get();
        m_level = BrowserLevelModel::makeRoot(env, "Library");
    }

    void TearDown() override
    {
        m_rails.reset();
        m_level.reset();
        m_library.m_session.reset();
        EXPECT_TRUE(releaseSession()) << "a task still holds the session";
    }

    LevelRails& rails()
    {
        m_rails = std::make_unique<LevelRails>();
        m_rails->setRefresh(&m_refresh);
        m_rails->setLevel(m_level.get());
        return *m_rails;
    }

    int m_loads = 0;
    LevelRefresh m_refresh{[this]() -> QCoro::Task<> {
                               ++m_loads;
                               co_return;
                           },
                           {}};
    std::unique_ptr<platform::DefaultsStore> m_listDefaults = platform::DefaultsStore::inMemory();
    std::unique_ptr<platform::DefaultsStore> m_helpDefaults = platform::DefaultsStore::inMemory();
    platform::ManualClock m_settingsClock;
    ui::Settings m_settings{*m_listDefaults, m_settingsClock};
    ListOptions m_options{m_settings};
    test::FakeLevelSource m_library;
    std::unique_ptr<BrowserLevelModel> m_level;
    std::unique_ptr<LevelRails> m_rails;
    sources::DedupAssetRef m_inside;
    sources::DedupAssetRef m_outside;
};

TEST_F(LevelRailsTest, TheRailsShowTheDecisionsOfTheLevelsPoolAndFollowIt)
{
    store().reject(m_inside);
    store().reject(m_outside);
    rails::DecisionRailsController* controller = rails().controller();
    ASSERT_TRUE(controller);
    ASSERT_EQ(controller->rejectedAssets()->rowCount(), 1) << "only the photo of the level's pool";
    EXPECT_FALSE(controller->isStackRankRail());

    // The root's pool follows the library: the other photo joins the scope.
    m_library.setAssets({m_inside, m_outside});
    ASSERT_TRUE(runUntil([&] { return controller->rejectedAssets()->rowCount() == 2; }));

    // Undo goes to the store.
    controller->undoReject(QString::fromStdString(m_outside->uri()));
    EXPECT_FALSE(store().isAssetDecided(m_outside->uri()));
    EXPECT_TRUE(runUntil([&] { return controller->rejectedAssets()->rowCount() == 1; }));
}

TEST_F(LevelRailsTest, ALargePoolIsTheScopeOnceItsSetIsMadeAndAPoolOvertakenIsDropped)
{
    const sources::DedupAssetList many = test::photos("many", int(LevelRails::scopeInlineLimit) + 300);
    store().reject(m_inside);
    store().reject(many.front());
    store().reject(many.back());
    rails::DecisionRailsController* controller = rails().controller();
    ASSERT_TRUE(controller);
    ASSERT_EQ(controller->rejectedAssets()->rowCount(), 1);
    const auto settle = [] {
        for (int i = 0; i < 20; ++i) {
            platform::waitForWorkerPools();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    };

    // A large pool joins the scope once its set is made.
    sources::DedupAssetList large = many;
    large.push_back(m_inside);
    m_library.setAssets(large);
    ASSERT_TRUE(runUntil([&] { return controller->rejectedAssets()->rowCount() == 3; }));
    // The same photos published again leave the scope as it is.
    m_library.setAssets(sources::DedupAssetList(large));
    settle();
    EXPECT_EQ(controller->rejectedAssets()->rowCount(), 3);

    // A large pool overtaken by a small one before its set is made: the
    // small one stays the scope.
    m_library.setAssets(many);
    m_library.setAssets({m_inside, m_outside});
    settle();
    EXPECT_EQ(controller->rejectedAssets()->rowCount(), 1);
    // And a large one after it is taken again.
    m_library.setAssets(many);
    EXPECT_TRUE(runUntil([&] { return controller->rejectedAssets()->rowCount() == 2; }));
}

TEST_F(LevelRailsTest, ACommitEndsWithTheLevelsRefresh)
{
    m_folders->destination.configured = true;
    store().reject(m_inside);
    rails::DecisionRailsController* controller = rails().controller();
    ASSERT_TRUE(controller);
    controller->commitFlow()->beginCommit();
    ASSERT_TRUE(runUntil([&] { return controller->commitFlow()->showCommitConfirm(); }));
    controller->commitFlow()->commit();
    ASSERT_TRUE(runUntil([&] { return controller->commitFlow()->showCommitSummary(); }));
    ASSERT_EQ(m_folders->destination.calls.size(), 1u);
    EXPECT_EQ(m_loads, 1) << "the scope's photos are loaded again";
}

TEST_F(LevelRailsTest, NoLevelNoController)
{
    LevelRails rails;
    EXPECT_EQ(rails.controller(), nullptr);
    rails.setLevel(m_level.get());
    EXPECT_NE(rails.controller(), nullptr);
    rails.setLevel(nullptr);
    EXPECT_EQ(rails.controller(), nullptr);
}

} // namespace
} // namespace pq::ui::list
