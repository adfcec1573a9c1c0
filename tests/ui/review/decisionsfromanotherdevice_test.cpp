// A review open over a real session whose decisions are synced through a
// temporary cloud folder, while another device changes them: its decisions
// file in the synced folder rejects one photo of the open stack and
// withdraws another. The review shows both at once, and neither finishing
// the stack nor moving on writes its older view back over them, here or in
// the files the other device reads.
//
// The other device is a decision store of its own over the same folder
// photos (objects of its own), with its own local folder and the shared
// cloud folder, as another machine would have. Every wait is on a condition
// with a generous limit (a hang, not a time requirement).
#include "ui/review/stackreviewcontroller.h"

#include <chrono>
#include <map>
#include <memory>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "decisions/dualreviewdecisionsstore.h"
#include "decisions/reviewdecisionpersistence.h"
#include "decisions/reviewdecisionstore.h"
#include "reviewfakes.h"
#include "reviewfixtures.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "storage/support/storagetest.h"
#include "support/scriptedsession.h"
#include "support/taskrun.h"

namespace pq::ui::review {
namespace {

using decisions::Rating;
using decisions::StackDecision;

using namespace std::chrono_literals;
using Decisions = std::map<std::string, std::string>;
using testing::decisionsOf;

// Another machine with the same photos: its own decision store and files;
// the cloud folder is the environment's. Its writes are noted with this
// session's container monitor, so that the session hears of them once, when
// the test says the monitor saw them, not while they are being written.
class OtherDevice {
public:
    OtherDevice(platform::Clock& clock, storage::UbiquitousCacheMonitor& monitor, const std::string& sourceId,
                sources::DedupAssetList photos)
        : m_photos(std::move(photos))
    {
        storage::StoreEnvironment environment(clock);
        environment.syncedFolder = monitor.syncedFolder();
        environment.monitor = &monitor;
        m_store = std::make_shared<decisions::ReviewDecisionStore>("OTHER-DEVICE", clock);
        m_store->setSourceId(sourceId);
        m_persistence = decisions::ReviewDecisionPersistence::make(
            m_store,
            decisions::DualReviewDecisionsStore::make(QString::fromStdString(sourceId), environment, m_local.path()),
            clock);
    }

    decisions::ReviewDecisionStore& store() { return *m_store; }
    sources::DedupAssetRef photo(const sources::DedupAssetRef& same) const
    {
        for (const auto& mine : m_photos)
            if (mine->uri() == same->uri())
                return mine;
        return nullptr;
    }
    // Reads the synced decisions (the first time, and again later).
    void load() { test::run(m_persistence->reloadFromStore(m_photos, {}, {})); }
    void save() { test::run(m_persistence->saveNow()); }

private:
    QTemporaryDir m_local;
    sources::DedupAssetList m_photos;
    std::shared_ptr<decisions::ReviewDecisionStore> m_store;
    std::shared_ptr<decisions::ReviewDecisionPersistence> m_persistence;
};

class DecisionsFromAnotherDevice : public ::testing::Test, public pq::test::ScriptedSessionWorld {
protected:
    void SetUp() override
    {
        makeSession();
        m_folders->destination.configured = true;
        // The session's decisions are loaded for the photos, as the browser
        // does once it has them; there is nothing stored yet.
        test::run(m_session->decisions().hydrate({a, b, c, d, e}));
        ASSERT_TRUE(m_session->decisions().persistence()->knowsStoredState());
    }

    void TearDown() override
    {
        review.reset();
        EXPECT_TRUE(releaseSession()) << "a task still holds the session";
    }

    decisions::ReviewDecisionStore& here() { return *m_session->decisions().store(); }

    // The review as the list opens it, on s1 (a recommended, b, c), then s2.
    void openReview()
    {
        ReviewServices services = ReviewServices::forSession(m_session);
        services.clock = &m_clock;
        review = std::make_unique<StackReviewController>(
            std::make_unique<StackReviewQueue>(std::vector<StackQueueItem>{
                {"s1", testing::urisOf(std::vector{a, b, c}), false, std::nullopt},
                {"s2", testing::urisOf(std::vector{d, e}), false, std::nullopt}}),
            std::move(services),
            [this](const StackQueueItem& item) -> std::optional<kit::DuplicateStack> {
                if (item.id == "s1")
                    return testing::stackOf({a, b, c}, {a});
                return testing::stackOf({d, e}, {d});
            },
            [] {}, kit::BrowserListFilter::everything);
        ASSERT_NE(review->compare(), nullptr);
        review->setReduceMotion(true);
        compare().model().setCenterMode(StackCenterMode::grid);
    }
    StackCompareController& compare() { return *review->compare(); }
    StackCompareModel& model() { return compare().model(); }

    void rate(const sources::DedupAssetRef& photo, Rating rating)
    {
        ASSERT_TRUE(model().rail()->focus(photo->uri(), false)) << photo->uri();
        compare().rateFocusedPhoto(rating);
    }

    // The session's decisions written to both copies, as a flush does.
    void saveHere()
    {
        const auto written = m_session->decisions().persistence()->savesWritten();
        test::run(m_session->decisions().persistence()->saveNow());
        ASSERT_GT(m_session->decisions().persistence()->savesWritten(), written) << "the decisions were not saved";
    }

    // The other device reads what this one saved, changes it later on, and
    // saves; the container monitor tells this session.
    void anotherDeviceRejectsBAndWithdrawsA()
    {
        OtherDevice other(m_clock, m_containerMonitor, here().sourceId(), {copyOf(a), copyOf(b), copyOf(c), copyOf(d), copyOf(e)});
        other.load();
        ASSERT_EQ(decisionsOf(other.store()), decisionsOf(here())) << "the other device read another state";
        m_clock.advance(10s);
        other.store().reject(other.photo(b));
        // As its rails take a kept photo back.
        ASSERT_TRUE(other.store().clearKeep(a->uri()));
        other.save();
        m_clock.advance(10s);
        ASSERT_TRUE(m_containerMonitor.onRemoteChange);
        m_containerMonitor.onRemoteChange();
    }

    // What the other device reads now.
    Decisions seenByTheOtherDevice()
    {
        OtherDevice other(m_clock, m_containerMonitor, here().sourceId(), {copyOf(a), copyOf(b), copyOf(c), copyOf(d), copyOf(e)});
        other.load();
        return decisionsOf(other.store());
    }

    sources::DedupAssetRef copyOf(const sources::DedupAssetRef& photo)
    {
        for (int number = 1; number <= 5; ++number) {
            auto made = test::FolderPhoto{.number = number, .folder = m_files.path(), .size = {}}.make();
            if (made->uri() == photo->uri())
                return made;
        }
        return nullptr;
    }

    // The graph's synced folder, made: both devices keep their copies there.
    const bool m_synced = QDir().mkpath(*m_graph->syncedFolder().named());
    sources::DedupAssetRef a = folderPhoto(1), b = folderPhoto(2), c = folderPhoto(3), d = folderPhoto(4),
                           e = folderPhoto(5);
    std::unique_ptr<StackReviewController> review;
};

TEST_F(DecisionsFromAnotherDevice, TheReviewShowsThemAtOnceAndFinishingKeepsThem)
{
    ASSERT_NO_FATAL_FAILURE(openReview());
    rate(a, Rating::Keep);
    rate(b, Rating::Keep);
    ASSERT_EQ(model().rail()->focusedMemberURI().toStdString(), c->uri());
    ASSERT_NO_FATAL_FAILURE(saveHere());

    ASSERT_NO_FATAL_FAILURE(anotherDeviceRejectsBAndWithdrawsA());
    ASSERT_TRUE(runUntil([&] { return decisionsOf(here())[b->uri()] == "rejected"; }))
        << "the session did not take the other device's decisions";
    // The store announces its changes once per turn of the event loop.
    QCoreApplication::processEvents();

    // Shown at once: b on the Rejected list, a undecided again; the photo
    // being looked at keeps the focus.
    EXPECT_EQ(model().rating(b->uri()), Rating::Reject);
    EXPECT_EQ(model().rating(a->uri()), std::nullopt);
    EXPECT_EQ(testing::urisOf(model().rejectedOrdered()), std::vector<std::string>{b->uri()});
    EXPECT_TRUE(model().keptOrdered().empty());
    EXPECT_EQ(testing::urisOf(model().rail()->railMembers()), (std::vector<std::string>{a->uri(), c->uri()}));
    EXPECT_EQ(model().rail()->focusedMemberURI().toStdString(), c->uri());
    EXPECT_FALSE(model().isFinished());

    // The user keeps c and finishes the stack: a, recommended, is kept; b
    // stays rejected.
    compare().rateFocusedPhoto(Rating::Keep);
    EXPECT_FALSE(compare().autoAdvancePending());
    compare().finishStackAndAdvance();
    ASSERT_EQ(review->queue().currentIDText(), QStringLiteral("s2"));
    const Decisions expected{{a->uri(), "kept"}, {b->uri(), "rejected"}, {c->uri(), "kept"}};
    EXPECT_EQ(decisionsOf(here()), expected);
    EXPECT_EQ(here().decision({a, b, c}), StackDecision::customKeep({a->uri(), c->uri()}));

    // And so the other device reads it.
    ASSERT_NO_FATAL_FAILURE(saveHere());
    EXPECT_EQ(seenByTheOtherDevice(), expected);
}

TEST_F(DecisionsFromAnotherDevice, MovingOnFromADecidedStackKeepsThem)
{
    // The stack was decided before the review opened.
    here().keep(a, false);
    here().keep(b, false);
    here().reject(c);
    here().setStackDecision(StackDecision::customKeep({a->uri(), b->uri()}), {a, b, c}, {a});
    ASSERT_NO_FATAL_FAILURE(saveHere());
    ASSERT_NO_FATAL_FAILURE(openReview());
    ASSERT_TRUE(model().isFinished());

    ASSERT_NO_FATAL_FAILURE(anotherDeviceRejectsBAndWithdrawsA());
    ASSERT_TRUE(runUntil([&] { return model().rating(b->uri()) == Rating::Reject; }))
        << "the review did not show the other device's reject";
    EXPECT_EQ(model().rating(a->uri()), std::nullopt);
    EXPECT_EQ(testing::urisOf(model().rail()->railMembers()), std::vector<std::string>{a->uri()});
    EXPECT_FALSE(model().isFinished());

    // Next stack: the stack is saved as it is now, which is undecided.
    compare().moveToAdjacentStack(1);
    ASSERT_EQ(review->queue().currentIDText(), QStringLiteral("s2"));
    const Decisions expected{{a->uri(), "withdrawn"}, {b->uri(), "rejected"}, {c->uri(), "rejected"}};
    EXPECT_EQ(decisionsOf(here()), expected);
    EXPECT_FALSE(here().isStackDecided(testing::urisOf(std::vector{a, b, c})));

    ASSERT_NO_FATAL_FAILURE(saveHere());
    EXPECT_EQ(seenByTheOtherDevice(), (Decisions{{b->uri(), "rejected"}, {c->uri(), "rejected"}, {a->uri(), "withdrawn"}}));
}

} // namespace
} // namespace pq::ui::review
