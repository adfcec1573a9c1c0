#include <functional>
#include <memory>
#include <thread>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "decisions/decisionfixtures.h"
#include "decisions/reviewdecisionstore.h"
#include "platform/core/manualclock.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/photosdedupasset.h"

namespace pq::decisions {
namespace {

using testing::folderPhoto;
using testing::isFavorite;
using testing::isHidden;
using Order = std::vector<std::string>;

constexpr double kT = 1767225600.0;

PersistedAssetDecision decision(std::vector<std::string> wires, int rating, std::uint64_t seq, double at = kT,
                                bool tombstone = false, std::string device = "OTHER")
{
    return {DecisionIdentity{std::move(wires)}, rating, seq, kit::Date{at}, std::move(device), tombstone};
}

DecisionIdentity identityOf(const sources::DedupAssetRef& asset)
{
    return DecisionIdentity::of(*asset, {});
}

bool identityHolds(const DecisionIdentity& identity, const std::string& wire)
{
    return std::find(identity.wires.begin(), identity.wires.end(), wire) != identity.wires.end();
}

class ResolvingTest : public testing::StoreWithThreePhotos {};

TEST_F(ResolvingTest, AppliesParksAndOrders)
{
    ReviewDecisionsEnvelope envelope;
    envelope.seqCounter = 10;
    envelope.assets = {
        decision({"local:file:a"}, -1, 5),
        decision({"local:file:b"}, -1, 9),
        decision({"path:/card/c"}, 0, 7),
        decision({"local:file:gone"}, 0, 8),
        decision({"time:1"}, 0, 3),
    };
    store.applyEnvelope(envelope, {a, b, c});
    EXPECT_EQ(store.pendingDeleteOrder(), (Order{"file:b", "file:a"}));
    EXPECT_EQ(store.pendingKeepOrder(), (Order{"file:c"}));
    EXPECT_EQ(store.seqCounter(), 10u);
    EXPECT_EQ(store.parkedAssets().size(), 2u);
    EXPECT_TRUE(isHidden(*a));
    // The live identity carries the stored wires the photo owns and its own keys.
    EXPECT_EQ(store.liveAssetDecisions().at("file:c").identity, identityOf(c));
    EXPECT_FALSE(store.isApplyingDisk());
}

TEST_F(ResolvingTest, TombstonesAndUnknownRatings)
{
    ReviewDecisionsEnvelope envelope;
    envelope.assets = {decision({"local:file:a"}, -1, 5, kT, true), decision({"local:file:b"}, 2, 6)};
    store.applyEnvelope(envelope, {a, b});
    EXPECT_TRUE(store.isTombstoned("file:a"));
    EXPECT_EQ(store.liveAssetDecisions().at("file:b").rating, 2);
    EXPECT_TRUE(store.pendingDeleteOrder().empty());
    EXPECT_TRUE(store.pendingKeepOrder().empty());
    EXPECT_EQ(a->imageInfo(), nullptr);
    EXPECT_EQ(b->imageInfo(), nullptr);
}

// Another machine's photo that shares only its file name with one here (two
// cards both have an IMG_0001.JPG): neither its rejection nor its stack's
// reach the photo here; they wait for the photo itself.
TEST_F(ResolvingTest, SharingOnlyAFileNameNamesNoPhoto)
{
    const auto fileIn = [](const std::string& folder) {
        sources::FolderDedupAsset::Fields fields;
        fields.rootId = QString::fromStdString(folder);
        fields.sourceFilePath = QString::fromStdString("/" + folder + "/IMG_0001.JPG");
        fields.fileReferenceURI = "file:" + folder + "/IMG_0001.JPG";
        fields.relativePath = QString::fromStdString(folder + "/IMG_0001.JPG");
        fields.fileName = QStringLiteral("IMG_0001.JPG");
        fields.pixelSize = {100, 100};
        return sources::FolderDedupAsset::make(fields);
    };
    const auto there = fileIn("Trip");
    const auto here = fileIn("Family");

    PersistedStackRecord stack;
    stack.decision.kind = StackDecision::Kind::customKeep;
    stack.decision.wires = {identityOf(a).wires.front()};
    stack.memberIdentities = {identityOf(a), identityOf(there)};
    stack.recommendedIdentities = {identityOf(a)};
    stack.stackKey = stackKey(stack.memberIdentities);
    stack.updatedAt = kit::Date{kT};
    stack.updatedByDeviceId = "OTHER";

    ReviewDecisionsEnvelope envelope;
    envelope.assets = {PersistedAssetDecision{identityOf(there), -1, 1, kit::Date{kT}, "OTHER", false}};
    envelope.stacks = {stack};
    store.applyEnvelope(envelope, {a, here});
    EXPECT_TRUE(store.pendingDeleteOrder().empty());
    EXPECT_FALSE(store.isAssetDecided(here->uri()));
    EXPECT_FALSE(isHidden(*here));
    EXPECT_EQ(store.parkedAssets().size(), 1u);
    EXPECT_EQ(store.parkedStacks().size(), 1u);

    // The photo itself turns up: both resolve to it.
    store.resolveParkedDecisions({a, here, there}, {}, {});
    EXPECT_EQ(store.pendingDeleteOrder(), (Order{there->uri()}));
    EXPECT_TRUE(store.parkedAssets().empty());
    EXPECT_TRUE(store.parkedStacks().empty());
    EXPECT_FALSE(store.isAssetDecided(here->uri()));
}

// Two persisted decisions that resolve to one photo: the newer wins, not the
// one that comes last in the file.
TEST_F(ResolvingTest, TwoDecisionsForOnePhotoCombineNewestFirst)
{
    ReviewDecisionsEnvelope envelope;
    envelope.assets = {decision({"local:file:a"}, 0, 9, kT + 10), decision({"path:/card/a"}, -1, 4, kT)};
    store.applyEnvelope(envelope, {a});
    EXPECT_EQ(store.liveAssetDecisions().at("file:a").rating, 0);
    EXPECT_EQ(store.pendingKeepOrder(), (Order{"file:a"}));
    EXPECT_TRUE(store.pendingDeleteOrder().empty());
    EXPECT_FALSE(isHidden(*a));
}

// A "keep these" decision made on another machine, where the photos had
// other uris: its keep wires are placed through the member identities.
TEST_F(ResolvingTest, CustomKeepSurvivesAnotherMachine)
{
    const auto oldA = folderPhoto("a", "old:a");
    const auto oldB = folderPhoto("b", "old:b");
    PersistedStackRecord record;
    record.decision = {PersistedStackDecision::Kind::customKeep, {"local:old:a"}};
    record.memberIdentities = {identityOf(oldA), identityOf(oldB)};
    record.updatedAt = kit::Date{kT};
    record.updatedByDeviceId = "OTHER";
    ReviewDecisionsEnvelope envelope;
    envelope.stacks = {record};
    store.applyEnvelope(envelope, {a, b});
    EXPECT_TRUE(store.parkedStacks().empty());
    EXPECT_EQ(store.pendingDeleteOrder(), (Order{"file:b"}));
    EXPECT_EQ(store.pendingKeepOrder(), (Order{"file:a"}));
    EXPECT_FALSE(isHidden(*a));
    EXPECT_EQ(store.decision({a, b}), StackDecision::customKeep({"file:a"}));

    // A keep wire that names no member waits; nobody is rejected.
    record.decision.wires = {"local:unknown"};
    envelope.stacks = {record};
    store.applyEnvelope(envelope, {a, b});
    EXPECT_EQ(store.parkedStacks().size(), 1u);
    EXPECT_TRUE(store.pendingDeleteOrder().empty());
}

TEST_F(ResolvingTest, StackMembersResolveThroughHeldPhotos)
{
    store.reject(c);
    PersistedStackRecord record;
    record.decision.kind = PersistedStackDecision::Kind::keepAll;
    record.memberIdentities = {identityOf(a), identityOf(c)};
    record.updatedAt = kit::Date{kT};
    PersistedStackRecord unmatched = record;
    unmatched.memberIdentities.push_back(DecisionIdentity{{"local:nowhere"}});
    PersistedStackRecord empty = record;
    empty.memberIdentities.clear();
    ReviewDecisionsEnvelope envelope;
    envelope.assets = {decision({"local:file:c"}, -1, 1)};
    envelope.stacks = {record, unmatched, empty};
    store.applyEnvelope(envelope, {a});
    // The decision searches the given photos only; the stack, whose record
    // then decides the photo, also the held ones.
    EXPECT_EQ(store.keepAssets().at("file:c"), c);
    EXPECT_EQ(store.parkedStacks(), (std::vector<PersistedStackRecord>{unmatched, empty}));
    EXPECT_EQ(store.records().size(), 1u);
}

TEST_F(ResolvingTest, ParkedDecisionsResolveLaterWithoutBeatingNewerOnes)
{
    ReviewDecisionsEnvelope envelope;
    envelope.assets = {decision({"cloud:X"}, -1, 4, kT), decision({"cloud:Y"}, -1, 5, kT)};
    store.applyEnvelope(envelope, {a});
    ASSERT_EQ(store.parkedAssets().size(), 2u);
    QCoreApplication::processEvents();

    int changed = 0;
    QObject::connect(&store, &ReviewDecisionStore::changed, [&] { ++changed; });
    // Nothing to resolve: no notification, but the photo objects are swapped in.
    store.resolveParkedDecisions({a}, {}, {});
    QCoreApplication::processEvents();
    EXPECT_EQ(changed, 0);

    // The user keeps a library photo, known by its local identifier only,
    // after the parked reject was made; then its cloud identifier arrives.
    sources::PhotoLibraryAsset library;
    library.localIdentifier = "L1";
    const sources::DedupAssetRef photo = sources::PhotosDedupAsset::make(library);
    clock.advance(std::chrono::seconds(10));
    store.keep(photo, false);
    EXPECT_EQ(store.parkedAssets().size(), 2u);
    store.resolveParkedDecisions({a, photo}, {{"L1", "X"}}, {{"X", "L1"}});
    EXPECT_EQ(store.parkedAssets().size(), 1u);
    EXPECT_EQ(store.liveAssetDecisions().at("L1").rating, 0);
    EXPECT_EQ(store.pendingKeepOrder(), (Order{"L1"}));
    EXPECT_TRUE(store.pendingDeleteOrder().empty());
    EXPECT_TRUE(identityHolds(store.liveAssetDecisions().at("L1").identity, "cloud:X"));
}

// A loaded file resolved on a worker: the store shows the state before
// until the prepared one is taken whole in one call; a decision made
// meanwhile is laid over it, the newer of the two winning, and its save,
// held while the file was resolved, follows.
TEST_F(ResolvingTest, APreparedStateIsTakenWholeWithTheDecisionsMadeMeanwhileOverIt)
{
    int saves = 0;
    store.setSaveAction([&] { ++saves; });
    ReviewDecisionsEnvelope envelope;
    envelope.seqCounter = 20;
    envelope.assets = {decision({"local:file:a"}, -1, 5, kT - 60), decision({"local:file:b"}, 0, 6, kT - 60),
                       decision({"local:file:c"}, 0, 7, kT + 60)};
    const sources::DedupAssetList photos{a, b, c};

    const std::uint64_t preparation = store.beginPreparing();
    std::unique_ptr<ReviewDecisionStore::Prepared> prepared;
    std::thread worker([&] {
        const auto index = ReviewDecisionStore::makeResolvingIndex(photos, {}, {});
        prepared = ReviewDecisionStore::prepareEnvelope(envelope, *index, {}, {}, "DEV", clock);
    });
    // b after the file's keep, c before the file's keep.
    store.reject(b);
    store.reject(c);
    worker.join();
    QCoreApplication::processEvents();
    Order staged = store.pendingDeleteOrder();
    std::sort(staged.begin(), staged.end());
    EXPECT_EQ(staged, (Order{"file:b", "file:c"}));
    EXPECT_FALSE(store.liveAssetDecisions().contains("file:a"));
    EXPECT_FALSE(store.isSaveScheduled());

    int changes = 0;
    QObject::connect(&store, &ReviewDecisionStore::changed, [&] { ++changes; });
    store.adoptPrepared(*prepared, preparation);
    EXPECT_FALSE(store.isPreparing());
    EXPECT_EQ(store.pendingDeleteOrder(), (Order{"file:a", "file:b"}));
    EXPECT_EQ(store.pendingKeepOrder(), (Order{"file:c"}));
    EXPECT_EQ(store.seqCounter(), 20u);
    EXPECT_TRUE(isHidden(*a));
    EXPECT_TRUE(isHidden(*b));
    EXPECT_FALSE(isHidden(*c));
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
    // The state it replaced is what `prepared` holds now.
    EXPECT_EQ(prepared->liveAssetDecisions.size(), 2u);

    ASSERT_TRUE(store.isSaveScheduled());
    clock.advance(ReviewDecisionStore::saveDebounce);
    EXPECT_EQ(saves, 1);
}

// Two reads prepared at once: the later read's state stays, whichever is
// taken last; with nothing decided meanwhile no save follows.
TEST_F(ResolvingTest, OfTwoPreparedStatesTheLaterReadStays)
{
    int saves = 0;
    store.setSaveAction([&] { ++saves; });
    const sources::DedupAssetList photos{a, b};
    const auto index = ReviewDecisionStore::makeResolvingIndex(photos, {}, {});
    ReviewDecisionsEnvelope older;
    older.assets = {decision({"local:file:a"}, -1, 1)};
    ReviewDecisionsEnvelope newer;
    newer.assets = {decision({"local:file:a"}, -1, 1), decision({"local:file:b"}, -1, 2)};

    const std::uint64_t first = store.beginPreparing();
    const std::uint64_t second = store.beginPreparing();
    auto later = ReviewDecisionStore::prepareEnvelope(newer, *index, {}, {}, "DEV", clock);
    auto earlier = ReviewDecisionStore::prepareEnvelope(older, *index, {}, {}, "DEV", clock);
    store.adoptPrepared(*later, second);
    EXPECT_TRUE(store.isPreparing());
    store.adoptPrepared(*earlier, first);
    EXPECT_FALSE(store.isPreparing());
    EXPECT_EQ(store.pendingDeleteOrder(), (Order{"file:b", "file:a"}));
    EXPECT_FALSE(store.isSaveScheduled());
}

// Parked decisions resolved on a worker are taken in with the orders
// merged (a few new photos into a longer order, and many into a short one),
// as resolving them in place gives; a decision made meanwhile that takes a
// parked one off the list has them resolved in place instead.
TEST(ParkedResolvedOnAWorker, AreTakenInAsResolvingInPlaceWould)
{
    for (const auto& [decideMeanwhile, eResolvedBefore] :
         {std::pair{false, false}, std::pair{false, true}, std::pair{true, true}}) {
        SCOPED_TRACE(::testing::Message() << decideMeanwhile << eResolvedBefore);
        platform::ManualClock clock;
        ReviewDecisionStore store{"DEV", clock};
        const auto a = folderPhoto("a");
        const auto b = folderPhoto("b");
        const auto c = folderPhoto("c");
        const auto d = folderPhoto("d");
        const auto e = folderPhoto("e");
        ReviewDecisionsEnvelope envelope;
        envelope.seqCounter = 10;
        envelope.assets = {decision({"local:file:a"}, 0, 5, kT - 60), decision({"local:file:b"}, 0, 9, kT - 60),
                           decision({"local:file:c"}, -1, 7, kT - 60), decision({"local:file:gone"}, 0, 8, kT - 60),
                           decision({"local:file:d"}, 0, 3, kT - 60), decision({"local:file:e"}, 0, 1, kT - 60)};
        store.applyEnvelope(envelope, eResolvedBefore ? sources::DedupAssetList{a, e} : sources::DedupAssetList{a});
        ASSERT_EQ(store.parkedAssets().size(), eResolvedBefore ? 4u : 5u);

        const sources::DedupAssetList photos = eResolvedBefore ? sources::DedupAssetList{a, b, c, d, e}
                                                               : sources::DedupAssetList{a, b, c, d};
        const auto index = ReviewDecisionStore::makeResolvingIndex(photos, store.heldAssets(), {});
        const auto snapshot = store.parkedSnapshot();
        std::unique_ptr<ReviewDecisionStore::Prepared> resolved;
        std::thread worker([&] { resolved = ReviewDecisionStore::prepareParked(*snapshot, *index, {}, "DEV", clock); });
        worker.join();
        if (decideMeanwhile)
            store.keep(c, false);
        store.resolveParkedDecisions(photos, {}, {}, *index, nullptr, *resolved, snapshot);

        EXPECT_EQ(store.parkedAssets().size(), eResolvedBefore ? 1u : 2u);
        Order kept = decideMeanwhile ? Order{"file:c", "file:b", "file:a", "file:d"} : Order{"file:b", "file:a", "file:d"};
        if (eResolvedBefore)
            kept.push_back("file:e");
        EXPECT_EQ(store.pendingKeepOrder(), kept);
        if (decideMeanwhile) {
            EXPECT_TRUE(store.pendingDeleteOrder().empty());
            EXPECT_FALSE(isHidden(*c));
        } else {
            EXPECT_EQ(store.pendingDeleteOrder(), (Order{"file:c"}));
            EXPECT_TRUE(isHidden(*c));
        }
        EXPECT_EQ(store.keepAssets().at("file:b"), b);
        EXPECT_TRUE(store.isAssetDecided("file:b"));
        EXPECT_FALSE(store.isApplyingDisk());
    }
}

TEST_F(ResolvingTest, LiveRatingsNotifyOnlyWhenSomethingChanged)
{
    ReviewDecisionsEnvelope envelope;
    envelope.assets = {decision({"local:file:a"}, 0, 1), decision({"local:file:b"}, 1, 2)};
    store.applyEnvelope(envelope, {folderPhoto("a"), folderPhoto("b")});
    QCoreApplication::processEvents();
    int changed = 0;
    QObject::connect(&store, &ReviewDecisionStore::changed, [&] { ++changed; });
    // Freshly loaded records of the same photos.
    store.applyLiveRatings({a, b, c});
    QCoreApplication::processEvents();
    EXPECT_EQ(changed, 1);
    ASSERT_NE(a->imageInfo(), nullptr);
    EXPECT_FALSE(isHidden(*a));
    EXPECT_TRUE(isFavorite(*b));
    EXPECT_EQ(c->imageInfo(), nullptr);
    store.applyLiveRatings({a, b, c});
    QCoreApplication::processEvents();
    EXPECT_EQ(changed, 1);
}

// A photo's flags are the store's decision, whatever record the photo holds
// later: a new analysis, a record read back from the catalog or the cache
// that was stored while the photo was decided otherwise.
TEST(LiveRatings, ARecordPutInPlaceAfterADecisionShowsTheDecision)
{
    struct Case {
        const char* name;
        std::function<void(ReviewDecisionStore&, const sources::DedupAssetRef&, const sources::DedupAssetRef&)> decide;
        bool hidden;
        std::optional<bool> favorite;
    };
    const Case cases[] = {
        {"rejected", [](auto& store, auto& a, auto&) { store.rate(a, Rating::Reject); }, true, false},
        {"kept", [](auto& store, auto& a, auto&) { store.rate(a, Rating::Keep); }, false, false},
        {"favourite", [](auto& store, auto& a, auto&) { store.rate(a, Rating::Favorite); }, false, true},
        {"favourite on another device",
         [](auto& store, auto& a, auto&) {
             ReviewDecisionsEnvelope envelope;
             envelope.seqCounter = 5;
             envelope.assets = {decision({"local:file:a"}, 1, 5)};
             store.applyEnvelope(envelope, {a});
         },
         false, true},
        {"rejected by a stack decision",
         [](auto& store, auto& a, auto& b) {
             store.setStackDecision(StackDecision::acceptedRecommended(), {a, b}, {b});
         },
         true, false},
        {"withdrawn",
         [](auto& store, auto& a, auto&) {
             store.rate(a, Rating::Reject);
             store.clear(a);
         },
         false, std::nullopt},
        {"withdrawn on another device",
         [](auto& store, auto& a, auto&) {
             store.rate(a, Rating::Favorite);
             ReviewDecisionsEnvelope envelope;
             envelope.seqCounter = 9;
             envelope.assets = {decision({"local:file:a"}, 1, 9, kT, true)};
             store.applyEnvelope(envelope, {a});
         },
         false, std::nullopt},
    };
    kit::ImageInfo analysed;
    analysed.qualityScore = 0.5;
    analysed.analysisVersion = 2;
    kit::ImageInfo storedHidden = analysed;
    storedHidden.isHidden = true;
    storedHidden.isFavorite = false;
    kit::ImageInfo storedFavourite = analysed;
    storedFavourite.isFavorite = true;
    const std::pair<const char*, kit::ImageInfo> records[] = {
        {"a new analysis", analysed}, {"stored hidden", storedHidden}, {"stored favourite", storedFavourite}};
    for (const Case& c : cases) {
        for (const auto& [recordName, record] : records) {
            SCOPED_TRACE(std::string(c.name) + ", then " + recordName);
            platform::ManualClock clock;
            ReviewDecisionStore store("DEV", clock);
            const auto a = folderPhoto("a");
            const auto b = folderPhoto("b");
            c.decide(store, a, b);
            a->setImageInfo(record);
            const auto shown = a->imageInfo();
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->isHidden, c.hidden);
            EXPECT_EQ(shown->isFavorite, c.favorite);
            EXPECT_EQ(shown->qualityScore, 0.5);
            EXPECT_EQ(shown->analysisVersion, 2);
        }
    }
}

} // namespace
} // namespace pq::decisions
