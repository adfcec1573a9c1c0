// One group's analysis: progress steps by budget, the 0.2 s leaf-progress
// throttle, records kept in the catalog across sessions, outdated prints,
// photos without an image, and the order results are published in.
#include <QSignalSpy>

#include "decisions/reviewdecisionstore.h"
#include "kit/imageinfo.h"
#include "platform/vision/featureprint.h"
#include "session/catalogfront.h"
#include "session/support/scanfixture.h"
#include "storage/librarysqlitestore.h"
#include "support/qtwait.h"

namespace pq::session {
namespace {

using test::makeScope;

class GroupAnalysis : public test::ScanFixture {
protected:
    // Runs the scope's first group and returns the analysed counts of each
    // progress step, as its leaf progress hands them on (time passes beyond
    // the progress throttle after each).
    std::vector<qint64> analysedCounts(const test::ScopeTree& scope)
    {
        // The handler is connected before the scope begins, so no step is missed. It leaves out
        // the start (done is 0) and the stack building, and moves the clock on by the throttle's
        // interval after every signal, so that the next step is not held back. What remains is the
        // step size: seven photos in steps of three give 3, 6, 7.
        auto session = makeSession();
        std::vector<qint64> counts;
        QObject::connect(&session->scan(), &ScanFront::leafScanProgressChanged, session.get(), [&] {
            const auto& leaf = session->scan().leafScanProgress();
            if (leaf && !leaf->isFindingStacks && leaf->done > 0)
                counts.push_back(leaf->done);
            m_clock.advance(ScanRunner::leafProgressMinInterval);
        });
        session->beginScope(scope.tree, std::nullopt);
        EXPECT_TRUE(scanEnds());
        return counts;
    }
};

// The power supplies decide how many photos make one step: three on mains, one on battery. The
// last step is cut to what is left, so seven photos on mains end with a step of one.
TEST_F(GroupAnalysis, ProgressStepFollowsTheBudget)
{
    const struct {
        std::vector<platform::PowerSupply> supplies;
        std::vector<qint64> counts;
    } cases[] = {
        {platform::FakePowerMonitor::desktopOnMains(), {3, 6, 7}},
        {platform::FakePowerMonitor::laptopOnBattery(), {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const auto& c : cases) {
        m_power.setPowerSupplies(c.supplies);
        EXPECT_EQ(analysedCounts(makeScope({7})), c.counts);
        EXPECT_EQ(m_session->phase(), PelloquintSession::Phase::ready());
        // Clears the fixture between the cases. The framework calls TearDown again after the test,
        // so it has to bear being run more than once on the same fixture.
        TearDown();
    }
}

TEST_F(GroupAnalysis, LeafProgressAtMostEveryFifthOfASecondAndTheListEveryThreeQuarters)
{
    // One photo at a time, 0.1 s per image request.
    m_power.setPowerSupplies(platform::FakePowerMonitor::laptopOnBattery());
    auto session = makeSession();
    // The clock moves only here, so photo n is requested at n tenths of a second. Leaf progress,
    // allowed every 0.2 s, then falls on the even photos. The list, allowed every 0.75 s, waits
    // for photo 8, as photo 7 is only at 0.7 s.
    m_onRequest = [this](const sources::DedupAsset&) { m_clock.advance(std::chrono::milliseconds(100)); };
    const auto scope = makeScope({10});
    std::vector<std::optional<PelloquintSession::LeafScanProgress>> leaves;
    QObject::connect(&session->scan(), &ScanFront::leafScanProgressChanged, session.get(),
                     [&] { leaves.push_back(session->scan().leafScanProgress()); });
    session->beginScope(scope.tree, std::nullopt);
    // The spy starts after beginScope has returned, so a change signalled during that call would
    // not be in its count.
    QSignalSpy lists(session.get(), &PelloquintSession::groupScansChanged);
    ASSERT_TRUE(scanEnds());

    std::vector<std::int64_t> done;
    // Folds each state into one number for the comparison below: the count while analysing, the
    // negated count while stacks are built, and 999 once the progress is cleared.
    for (const auto& leaf : leaves)
        done.push_back(leaf ? (leaf->isFindingStacks ? -leaf->done : leaf->done) : 999);
    // 0 at the start, then every other photo, the last always, -10 while the
    // stacks are built, then cleared.
    EXPECT_EQ(done, (std::vector<std::int64_t>{0, 2, 4, 6, 8, 10, -10, 999}));
    // Start (t 0), photo 8 (t 0.8) and the forced final publish.
    EXPECT_EQ(lists.count(), 3);
    EXPECT_TRUE(session->groupScans().begin()->second.phase.isFinal());
}

TEST_F(GroupAnalysis, RecordsInTheCatalogAreNotAnalysedAgain)
{
    // Each run gets a source id of its own, so that a repeated run in the same process does not
    // find the records of the one before and request nothing in its first half.
    static int run = 0;
    const std::string sourceId = "scan.test.catalog-reuse." + std::to_string(++run);
    {
        auto session = makeSession(sourceId);
        const auto scope = makeScope({4});
        session->beginScope(scope.tree, std::nullopt);
        ASSERT_TRUE(scanEnds());
        EXPECT_EQ(m_requests, 4);
        for (const auto& asset : scope.groups[0])
            EXPECT_TRUE(hasCurrentRecord(*asset));
        session->resetScan();
    }
    // The block's own pointer is gone already; this drops the fixture's too, so that the second
    // session does not share its life with the first.
    m_session.reset();
    // The condition is never true, so this handles events for the full 50 ms and gives work left
    // by the first session time to end.
    pq::test::processEventsUntil([] { return false; }, 50);
    // Same photos as new objects: their records come from the catalog.
    auto session = makeSession(sourceId);
    const auto scope = makeScope({4});
    session->beginScope(scope.tree, std::nullopt);
    ASSERT_TRUE(scanEnds());
    // The counter runs on from the first session: still 4 means that the second one requested no
    // image.
    EXPECT_EQ(m_requests, 4);
    EXPECT_TRUE(session->scanStorage().begin()->second.phase.isFinal());
}

TEST_F(GroupAnalysis, AnOutdatedPrintRevisionIsAnalysedAgain)
{
    auto session = makeSession();
    const auto scope = makeScope({3});
    kit::ImageInfo old;
    old.analysisVersion = 2;
    old.featurePrint = std::vector<std::uint8_t>(16, 1);
    // Relative to the current revision, so the record stays outdated when that number is raised.
    // The first photo has this old print, the second a current one and the third no record at all,
    // hence requests for the first and third only.
    old.featurePrintRevision = vision::kFeaturePrintRevision - 1;
    scope.groups[0][0]->setImageInfo(old);
    kit::ImageInfo current = old;
    current.featurePrintRevision = vision::kFeaturePrintRevision;
    scope.groups[0][1]->setImageInfo(current);
    session->beginScope(scope.tree, std::nullopt);
    ASSERT_TRUE(scanEnds());
    EXPECT_EQ(m_requested, (std::vector<std::string>{scope.groups[0][0]->uri(), scope.groups[0][2]->uri()}));
    EXPECT_EQ(scope.groups[0][0]->imageInfo()->featurePrintRevision, vision::kFeaturePrintRevision);
}

// The records an analysis makes are written with the decisions as they are
// when it ends: a rating made before, and not a rating withdrawn since the
// photo's old record was stored.
TEST_F(GroupAnalysis, NewRecordsShowTheDecisionsOfTheirPhotos)
{
    auto session = makeSession();
    const auto scope = makeScope({4});
    const sources::DedupAssetList& photos = scope.groups[0];
    decisions::ReviewDecisionStore& store = *session->decisions().store();
    store.rate(photos[0], decisions::Rating::Favorite);
    store.rate(photos[1], decisions::Rating::Reject);
    store.rate(photos[2], decisions::Rating::Reject);
    store.clear(photos[2]);
    // This record still carries the rejection that was withdrawn above. An analysis that copied
    // the flags of the old record, instead of asking the decision store, would write the photo as
    // hidden.
    kit::ImageInfo storedWhileRejected;
    storedWhileRejected.analysisVersion = 1;
    storedWhileRejected.isHidden = true;
    storedWhileRejected.isFavorite = false;
    photos[2]->setImageInfo(storedWhileRejected);
    session->beginScope(scope.tree, std::nullopt);
    ASSERT_TRUE(scanEnds());

    // In photo order: favourite, rejected, rejected and then cleared, never rated. A rejection
    // sets favorite to false, whereas a photo without a decision has no value there, so the
    // cleared photo has to look like the one never rated.
    const struct {
        bool hidden;
        std::optional<bool> favorite;
    } expected[] = {{false, true}, {true, false}, {false, std::nullopt}, {false, std::nullopt}};
    std::vector<std::string> uris;
    for (const auto& photo : photos)
        uris.push_back(photo->uri());
    // The records the catalog keeps are written with them.
    auto reading = session->catalog().store()->loadImageInfo(uris);
    ASSERT_TRUE(pq::test::processEventsUntil([&] { return reading.isFinished(); }));
    const auto written = reading.result();
    for (std::size_t i = 0; i < photos.size(); ++i) {
        SCOPED_TRACE(photos[i]->uri());
        ASSERT_TRUE(photos[i]->imageInfo());
        EXPECT_TRUE(hasCurrentRecord(*photos[i]));
        EXPECT_EQ(store.flags(*photos[i]), (decisions::PhotoFlags{expected[i].hidden, expected[i].favorite}));
        const auto record = written.find(photos[i]->uri());
        ASSERT_NE(record, written.end());
        EXPECT_EQ(record->second.isHidden, expected[i].hidden);
        EXPECT_EQ(record->second.isFavorite, expected[i].favorite);
    }
}

TEST_F(GroupAnalysis, APhotoWithoutAnImageKeepsTheGroupFromCountingAsFinishedForTheCaches)
{
    auto session = makeSession();
    const auto scope = makeScope({3, 2});
    // Refuses one photo of the second group. That group still reaches a final phase, so the phase
    // alone does not tell that something is missing; hasMissingImages does, and the refused photo
    // is left without a record.
    m_refused.insert(scope.groups[1][0]->uri());
    session->beginScope(scope.tree, std::nullopt);
    ASSERT_TRUE(scanEnds());
    const std::string missing = GroupScanSnapshot::groupID(scope.groups[1]);
    const std::string complete = GroupScanSnapshot::groupID(scope.groups[0]);
    EXPECT_TRUE(session->scanStorage().at(missing).phase.isFinal());
    EXPECT_TRUE(session->hasMissingImages(missing));
    EXPECT_FALSE(session->hasMissingImages(complete));
    EXPECT_FALSE(scope.groups[1][0]->imageInfo());
}

TEST_F(GroupAnalysis, ManyPhotosInParallelPublishInListOrder)
{
    const auto scope = makeScope({40});
    const std::vector<qint64> counts = analysedCounts(scope);
    // Steps of three up to 39, then the single photo left: 3, 6, ... 39, 40. A lost, repeated or
    // reordered step would break the sequence.
    std::vector<qint64> expected;
    for (qint64 done = 3; done < 40; done += 3)
        expected.push_back(done);
    expected.push_back(40);
    EXPECT_EQ(counts, expected);
    for (const auto& asset : scope.groups[0])
        EXPECT_TRUE(hasCurrentRecord(*asset));
}

TEST_F(GroupAnalysis, AnEmptyGroupEndsEmptyAfterAnalysingNothing)
{
    // Calls analyzeGroup directly with an item that has an id but no photos. The group must still
    // get an entry in the scan storage, with the phase empty, and no image may be requested.
    auto session = makeSession();
    PelloquintSession::GroupWorkItem item;
    item.id = "empty";
    bool done = false;
    // The task writes to locals of this test through references, so the test waits for done before
    // it reads the result.
    session->startTask([&](std::shared_ptr<PelloquintSession> self, std::stop_token stop) -> QCoro::Task<> {
        co_await self->analyzeGroup(item, self->runner().generation(), stop);
        done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(session->scanStorage().at("empty").phase, GroupScanPhase::empty());
    EXPECT_EQ(m_requests, 0);
}

} // namespace
} // namespace pq::session
