#include <functional>
#include <set>
#include <memory>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "decisions/decisionfixtures.h"
#include "decisions/reviewdecisionstore.h"
#include "platform/core/manualclock.h"
#include "platform/core/ownthread.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/photosdedupasset.h"

namespace pq::decisions {
namespace {

using testing::folderPhoto;
using testing::folderPhotos;
using testing::HeardOrderChanges;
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
    EXPECT_TRUE(isHidden(store, *a));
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
    EXPECT_EQ(store.liveAssetDecisions().at("file:b").rating.stored(), 2);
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
    EXPECT_FALSE(isHidden(store, *here));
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
    EXPECT_EQ(store.liveAssetDecisions().at("file:a").rating.stored(), 0);
    EXPECT_EQ(store.pendingKeepOrder(), (Order{"file:a"}));
    EXPECT_TRUE(store.pendingDeleteOrder().empty());
    EXPECT_FALSE(isHidden(store, *a));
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
    EXPECT_FALSE(isHidden(store, *a));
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
    EXPECT_EQ(store.liveAssetDecisions().at("L1").rating.stored(), 0);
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
    std::unique_ptr<ReviewDecisionStore::NextState> prepared;
    platform::OwnThread worker([&] {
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
    const HeardOrderChanges heard(store);
    const auto& staging = heard.staging;
    const auto& keeping = heard.keeping;
    store.adoptNext(*prepared, preparation);
    EXPECT_FALSE(store.isPreparing());
    EXPECT_EQ(store.pendingDeleteOrder(), (Order{"file:a", "file:b"}));
    EXPECT_EQ(store.pendingKeepOrder(), (Order{"file:c"}));
    EXPECT_EQ(store.seqCounter(), 20u);
    EXPECT_TRUE(isHidden(store, *a));
    EXPECT_TRUE(isHidden(store, *b));
    EXPECT_FALSE(isHidden(store, *c));
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
    // The views are told with the lists the worker made from the file, and
    // the photos decided meanwhile named, to be read from the store.
    const auto urisOf = [](const ReviewDecisionReader::OrderedPhotos& photos) {
        Order uris;
        for (const auto& photo : photos)
            uris.push_back(photo.asset->uri());
        return uris;
    };
    const auto sorted = [](Order uris) {
        std::sort(uris.begin(), uris.end());
        return uris;
    };
    ASSERT_EQ(staging.size(), 1u);
    ASSERT_EQ(keeping.size(), 1u);
    ASSERT_TRUE(staging[0].base && keeping[0].base);
    EXPECT_TRUE(staging[0].all);
    EXPECT_EQ(urisOf(*staging[0].base), (Order{"file:a"}));
    EXPECT_EQ(urisOf(*keeping[0].base), (Order{"file:c", "file:b"}));
    EXPECT_EQ((*keeping[0].base)[0].rating, std::optional<int>(0));
    EXPECT_EQ((*keeping[0].base)[0].number, 7u);
    // c was kept in the file and stays kept: the staged list names b only.
    EXPECT_EQ(sorted(staging[0].uris), (Order{"file:b"}));
    EXPECT_EQ(sorted(keeping[0].uris), (Order{"file:b", "file:c"}));
    // A decision after that names its photo alone.
    store.keep(a, true);
    QCoreApplication::processEvents();
    ASSERT_EQ(keeping.size(), 2u);
    EXPECT_FALSE(keeping[1].all || keeping[1].base);
    EXPECT_EQ(keeping[1].uris, (Order{"file:a"}));
    // The state it replaced is what `prepared` holds now.
    EXPECT_EQ(prepared->state.liveAssetDecisions.size(), 2u);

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
    store.adoptNext(*later, second);
    EXPECT_TRUE(store.isPreparing());
    store.adoptNext(*earlier, first);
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
        std::unique_ptr<ReviewDecisionStore::NextState> resolved;
        platform::OwnThread worker(
            [&] { resolved = ReviewDecisionStore::prepareParked(*snapshot, *index, {}, "DEV", clock); });
        worker.join();
        if (decideMeanwhile)
            store.keep(c, false);
        QCoreApplication::processEvents();
        const HeardOrderChanges heard(store);
        const auto& staging = heard.staging;
        store.resolveParkedDecisions(photos, {}, {}, *index, nullptr, *resolved, snapshot);
        QCoreApplication::processEvents();
        if (!decideMeanwhile) {
            // A few photos into an empty staged list are named one by one;
            // many go as the worker's list (ManyAreTakenInAsAFullRebuildWould).
            ASSERT_EQ(staging.size(), 1u);
            EXPECT_FALSE(staging[0].all || staging[0].base);
            EXPECT_EQ(staging[0].uris, store.pendingDeleteOrder());
        }

        EXPECT_EQ(store.parkedAssets().size(), eResolvedBefore ? 1u : 2u);
        Order kept = decideMeanwhile ? Order{"file:c", "file:b", "file:a", "file:d"} : Order{"file:b", "file:a", "file:d"};
        if (eResolvedBefore)
            kept.push_back("file:e");
        EXPECT_EQ(store.pendingKeepOrder(), kept);
        if (decideMeanwhile) {
            EXPECT_TRUE(store.pendingDeleteOrder().empty());
            EXPECT_FALSE(isHidden(store, *c));
        } else {
            EXPECT_EQ(store.pendingDeleteOrder(), (Order{"file:c"}));
            EXPECT_TRUE(isHidden(store, *c));
        }
        EXPECT_EQ(store.keepAssets().at("file:b"), b);
        EXPECT_TRUE(store.isAssetDecided("file:b"));
        EXPECT_FALSE(store.isApplyingDisk());
    }
}

// Many parked decisions resolved on a worker and taken in end as resolving
// them in place: into an empty store, into one with a few decisions of its
// own, with decisions made while the worker ran (of photos not parked, and
// of a parked one). The views are told with the worker's lists where those
// make the whole order, the store's own photos named over them.
TEST(ParkedResolvedOnAWorker, ManyAreTakenInAsAFullRebuildWould)
{
    constexpr int kPhotos = 2000;
    constexpr int kParked = 1800;
    sources::DedupAssetList photos;
    for (int i = 0; i < kPhotos; ++i)
        photos.push_back(folderPhoto("p" + std::to_string(i)));
    const auto at = [&](int i) { return photos[std::size_t(i)]; };
    ReviewDecisionsEnvelope envelope;
    // Below the file's newest: the store's own decisions fall among its
    // photos in the orders.
    envelope.seqCounter = kParked / 2;
    for (int i = 0; i < kParked; ++i) {
        // Equal numbers now and then: those go by uri.
        envelope.assets.push_back(decision({"local:" + at(i)->uri()}, i % 3 == 2 ? -1 : (i % 7 == 0 ? 1 : 0),
                                           std::uint64_t(kParked - i - (i % 13 == 0 ? 1 : 0)), kT - 60));
    }
    envelope.assets.push_back(decision({"local:file:gone"}, 0, 5, kT - 60));

    struct Case {
        const char* name;
        std::function<void(ReviewDecisionStore&)> own;
        std::function<void(ReviewDecisionStore&)> meanwhile;
        bool wholeLists;
    };
    const std::vector<Case> cases = {
        {"an empty store", {}, {}, true},
        {"a store with a few decisions of its own",
         [&](ReviewDecisionStore& store) {
             store.keep(at(1900), true);
             store.reject(at(1901));
             store.keep(at(1902), false);
         },
         {}, true},
        {"decisions made while the worker runs",
         {},
         [&](ReviewDecisionStore& store) {
             store.reject(at(1910));
             store.keep(at(1911), false);
         },
         true},
        {"a parked photo decided while the worker runs", {},
         [&](ReviewDecisionStore& store) { store.reject(at(4)); }, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        platform::ManualClock clock;
        // Resolved in place, all on this thread: the reference.
        ReviewDecisionStore whole{"DEV", clock};
        whole.applyEnvelope(envelope, {});
        if (test.own)
            test.own(whole);
        if (test.meanwhile)
            test.meanwhile(whole);
        whole.resolveParkedDecisions(photos, {}, {});
        struct Flags {
            bool hidden;
            bool favorite;
        };
        std::vector<Flags> flags;
        for (const auto& photo : photos)
            flags.push_back({isHidden(whole, *photo), isFavorite(whole, *photo)});

        ReviewDecisionStore store{"DEV", clock};
        store.applyEnvelope(envelope, {});
        if (test.own)
            test.own(store);
        QCoreApplication::processEvents();
        const HeardOrderChanges heard(store);
        const auto& staging = heard.staging;
        const auto& keeping = heard.keeping;
        const sources::DedupAssetList decided = [&] {
            sources::DedupAssetList out;
            for (const auto& photo : photos) {
                if (store.isAssetDecided(photo->uri()))
                    out.push_back(photo);
            }
            return out;
        }();
        const auto index = ReviewDecisionStore::makeResolvingIndex(photos, store.heldAssets(), {});
        const auto snapshot = store.parkedSnapshot();
        std::unique_ptr<ReviewDecisionStore::NextState> resolved;
        platform::OwnThread worker(
            [&] { resolved = ReviewDecisionStore::prepareParked(*snapshot, *index, {}, "DEV", clock); });
        if (test.meanwhile)
            test.meanwhile(store);
        worker.join();
        store.resolveParkedDecisions(photos, {}, {}, *index, &decided, *resolved, snapshot);
        QCoreApplication::processEvents();

        EXPECT_EQ(store.pendingDeleteOrder(), whole.pendingDeleteOrder());
        EXPECT_EQ(store.pendingKeepOrder(), whole.pendingKeepOrder());
        EXPECT_EQ(store.keepRatings(), whole.keepRatings());
        EXPECT_EQ(store.keepAssets(), whole.keepAssets());
        EXPECT_EQ(store.pendingAssets(), whole.pendingAssets());
        EXPECT_EQ(store.parkedAssets().size(), 1u);
        ASSERT_EQ(store.liveAssetDecisions().size(), whole.liveAssetDecisions().size());
        for (const auto& [uri, live] : whole.liveAssetDecisions()) {
            const auto it = store.liveAssetDecisions().find(uri);
            ASSERT_NE(it, store.liveAssetDecisions().end()) << uri;
            EXPECT_EQ(it->second.rating, live.rating) << uri;
            EXPECT_EQ(it->second.seq, live.seq) << uri;
            EXPECT_EQ(it->second.tombstone, live.tombstone) << uri;
        }
        for (std::size_t i = 0; i < photos.size(); ++i) {
            EXPECT_EQ(isHidden(store, *photos[i]), flags[i].hidden) << i;
            EXPECT_EQ(isFavorite(store, *photos[i]), flags[i].favorite) << i;
        }
        EXPECT_FALSE(store.isApplyingDisk());

        // What a view makes of the announcement: the worker's list with the
        // named photos as the store has them now.
        ASSERT_FALSE(staging.empty());
        ASSERT_FALSE(keeping.empty());
        for (const auto* told : {&staging.back(), &keeping.back()}) {
            const bool kept = told == &keeping.back();
            EXPECT_TRUE(told->all);
            EXPECT_EQ(bool(told->base), test.wholeLists);
            if (!told->base)
                continue;
            EXPECT_LE(told->uris.size(), 8u);
            const std::set<std::string> named(told->uris.begin(), told->uris.end());
            std::vector<std::pair<std::uint64_t, std::string>> shown;
            for (const auto* list : {told->base.get(), told->beside.get()}) {
                for (const auto& photo : list ? *list : ReviewDecisionReader::OrderedPhotos{}) {
                    if (!named.contains(photo.asset->uri()))
                        shown.emplace_back(photo.number, photo.asset->uri());
                }
            }
            const Order& order = kept ? store.pendingKeepOrder() : store.pendingDeleteOrder();
            for (const auto& uri : named) {
                if (std::find(order.begin(), order.end(), uri) != order.end())
                    shown.emplace_back(store.orderNumber(uri), uri);
            }
            std::sort(shown.begin(), shown.end(), [](const auto& x, const auto& y) {
                return x.first != y.first ? x.first > y.first : x.second < y.second;
            });
            Order uris;
            for (const auto& [number, uri] : shown)
                uris.push_back(uri);
            EXPECT_EQ(uris, order);
            if (told->beside) {
                EXPECT_TRUE(std::is_sorted(told->beside->begin(), told->beside->end(), [](const auto& x, const auto& y) {
                    return x.number != y.number ? x.number > y.number : x.asset->uri() < y.asset->uri();
                }));
            }
            if (kept) {
                for (const auto& photo : *told->base) {
                    if (!named.contains(photo.asset->uri())) {
                        EXPECT_EQ(photo.rating, storedRating(store.rating(photo.asset->uri())));
                    }
                }
            }
        }
    }
}

// A library's worth of decided photos given as new records is held a
// slice a turn: the rest follows in later turns, a decision made between
// slices stays, and a later pass drops what is left of an earlier one.
TEST(DecidedPhotosHeldAnew, ALibraryIsHeldInSlicesAndEndsAsTheLatestList)
{
    constexpr int kPhotos = 10000;
    // Each call makes new records of the same photos.
    const auto listOf = [] { return folderPhotos(kPhotos); };
    const sources::DedupAssetList first = listOf();
    platform::ManualClock clock;
    ReviewDecisionStore store{"DEV", clock};
    ReviewDecisionsEnvelope envelope;
    envelope.seqCounter = kPhotos;
    for (int i = 0; i < kPhotos; ++i)
        envelope.assets.push_back(decision({"local:" + first[std::size_t(i)]->uri()}, i % 10 == 9 ? -1 : 0,
                                           std::uint64_t(kPhotos - i)));
    store.applyEnvelope(envelope, first);
    QCoreApplication::processEvents();
    const Order staged = store.pendingDeleteOrder();
    const Order kept = store.pendingKeepOrder();
    ASSERT_EQ(staged.size(), std::size_t(kPhotos / 10));

    const sources::DedupAssetList second = listOf();
    const sources::DedupAssetList third = listOf();
    store.resolveParkedDecisions(second, {}, {}, nullptr, &second);
    // The first slice at once, the rest later.
    EXPECT_EQ(store.keepAssets().at(second[0]->uri()), second[0]);
    EXPECT_EQ(store.keepAssets().at(second[kPhotos - 2]->uri()), first[kPhotos - 2]);
    // Between slices: a kept photo staged with its record of the first list,
    // and a staged one withdrawn.
    store.reject(first[kPhotos - 3]);
    store.clearReject(second[kPhotos - 1]->uri());
    QCoreApplication::processEvents();
    // A later list before the slices are done: its own pass takes over.
    store.resolveParkedDecisions(third, {}, {}, nullptr, &third);
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();

    Order stagedNow = staged;
    std::erase(stagedNow, third[kPhotos - 1]->uri());
    stagedNow.insert(stagedNow.begin(), third[kPhotos - 3]->uri());
    Order keptNow = kept;
    std::erase(keptNow, third[kPhotos - 3]->uri());
    EXPECT_EQ(store.pendingDeleteOrder(), stagedNow);
    EXPECT_EQ(store.pendingKeepOrder(), keptNow);
    for (int i = 0; i < kPhotos; ++i) {
        const std::string& uri = third[std::size_t(i)]->uri();
        const auto& held = i % 10 == 9 || i == kPhotos - 3 ? store.pendingAssets() : store.keepAssets();
        if (i == kPhotos - 1) {
            EXPECT_FALSE(store.pendingAssets().contains(uri));
            continue;
        }
        ASSERT_TRUE(held.contains(uri)) << i;
        EXPECT_EQ(held.at(uri), third[std::size_t(i)]) << i;
    }
    EXPECT_EQ(store.rating(third[kPhotos - 3]->uri()), Rating::Reject);
    EXPECT_TRUE(isHidden(store, *third[kPhotos - 3]));
    EXPECT_FALSE(store.isApplyingDisk());
}

TEST_F(ResolvingTest, AnotherObjectOfAResolvedPhotoShowsItsDecision)
{
    ReviewDecisionsEnvelope envelope;
    envelope.assets = {decision({"local:file:a"}, 0, 1), decision({"local:file:b"}, 1, 2)};
    store.applyEnvelope(envelope, {folderPhoto("a"), folderPhoto("b")});
    // The fixture's objects of the same photos, never shown to the store.
    EXPECT_EQ(store.flags(*a), (PhotoFlags{false, false}));
    EXPECT_TRUE(isFavorite(store, *b));
    EXPECT_EQ(store.flags(*c), PhotoFlags{});
    EXPECT_EQ(c->imageInfo(), nullptr);
}

// A photo's flags are the store's decision, whatever record the photo holds
// later: a new analysis, a record read back from the catalog or the cache
// that was stored while the photo was decided otherwise.
TEST(PhotoFlags, ARecordPutInPlaceAfterADecisionShowsTheDecision)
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
            EXPECT_EQ(store.flags(*a), (PhotoFlags{c.hidden, c.favorite}));
            // And so is the record written.
            const kit::ImageInfo written = withFlags(*a->imageInfo(), store.flags(*a));
            EXPECT_EQ(written.isHidden, c.hidden);
            EXPECT_EQ(written.isFavorite, c.favorite);
            EXPECT_EQ(written.qualityScore, 0.5);
            EXPECT_EQ(written.analysisVersion, 2);
        }
    }
}

} // namespace
} // namespace pq::decisions
