// The rails host's controller over a real session: lists from the store or
// the screen's live lists, undo routing, and the commit flow from the setup
// sheets through the confirmation to the summary, with scripted, failing
// and held destinations, and once end to end into a real Trash.
#include "ui/rails/decisionrailscontroller.h"

#include <map>

#include <QFileInfo>
#include <QSignalSpy>

#include "decisions/reviewdecisionstore.h"
#include "destinations/folders/folderrejectdestination.h"
#include "platform/core/mainthread.h"
#include "platform/core/ownthread.h"
#include "platform/photolibrary/photolibrary.h"
#include "sources/folders/folderbookmarkstore.h"
#include "sources/folders/localfoldersource.h"
#include "sources/photos/applephotossource.h"
#include "ui/common/scriptedalertpresenter.h"
#include "ui/common/scriptedfolderchooser.h"
#include "ui/rails/commiterroralert.h"

#include "ui/rails/railssession.h"

namespace pq::ui::rails::test {
namespace {

using decisions::Rating;

// The rows are read in model order, so comparing two results checks the order of a rail as well as
// its members.
std::vector<std::string> urisOf(const DecisionAssetListModel& model)
{
    std::vector<std::string> uris;
    for (const auto& entry : model.entries())
        uris.push_back(entry.uri());
    return uris;
}

// One element per row, in the same order as urisOf, so the two vectors can be read side by side. A
// row without a rating stays an empty optional and does not compare equal to a row that has one.
std::vector<std::optional<int>> ratingsOf(const DecisionAssetListModel& model)
{
    std::vector<std::optional<int>> ratings;
    for (const auto& entry : model.entries())
        ratings.push_back(entry.rating);
    return ratings;
}

// The photos of each source the list counts, as the words of a commit see them.
std::map<QString, std::size_t> countsOf(const DecisionAssetListModel& model)
{
    // A sorted map compares by key and value, so the order in which the model hands out its source
    // counts cannot make two equal rails look different. Only the count of each source is taken;
    // whatever else its entry holds is left out of the comparison.
    std::map<QString, std::size_t> counts;
    for (const auto& [id, source] : model.sourceCounts())
        counts[id] = source.count;
    return counts;
}

// Adds to the session fixture what the rails tests share: controllers made over the one session,
// ways to stage photos, and a comparison of two controllers. Controllers made within a test share
// the store and the defaults, so a decision made through store() is there for each of them.
class DecisionRails : public RailsSession {
protected:
    std::unique_ptr<DecisionRailsController> makeController(const sources::DedupAssetList& scope)
    {
        // The controller gets plain pointers to the fixture's defaults, chooser and statistics, so
        // it must not outlive the fixture. The tests keep it in a local unique_ptr, which is gone
        // before the fixture's members are.
        auto controller = std::make_unique<DecisionRailsController>(
            DecisionRailsServices{m_session, m_defaults.get(), &m_chooser, &m_stats});
        controller->setScopeAssets(scope);
        return controller;
    }

    // The rails show what rails made afresh over the same store and scope
    // show: rows, ratings, counts by source and the kept rail's words.
    static void expectAsMadeAfresh(DecisionRailsController& controller, DecisionRailsController& whole)
    {
        // Vectors are compared, so a photo in the wrong row fails just as a missing photo does.
        // Ratings are compared for the kept rail alone.
        EXPECT_EQ(urisOf(*controller.keptAssets()), urisOf(*whole.keptAssets()));
        EXPECT_EQ(ratingsOf(*controller.keptAssets()), ratingsOf(*whole.keptAssets()));
        EXPECT_EQ(urisOf(*controller.rejectedAssets()), urisOf(*whole.rejectedAssets()));
        EXPECT_EQ(countsOf(*controller.keptAssets()), countsOf(*whole.keptAssets()));
        EXPECT_EQ(countsOf(*controller.rejectedAssets()), countsOf(*whole.rejectedAssets()));
        EXPECT_EQ(controller.keptWhatsThisText(), whole.keptWhatsThisText());
    }

    // `count` photos numbered from 0: every `libraryEvery`-th from the
    // library, the others from folders.
    sources::DedupAssetList mixedPhotos(int count, int libraryEvery)
    {
        sources::DedupAssetList photos;
        // With 60 photos and libraryEvery 3, the numbers 0, 3, 6 up to 57 become 20 library photos
        // and the other 40 are folder photos. libraryEvery must not be 0, as it is the divisor,
        // and with 1 the whole list would come from the library.
        for (int i = 0; i < count; ++i)
            photos.push_back(i % libraryEvery == 0 ? libraryPhoto(i) : folderPhoto(i));
        return photos;
    }

    // Stages the photos, oldest first: the rail lists them newest first.
    void reject(const sources::DedupAssetList& assets)
    {
        // The order of the argument matters: rejecting a and then b makes b the newer decision, so
        // the rail lists b before a.
        for (const auto& asset : assets)
            store().reject(asset);
    }

    void configure(ScriptedSource& source, RejectDestinationKind kind, QString title = {})
    {
        // Writes the choice straight into the scripted destination, as if its setup sheet had
        // already been answered. An empty title is saved as no title at all, which is what the
        // delete kinds use here.
        source.destination.save(kind, std::nullopt, title.isEmpty() ? std::nullopt : std::optional<QString>(title));
    }

    void commitAndWait(DecisionRailsController& controller)
    {
        controller.commitFlow()->commit();
        ASSERT_TRUE(runUntil([&] { return !controller.isBusy() || controller.commitFlow()->showCommitSummary(); }));
    }

    // Declared in the fixture because the services struct of each controller points at it for as
    // long as the controller lives.
    ui::ScriptedFolderChooser m_chooser{nullptr};
};

TEST_F(DecisionRails, StoreListsFollowTheScopeAndLiveListsOverrideThem)
{
    makeSession();
    const auto a = libraryPhoto(1), b = libraryPhoto(2), outside = libraryPhoto(3), k = libraryPhoto(4);
    // Three photos are staged but the scope below names only a and b, so the third shows whether
    // the rail filters the store's list. The staging order a, b gives the expected rows b, a.
    reject({a, b, outside});
    store().keep(k, true);
    auto controller = makeController({a, b, k});
    EXPECT_EQ(urisOf(*controller->rejectedAssets()), (std::vector<std::string>{b->uri(), a->uri()}));
    EXPECT_EQ(urisOf(*controller->keptAssets()), std::vector<std::string>{k->uri()});
    EXPECT_EQ(controller->keptRating(k->uri()), Rating::Favorite);
    EXPECT_FALSE(controller->isStackRankRail());

    // The store changes: the rails follow by rows.
    QSignalSpy resets(controller->rejectedAssets(), &QAbstractItemModel::modelReset);
    // Clearing one of the two rows must reach the model as a row change. A reset would make an
    // attached view lose its scroll position and selection, hence the spy on modelReset.
    store().clearReject(a->uri());
    ASSERT_TRUE(runUntil([&] { return controller->rejectedAssets()->count() == 1; }));
    EXPECT_EQ(resets.count(), 0);

    // An empty scope shows nothing, whatever the store holds.
    auto empty = makeController({});
    EXPECT_EQ(empty->rejectedAssets()->count(), 0);
    EXPECT_EQ(empty->keptAssets()->count(), 0);

    // Live lists: exactly those, photos outside the scope too; ratings only
    // from the live map.
    controller->setLiveRejected(sources::DedupAssetList{outside});
    // Neither row order nor membership comes from the store now: a is not kept there, yet it is
    // listed, and k stays first because the live list names it first.
    controller->setLiveKept(sources::DedupAssetList{k, a});
    controller->setLiveKeptRatings(DecisionRailsController::RatingMap{{a->uri(), Rating::Keep}});
    EXPECT_TRUE(controller->isStackRankRail());
    EXPECT_EQ(urisOf(*controller->rejectedAssets()), std::vector<std::string>{outside->uri()});
    EXPECT_EQ(urisOf(*controller->keptAssets()), (std::vector<std::string>{k->uri(), a->uri()}));
    // The store still holds k as a favourite, but the live map has no entry for it. Once a live
    // map is set, a missing entry means no rating and does not fall back to the store.
    EXPECT_EQ(controller->keptRating(k->uri()), std::nullopt);
    EXPECT_EQ(controller->keptRating(a->uri()), Rating::Keep);
    // With a cleared, the store holds b, the photo outside the scope and now number 5, which makes
    // three. Waiting for that proves the store did change while the live rail keeps its single
    // row.
    store().reject(libraryPhoto(5));
    EXPECT_TRUE(runUntil([&] { return store().pendingDeleteOrder().size() == 3; }));
    EXPECT_EQ(controller->rejectedAssets()->count(), 1);
}

TEST_F(DecisionRails, RailsFollowingTheStoreByPhotosMatchRailsBuiltWhole)
{
    // Rails that follow each change of the store by the photos it names end
    // as rails made afresh over the same store, order and ratings alike,
    // without a reset; a keep turned favourite moves to the front by one
    // row move.
    makeSession();
    // Photos 50 to 59 start outside the scope. They are decided while out of it and come into view
    // later, when the scope moves.
    const sources::DedupAssetList photos = mixedPhotos(60, 3);
    sources::DedupAssetList scope(photos.begin(), photos.begin() + 50);
    // Of the 40 photos, the 10 whose number divides by 4 are staged and 30 are kept. Of those 30,
    // the numbers 5, 10, 15, 25, 30 and 35 are favourites; 0 and 20 divide by 5 too but are
    // staged.
    for (int i = 0; i < 40; ++i) {
        if (i % 4 == 0)
            store().reject(photos[std::size_t(i)]);
        else
            store().keep(photos[std::size_t(i)], i % 5 == 0);
    }
    // The store announces its changes through the event queue. Delivering them before the
    // controller exists means the spies below count only what the edits cause.
    QCoreApplication::processEvents();
    auto controller = makeController(scope);
    ASSERT_EQ(controller->keptAssets()->count(), 30);
    QSignalSpy keptResets(controller->keptAssets(), &QAbstractItemModel::modelReset);
    QSignalSpy rejectedResets(controller->rejectedAssets(), &QAbstractItemModel::modelReset);
    QSignalSpy keptMoves(controller->keptAssets(), &QAbstractItemModel::rowsMoved);

    const auto at = [&](int i) { return photos[std::size_t(i)]; };
    // The edits run in this order over one store and one controller, and later ones build on
    // earlier ones. Moving or dropping an entry changes the state the next ones start from: photo
    // 1, for instance, must still be a plain keep when it is turned into a favourite.
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"a keep", [&] { store().keep(at(41), false); }},
        {"a reject", [&] { store().reject(at(42)); }},
        {"a keep turned favourite", [&] { store().keep(at(1), true); }},
        {"a reject turned keep", [&] { store().keep(at(4), false); }},
        {"a keep turned reject", [&] { store().reject(at(2)); }},
        {"a keep undone", [&] { store().clearKeep(at(3)->uri()); }},
        {"a reject undone", [&] { store().clearReject(at(8)->uri()); }},
        {"outside the scope", [&] {
             // Both photos lie past the scope of 50, so the rails must not change now, though the
             // store does. They show up two steps later, when the scope becomes photos 10 to 59.
             store().keep(at(55), true);
             store().reject(at(56));
         }},
        {"many in one turn", [&] {
             // Thirty decisions are announced within one turn of the event loop. They cover photos
             // not decided before, such as 45, plain keeps that become favourites, and staged ones
             // such as 20 and 42 that change rails.
             for (int i = 20; i < 50; ++i)
                 store().keep(at(i), i % 2 == 0);
             // Photo 5 was a favourite, so it has to leave the kept rail and enter the rejected
             // one in the same turn as the thirty keeps.
             store().reject(at(5));
         }},
        {"the scope changes", [&] {
             // The new scope drops photos 0 to 9 and takes in 50 to 59. The decisions on 55 and
             // 56, made while they were outside, must now appear without being made again.
             scope.assign(photos.begin() + 10, photos.end());
             controller->setScopeAssets(scope);
         }},
        {"then a favourite and an undo", [&] {
             // Photo 57 entered with the last change of scope, so following the store by photos
             // has to use the new scope. Photo 21 was kept in the thirty-photo step and leaves the
             // kept rail here.
             store().keep(at(57), true);
             store().clearKeep(at(21)->uri());
         }},
        {"the library photos leave", [&] {
             // Steps of 3 hit exactly the library photos of mixedPhotos(60, 3). Whatever stays
             // kept comes from folders, which the rail's words are checked for after the loop.
             for (int i = 0; i < 60; i += 3)
                 store().clear(at(i));
         }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        const int movesBefore = keptMoves.count();
        edit();
        QCoreApplication::processEvents();
        // Made only after the events have run, so both controllers have seen the same store. It is
        // built again for each edit, since a reused one would itself have followed the changes and
        // could share a mistake.
        const auto whole = makeController(scope);
        expectAsMadeAfresh(*controller, *whole);
        // The name is a plain C string; wrapping it in a string_view compares the characters,
        // where == on two char pointers would compare addresses.
        if (std::string_view(name) == "a keep turned favourite") {
            // Turning a keep into a favourite may cost one rowsMoved and no more. Photo 1 was
            // favoured last, so it stands before the six favourites that were there already.
            EXPECT_EQ(keptMoves.count(), movesBefore + 1);
            EXPECT_EQ(controller->keptAssets()->uriAt(0), QString::fromStdString(at(1)->uri()));
        }
    }
    // The scope still contains library photos, but none of them is kept any longer. The words
    // follow the photos that are kept, not the scope, as soon as there are some.
    EXPECT_EQ(controller->keptWhatsThisText(), QStringLiteral(u"Stay in their folder — undo from here"));
    EXPECT_EQ(keptResets.count(), 0);
    EXPECT_EQ(rejectedResets.count(), 0);
}

TEST_F(DecisionRails, AFileOfDecisionsTakenWholeReachesTheRailsFromAWorkerAsARebuildWould)
{
    // A decisions file resolved on a worker and taken whole: each rail lays
    // its scope's rows out on a worker from the list the store made with the
    // new state, then the photos decided meanwhile as they stand. The rails
    // end as rails made afresh over the same store; into empty rails the
    // rows arrive as one insert.
    makeSession();
    // The file covers at most 900 photos and the scope 800, so some decisions of each file belong
    // in the store but not on the rails.
    const sources::DedupAssetList photos = mixedPhotos(900, 4);
    const sources::DedupAssetList scope(photos.begin(), photos.begin() + 800);
    const auto at = [&](int i) { return photos[std::size_t(i)]; };
    // Every tenth staged, the others kept, a few of them favourites; the
    // newest decision first.
    const auto fileOf = [&](int from, int to, std::uint64_t firstSeq) {
        decisions::ReviewDecisionsEnvelope envelope;
        // One past the last number used: fileOf(0, 850, 1) numbers its decisions 1 to 850 and sets
        // the counter to 851.
        envelope.seqCounter = firstSeq + std::uint64_t(to - from);
        for (int i = from; i < to; ++i) {
            // The staged test comes first, so photo 70, which divides by both 10 and 7, is staged
            // and not a favourite. The numbers rise with i, which puts the highest photo first
            // among decisions of one kind.
            envelope.assets.push_back({decisions::DecisionIdentity::of(*at(i), {}), i % 10 == 0 ? -1 : (i % 7 == 0 ? 1 : 0),
                                       firstSeq + std::uint64_t(i - from), kit::Date{1767225600.0 + i}, "OTHER", false});
        }
        return envelope;
    };
    // Takes the file in: `meanwhile` runs while it is resolved, `landing`
    // after the store told the rails and before the worker's rows land.
    const auto adopt = [&](DecisionRailsController& controller, const decisions::ReviewDecisionsEnvelope& envelope,
                           const std::function<void()>& meanwhile, const std::function<void()>& landing) {
        decisions::ReviewDecisionStore& decisions = store();
        // The number is taken before the held photos are read and is handed back on adoption. What
        // `meanwhile` decides falls between the two, so the adoption has to reckon with decisions
        // the prepared state was made without.
        const std::uint64_t preparation = decisions.beginPreparing();
        const auto index = decisions::ReviewDecisionStore::makeResolvingIndex(photos, decisions.heldAssets(), {});
        // Preparing works only on what is passed in, so it can run away from the store. Here it
        // runs on the test's own thread and the overlap is made by order: `meanwhile` comes after
        // the preparation and before the adoption.
        auto prepared = decisions::ReviewDecisionStore::prepareEnvelope(envelope, *index, decisions.heldAssets(), {},
                                                                        "DEV", decisions.clock());
        if (meanwhile)
            meanwhile();
        decisions.adoptNext(*prepared, preparation);
        // The store's announcement alone: the worker's answer waits.
        QCoreApplication::sendPostedEvents(&decisions, QEvent::MetaCall);
        // Proves that the rows are still on their way when `landing` runs. Had the whole event
        // queue been processed, the worker's answer could have landed first and the case would
        // test nothing.
        EXPECT_TRUE(controller.isRefreshing());
        if (landing) {
            landing();
            // Delivers what `landing` decided while the worker's rows are outstanding, so the rail
            // learns of newer decisions before the older list arrives.
            QCoreApplication::sendPostedEvents(&decisions, QEvent::MetaCall);
        }
        EXPECT_TRUE(runUntil([&] { return !controller.isRefreshing(); }));
        // The refresh can end with further events still queued; they are run before the rails are
        // compared.
        QCoreApplication::processEvents();
    };

    // One course of events: `before` fills the store ahead of the controller, and the two later
    // hooks run at the points adopt() gives them. An empty function means that nothing happens at
    // that point.
    struct Case {
        const char* name;
        std::function<void()> before;
        decisions::ReviewDecisionsEnvelope file;
        std::function<void()> meanwhile;
        std::function<void()> landing;
    };
    const std::vector<Case> cases = {
        {"into empty rails", {}, fileOf(0, 850, 1), {}, {}},
        {"over rails that hold decisions", [&] {
             // Photos 3 and 5 are not in this file, which starts at 100. They give each rail a row
             // before the file arrives, so the new rows have to be worked into a list that is not
             // empty.
             store().keep(at(3), true);
             store().reject(at(5));
         }, fileOf(100, 900, 10), {}, {}},
        {"a decision made while the file is resolved", {}, fileOf(0, 850, 1), [&] {
             // Both contradict the file: it keeps photo 11, which is rejected here, and stages
             // photo 20, which becomes a favourite here.
             store().reject(at(11));
             store().keep(at(20), true);
         }, {}},
        {"a decision made while the rows are laid out", {}, fileOf(0, 850, 1), {}, [&] {
             // Each line upsets a row the worker is laying out: photo 1 is kept in the file, 10
             // and 30 are staged there. One changes rails in each direction, and the third must
             // end on neither.
             store().reject(at(1));
             store().keep(at(10), false);
             store().clear(at(30));
         }},
        {"many decided while the rows are laid out", {}, fileOf(0, 850, 1), {}, [&] {
             // Changes 700 of the 800 photos in scope, so nearly the whole list being laid out is
             // out of date by the time it lands. It exercises the catch-up with many photos
             // instead of three.
             for (int i = 0; i < 700; ++i)
                 store().keep(at(i), i % 2 == 0);
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The cases share one session, so the decisions of the case before are taken back first.
        // Their announcements are run off before the next controller is made, or it would receive
        // them as changes of its own.
        for (const auto& photo : photos)
            store().clear(photo);
        QCoreApplication::processEvents();
        if (test.before)
            test.before();
        QCoreApplication::processEvents();
        auto controller = makeController(scope);
        // Read before the file is adopted, because it decides whether the single insert can be
        // demanded afterwards.
        const bool empty = controller->keptAssets()->count() == 0 && controller->rejectedAssets()->count() == 0;
        QSignalSpy keptResets(controller->keptAssets(), &QAbstractItemModel::modelReset);
        QSignalSpy keptRemoved(controller->keptAssets(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy keptInserted(controller->keptAssets(), &QAbstractItemModel::rowsInserted);
        QSignalSpy rejectedResets(controller->rejectedAssets(), &QAbstractItemModel::modelReset);
        adopt(*controller, test.file, test.meanwhile, test.landing);

        const auto whole = makeController(scope);
        // Two empty rails would compare equal, so the comparison counts only if there is something
        // in it. A file of 850 gives 720 kept rows in a scope of 800, before the later decisions.
        ASSERT_GT(whole->keptAssets()->count(), 0);
        expectAsMadeAfresh(*controller, *whole);
        EXPECT_EQ(keptResets.count(), 0);
        EXPECT_EQ(rejectedResets.count(), 0);
        // This holds for the first case and for the one with a decision made during resolving.
        // That decision's announcement is still queued when the file is adopted, so it too must
        // not cost the kept rail a second insert.
        if (empty && !test.landing) {
            // Only rows added: one insert, nothing removed.
            EXPECT_EQ(keptInserted.count(), 1);
            EXPECT_EQ(keptRemoved.count(), 0);
        }
    }
}

TEST_F(DecisionRails, ParkedDecisionsResolvedOnAWorkerReachTheRailsAsARebuildWould)
{
    // A file read before the photos were listed parks its decisions; a
    // worker resolves them once the photos are known and the store takes
    // them in. The rails end as rails made afresh over the same store,
    // whatever the store held before and whatever is decided while the
    // worker runs or while the rows are laid out.
    makeSession();
    const sources::DedupAssetList photos = mixedPhotos(1000, 4);
    const sources::DedupAssetList scope(photos.begin(), photos.begin() + 900);
    const auto at = [&](int i) { return photos[std::size_t(i)]; };
    decisions::ReviewDecisionsEnvelope file;
    // Higher than the numbers used below, which run from 850 down to 1. Here photo 0 is the newest
    // decision, the reverse of the order in the test above.
    file.seqCounter = 900;
    for (int i = 0; i < 850; ++i) {
        file.assets.push_back({decisions::DecisionIdentity::of(*at(i), {}), i % 10 == 0 ? -1 : (i % 7 == 0 ? 1 : 0),
                               std::uint64_t(850 - i), kit::Date{1767225600.0 + i}, "OTHER", false});
    }
    // `own` runs after the file is parked and before the controller exists, `meanwhile` while the
    // worker may be running, and `landing` between the store's announcement and the arrival of the
    // rows. Empty functions are skipped.
    struct Case {
        const char* name;
        std::function<void()> own;
        std::function<void()> meanwhile;
        std::function<void()> landing;
    };
    const std::vector<Case> cases = {
        {"into empty rails", {}, {}, {}},
        {"over rails that hold decisions", [&] {
             // These photos lie past the 850 of the file and past the 900 of the scope. The store
             // holds them beside the parked decisions while the rails stay empty, so the check for
             // a single insert runs for this case as well.
             store().keep(at(903), true);
             store().reject(at(905));
             store().keep(at(950), false);
         }, {}, {}},
        {"a decision made while the worker runs", {}, [&] {
             // Made while the worker reads its snapshot, so its result cannot contain them. The
             // store has to keep both when it takes that result in; photos 911 and 920 are neither
             // in the file nor in the scope.
             store().reject(at(911));
             store().keep(at(920), true);
         }, {}},
        {"a decision made while the rows are laid out", {}, {}, [&] {
             // The same three contradictions as in the test above: photo 1 is kept in the file,
             // while 10 and 30 are staged there.
             store().reject(at(1));
             store().keep(at(10), false);
             store().clear(at(30));
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        for (const auto& photo : photos)
            store().clear(photo);
        decisions::ReviewDecisionStore& decisions = store();
        // Without photos to match against, none of the 850 decisions finds its photo and the whole
        // file is parked. The next line makes sure of that, since the rest of the test would
        // otherwise resolve nothing.
        decisions.applyEnvelope(file, {});
        ASSERT_EQ(decisions.parkedAssets().size(), 850u);
        if (test.own)
            test.own();
        QCoreApplication::processEvents();
        auto controller = makeController(scope);
        const bool empty = controller->keptAssets()->count() == 0;
        QSignalSpy keptResets(controller->keptAssets(), &QAbstractItemModel::modelReset);
        QSignalSpy keptInserted(controller->keptAssets(), &QAbstractItemModel::rowsInserted);

        const sources::DedupAssetList decided;
        const auto index = decisions::ReviewDecisionStore::makeResolvingIndex(photos, decisions.heldAssets(), {});
        // The worker reads this snapshot and not the store, which stays free to change on the
        // test's thread. It must be taken before the worker starts, and the same one is handed
        // back with the result.
        const auto snapshot = decisions.parkedSnapshot();
        std::unique_ptr<decisions::ReviewDecisionStore::NextState> resolved;
        // The lambda holds references to locals of this loop, so the thread has to be joined
        // before they go out of scope.
        platform::OwnThread worker([&] {
            resolved = decisions::ReviewDecisionStore::prepareParked(*snapshot, *index, {}, "DEV", decisions.clock());
        });
        if (test.meanwhile)
            test.meanwhile();
        // The worker writes `resolved`; joining is what makes it complete and visible here.
        // Reading it any earlier would be a data race.
        worker.join();
        decisions.resolveParkedDecisions(photos, {}, {}, *index, &decided, *resolved, snapshot);
        // The store's announcement alone: the worker's answer waits.
        QCoreApplication::sendPostedEvents(&decisions, QEvent::MetaCall);
        EXPECT_TRUE(controller->isRefreshing());
        if (test.landing) {
            test.landing();
            QCoreApplication::sendPostedEvents(&decisions, QEvent::MetaCall);
        }
        ASSERT_TRUE(runUntil([&] { return !controller->isRefreshing(); }));
        QCoreApplication::processEvents();

        const auto whole = makeController(scope);
        // The file stages 85 photos and keeps 765, which all lie in the scope. The bound of 600
        // leaves room for the later decisions but fails if the parked ones were not resolved.
        ASSERT_GT(whole->keptAssets()->count(), 600);
        expectAsMadeAfresh(*controller, *whole);
        EXPECT_EQ(keptResets.count(), 0);
        // A decision made during the run or the layout may rightly add row changes of its own, so
        // one insert is demanded only where neither hook is set.
        if (empty && !test.landing && !test.meanwhile) {
            EXPECT_EQ(keptInserted.count(), 1);
        }
    }
}

TEST_F(DecisionRails, AnOlderListFromAWorkerNeverReplacesANewerOne)
{
    // Two files taken one after the other before the first list lands, and
    // a scope changed while a list is laid out: what lands at last is the
    // newest state, never the list of an older one.
    makeSession();
    sources::DedupAssetList photos;
    for (int i = 0; i < 300; ++i)
        photos.push_back(folderPhoto(i));
    auto controller = makeController(photos);
    decisions::ReviewDecisionStore& decisions = store();
    // Gives photos from `from` up to but not including `to` one rating and delivers the store's
    // announcement alone. Each call therefore leaves a list on its way from the worker, and two
    // calls in a row overlap.
    const auto take = [&](int from, int to, int rating) {
        decisions::ReviewDecisionsEnvelope envelope;
        envelope.seqCounter = 1000;
        for (int i = from; i < to; ++i)
            envelope.assets.push_back({decisions::DecisionIdentity::of(*photos[std::size_t(i)], {}), rating,
                                       std::uint64_t(i + 1), kit::Date{1767225600.0 + i}, "OTHER", false});
        const std::uint64_t preparation = decisions.beginPreparing();
        const auto index = decisions::ReviewDecisionStore::makeResolvingIndex(photos, decisions.heldAssets(), {});
        auto prepared = decisions::ReviewDecisionStore::prepareEnvelope(envelope, *index, decisions.heldAssets(), {},
                                                                        "DEV", decisions.clock());
        decisions.adoptNext(*prepared, preparation);
        QCoreApplication::sendPostedEvents(&decisions, QEvent::MetaCall);
    };
    take(0, 300, 0);
    // The second file names only 100 photos, and taking it in replaces the state of the first.
    // Photos 100 to 299 lose their keep, so the end is 0 kept and 100 rejected; the first list
    // landing last would show 300 kept.
    take(0, 100, -1);
    EXPECT_TRUE(controller->isRefreshing());
    ASSERT_TRUE(runUntil([&] { return !controller->isRefreshing(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->keptAssets()->count(), 0);
    EXPECT_EQ(controller->rejectedAssets()->count(), 100);

    take(0, 300, 0);
    const sources::DedupAssetList half(photos.begin(), photos.begin() + 150);
    controller->setScopeAssets(half);
    // Setting a scope ends the refresh at once: the controller no longer waits for the list that
    // was being laid out for the old scope.
    EXPECT_FALSE(controller->isRefreshing());
    QCoreApplication::processEvents();
    // Whatever the worker answers for the file lands now, and is dropped.
    pq::test::processEventsUntil([] { return false; }, 200);
    const auto whole = makeController(half);
    EXPECT_EQ(urisOf(*controller->keptAssets()), urisOf(*whole->keptAssets()));
    // Of the 300 kept photos, the 150 in the new scope remain. The list made for the old scope
    // would bring all 300 back.
    EXPECT_EQ(controller->keptAssets()->count(), 150);
    EXPECT_EQ(controller->rejectedAssets()->count(), 0);
}

TEST_F(DecisionRails, TheKeptRailSaysKeptPhotosStayWhereTheyLive)
{
    makeSession();
    const QString library = QStringLiteral(u"Stay in your library — undo from here");
    const QString folder = QStringLiteral(u"Stay in their folder — undo from here");
    const auto a = libraryPhoto(1), f = folderPhoto(2), g = folderPhoto(3);
    store().keep(f, false);
    // The kept photo decides the words here. In the next controller nothing is kept, and the
    // source of the scope's photos decides instead.
    auto folders = makeController({f, g});
    EXPECT_EQ(folders->keptWhatsThisText(), folder);
    auto nothingKept = makeController({g});
    EXPECT_EQ(nothingKept->keptWhatsThisText(), folder) << "a folder's scope";
    auto photos = makeController({a});
    EXPECT_EQ(photos->keptWhatsThisText(), library);

    // The review's rails: the group by uris, the stack's own kept photos.
    QSignalSpy changed(photos.get(), &DecisionRailsController::keptWhatsThisTextChanged);
    photos->setScopeURIs({f->uri(), g->uri()});
    // The two calls together may announce the text once. The live photo comes from a folder like
    // the scope does, so the words stay the same and a second signal would only make a view redraw
    // for nothing.
    photos->setLiveKept(sources::DedupAssetList{f});
    EXPECT_EQ(photos->keptWhatsThisText(), folder);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(DecisionRails, UndoGoesToTheStoreOrOnlyToTheScreensOwnAction)
{
    makeSession();
    const auto a = libraryPhoto(1), k = libraryPhoto(2);
    reject({a});
    store().keep(k, false);
    auto controller = makeController({a, k});

    // The rail passes a uri as text. Undoing must leave the photo with default flags, so that it
    // is neither staged nor still hidden from the photos on show.
    controller->undoReject(QString::fromStdString(a->uri()));
    EXPECT_TRUE(store().pendingDeleteOrder().empty());
    EXPECT_EQ(store().flags(*a), decisions::PhotoFlags{});
    controller->undoKeep(QString::fromStdString(k->uri()));
    EXPECT_TRUE(store().pendingKeepOrder().empty());
    EXPECT_EQ(store().flags(*k), decisions::PhotoFlags{});

    // The review screen's undo: only its action runs.
    reject({a});
    std::vector<std::string> undone;
    controller->setLiveRejected(sources::DedupAssetList{a});
    // With an action set, the controller passes the photo on and leaves the store alone. The photo
    // must still be staged and hidden afterwards, which the last two checks show; undoing in both
    // places would take it back twice.
    controller->setOnUndo([&](const sources::DedupAssetRef& asset) { undone.push_back(asset->uri()); });
    controller->undoReject(QString::fromStdString(a->uri()));
    EXPECT_EQ(undone, std::vector<std::string>{a->uri()});
    EXPECT_EQ(store().pendingDeleteOrder(), std::vector<std::string>{a->uri()});
    EXPECT_TRUE(store().flags(*a).hidden);
}

// Walks the setup with both sources unconfigured: one sheet for the library, one for folders, then
// the confirmation. The flow remembers between the sheets that a confirmation is still owed and
// counts as busy throughout.
TEST_F(DecisionRails, EachUnconfiguredSourceGetsASheetThenTheConfirmationComesNextTurn)
{
    makeSession();
    const auto lib = libraryPhoto(1), file = folderPhoto(2);
    reject({lib, file});
    auto controller = makeController({lib, file});

    controller->commitFlow()->beginCommit();
    ASSERT_TRUE(controller->commitFlow()->destSetup());
    EXPECT_EQ(controller->commitFlow()->destinationSetupSourceId(), QStringLiteral("apple.photos"));
    EXPECT_TRUE(controller->commitFlow()->pendingConfirmAfterSetup());
    EXPECT_TRUE(controller->commitFlow()->blocksCommitCoach());
    EXPECT_TRUE(controller->isBusy());
    ASSERT_NE(controller->commitFlow()->destinationSetup(), nullptr);

    // The sheet's own choice moves the flow on.
    controller->commitFlow()->destinationSetup()->chooseRecoverableDelete();
    // The first sheet saves by itself and the flow moves on without a call to destinationSaved().
    // For the second sheet the test saves the choice and makes that call directly.
    EXPECT_TRUE(m_photos->destination.isConfigured());
    EXPECT_EQ(controller->commitFlow()->destinationSetupSourceId(), QStringLiteral("local.folders"));
    EXPECT_TRUE(controller->commitFlow()->pendingConfirmAfterSetup());

    configure(*m_folders, RejectDestinationKind::recoverableDelete);
    controller->commitFlow()->destinationSaved();
    EXPECT_FALSE(controller->commitFlow()->destSetup());
    EXPECT_FALSE(controller->commitFlow()->showCommitConfirm()) << "never within the sheet's saved action";
    EXPECT_TRUE(controller->isBusy());
    // The confirmation arrives through the event loop, so the first sheet can finish closing
    // before another one opens. Until then the controller must stay busy although neither is
    // showing.
    ASSERT_TRUE(runUntil([&] { return controller->commitFlow()->showCommitConfirm(); }));
    EXPECT_FALSE(controller->commitFlow()->pendingConfirmAfterSetup());
    EXPECT_EQ(controller->commitFlow()->commitConfirmTitle(), QStringLiteral("Commit 2 photos?"));
    // The two destinations delete into different places, so the button uses a word that fits both
    // and names neither.
    EXPECT_EQ(controller->commitFlow()->commitButtonTitle(), QStringLiteral("Remove"));
    EXPECT_EQ(controller->commitFlow()->coachBody(),
              QStringLiteral("Commit moves these to Recently Deleted and Trash. Undo from the rail until then."));
}

TEST_F(DecisionRails, CancellingTheSecondSheetEndsTheFlowAndKeepsTheFirstChoice)
{
    makeSession();
    const auto lib = libraryPhoto(1), file = folderPhoto(2);
    reject({lib, file});
    auto controller = makeController({lib, file});

    controller->commitFlow()->beginCommit();
    configure(*m_photos, RejectDestinationKind::relocate, QStringLiteral("Rejects"));
    controller->commitFlow()->destinationSaved();
    ASSERT_EQ(controller->commitFlow()->destinationSetupSourceId(), QStringLiteral("local.folders"));
    controller->commitFlow()->destinationSetupCancelled();
    EXPECT_FALSE(controller->commitFlow()->destSetup());
    EXPECT_FALSE(controller->commitFlow()->pendingConfirmAfterSetup());
    // Gives a confirmation that was already queued the chance to appear, so that its absence below
    // means it was dropped and not merely late.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->commitFlow()->showCommitConfirm());
    EXPECT_FALSE(controller->isBusy());
    EXPECT_TRUE(m_photos->destination.isConfigured());
    EXPECT_EQ(m_photos->destination.kind(), RejectDestinationKind::relocate);
    // Choosing a destination moves no photo. The saved choice survives the cancelled flow, but the
    // destination was never called.
    EXPECT_TRUE(m_photos->destination.calls.empty());
}

TEST_F(DecisionRails, CommitButtonTitleAndColourFollowTheDestinations)
{
    // An empty kind means that the source has no photo on the rail. `place` is the end of the help
    // text: two places are joined with "and", and the same title for both sources is named once.
    struct Case {
        const char* name;
        std::optional<RejectDestinationKind> photos;
        std::optional<RejectDestinationKind> folders;
        QString button;
        bool destructive;
        QString place;
    };
    const std::vector<Case> cases = {
        {"library to Recently Deleted", RejectDestinationKind::recoverableDelete, {}, "Move to Recently Deleted", true,
         "Recently Deleted"},
        {"library into an album", RejectDestinationKind::relocate, {}, "Move", false, "Rejects"},
        {"folders to the Trash", {}, RejectDestinationKind::recoverableDelete, "Move to Trash", true, "Trash"},
        {"both delete", RejectDestinationKind::recoverableDelete, RejectDestinationKind::recoverableDelete, "Remove",
         true, "Recently Deleted and Trash"},
        {"both relocate", RejectDestinationKind::relocate, RejectDestinationKind::relocate, "Move", false, "Rejects"},
        {"mixed", RejectDestinationKind::recoverableDelete, RejectDestinationKind::relocate, "Commit", false,
         "Recently Deleted and Rejects"},
    };
    makeSession();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sources::DedupAssetList photos;
        if (c.photos) {
            // The choices stay in the destinations from case to case. In the third case the
            // library is still set to relocate, yet the words speak of the Trash alone, because
            // only sources with photos on the rail count.
            configure(*m_photos, *c.photos, QStringLiteral("Rejects"));
            photos.push_back(libraryPhoto(1));
        }
        if (c.folders) {
            configure(*m_folders, *c.folders, QStringLiteral("Rejects"));
            photos.push_back(folderPhoto(2));
        }
        // The scope is empty on purpose: the live list set next supplies the photos, so nothing
        // has to be staged in the store.
        auto controller = makeController({});
        controller->setLiveRejected(photos);
        EXPECT_EQ(controller->commitFlow()->commitButtonTitle(), c.button);
        EXPECT_EQ(controller->commitFlow()->commitIsDestructive(), c.destructive);
        EXPECT_EQ(controller->commitFlow()->commitWhatsThisText(), QStringLiteral("Sends rejects to ") + c.place);
    }

    // A destination chosen elsewhere redraws the words at once.
    configure(*m_photos, RejectDestinationKind::recoverableDelete);
    m_defaults->setString(QStringLiteral("rejectDestination.apple.photos.kind"), QStringLiteral("recoverableDelete"));
    auto controller = makeController({});
    controller->setLiveRejected(sources::DedupAssetList{libraryPhoto(1)});
    // Attached after the kind is written, so only the write of the configured key is counted. At
    // least one signal is asked for, since more than one redraw does no harm.
    QSignalSpy texts(controller->commitFlow(), &RailsCommitFlow::commitTextsChanged);
    m_defaults->setBool(QStringLiteral("rejectDestination.apple.photos.configured"), true);
    EXPECT_GE(texts.count(), 1);
}

TEST_F(DecisionRails, ChangeDestinationAsksForTheFirstSourceAndSavingBringsTheConfirmationBack)
{
    makeSession();
    configure(*m_photos, RejectDestinationKind::recoverableDelete);
    configure(*m_folders, RejectDestinationKind::recoverableDelete);
    auto controller = makeController({});

    // The folder photo stands first on the rail, yet the sheet asked for below is the library's.
    // With a catalog, the first photo does not decide which source is asked first.
    controller->setLiveRejected(sources::DedupAssetList{folderPhoto(2), libraryPhoto(1)});
    controller->commitFlow()->beginCommit();
    ASSERT_TRUE(controller->commitFlow()->showCommitConfirm());
    controller->commitFlow()->changeDestination();
    EXPECT_FALSE(controller->commitFlow()->showCommitConfirm());
    EXPECT_EQ(controller->commitFlow()->destinationSetupSourceId(), QStringLiteral("apple.photos"));
    // Nothing new was chosen; saving alone brings the confirmation back through the event loop, as
    // after a first setup.
    controller->commitFlow()->destinationSaved();
    EXPECT_TRUE(runUntil([&] { return controller->commitFlow()->showCommitConfirm(); }));

    controller->commitFlow()->setShowCommitConfirm(false);
    controller->setLiveRejected(sources::DedupAssetList{folderPhoto(3)});
    controller->commitFlow()->changeDestination();
    EXPECT_EQ(controller->commitFlow()->destinationSetupSourceId(), QStringLiteral("local.folders"));
    controller->commitFlow()->destinationSetupCancelled();

    // Without a catalog: the first photo's source, else the photo library;
    // the sheet has no content.
    makeSession(false);
    auto bare = makeController({});
    bare->setLiveRejected(sources::DedupAssetList{folderPhoto(4)});
    bare->commitFlow()->changeDestination();
    EXPECT_EQ(bare->commitFlow()->destinationSetupSourceId(), QStringLiteral("local.folders"));
    EXPECT_EQ(bare->commitFlow()->destinationSetup(), nullptr);
    bare->setLiveRejected(sources::DedupAssetList{});
    // Closes the open sheet first, so that the next request starts from an idle flow. With no
    // photo left to name a source, it falls back to the library.
    bare->commitFlow()->destinationSetupCancelled();
    bare->commitFlow()->changeDestination();
    EXPECT_EQ(bare->commitFlow()->destinationSetupSourceId(), QStringLiteral("apple.photos"));
}

TEST_F(DecisionRails, ASuccessfulCommitReloadsThenShowsTheSummaryWithTheTrashSentence)
{
    makeSession();
    configure(*m_folders, RejectDestinationKind::recoverableDelete);
    // The sizes of 3000 and 4000 bytes add up to the "About 7 KB" of the summary. The third photo
    // is staged in the store but outside the controller's scope, so the commit must leave it
    // alone.
    const auto f1 = folderPhoto(1, 3000), f2 = folderPhoto(2, 4000), other = folderPhoto(3);
    reject({f1, f2, other});
    auto controller = makeController({f1, f2});
    controller->setShowRejectedSheet(true);
    bool reloaded = false;
    bool summaryBeforeReload = false;
    controller->setOnCommitted([&]() -> QCoro::Task<> {
        // Records, at the moment the reload runs, whether the summary is already up. The screen
        // has to be reloaded first, or the summary would stand over photos that are gone.
        summaryBeforeReload = controller->commitFlow()->showCommitSummary();
        reloaded = true;
        co_return;
    });

    controller->commitFlow()->beginCommit();
    ASSERT_TRUE(controller->commitFlow()->showCommitConfirm());
    EXPECT_EQ(controller->commitFlow()->commitConfirmTitle(), QStringLiteral("Move 2 photos to Trash?"));
    controller->commitFlow()->commit();
    EXPECT_FALSE(controller->commitFlow()->showCommitConfirm());
    ASSERT_TRUE(runUntil([&] { return controller->commitFlow()->showCommitSummary(); }));
    EXPECT_TRUE(reloaded);
    EXPECT_FALSE(summaryBeforeReload);
    EXPECT_FALSE(controller->showRejectedSheet());
    ASSERT_EQ(m_folders->destination.calls.size(), 1u);
    EXPECT_EQ(m_folders->destination.calls[0].size(), 2u) << "only the rail's photos";
    // The commit is limited to the rail: the third photo is still staged, and the destination
    // received one call with two photos.
    EXPECT_EQ(store().pendingDeleteOrder(), std::vector<std::string>{other->uri()});
    // The destinations taken at the start speak, though the rail is empty now
    // (its list is made on a worker and may land after the summary).
    ASSERT_TRUE(runUntil([&] { return controller->rejectedAssets()->count() == 0; }));
    EXPECT_EQ(controller->commitFlow()->commitSummaryTitle(), QStringLiteral("Moved 2 photos to Trash"));
    EXPECT_EQ(controller->commitFlow()->commitSummaryMessage(), QStringLiteral("2 moved to Trash. About 7 KB moved to Trash."));
    controller->commitFlow()->setShowCommitSummary(false);
    EXPECT_FALSE(controller->isBusy());
}

TEST_F(DecisionRails, NoByteSentenceForRecentlyDeletedOrRelocations)
{
    // Covers a deletion outside the Trash and a move that deletes nothing. In both the message
    // must end after its first sentence, without a size.
    struct Case {
        const char* name;
        bool library;
        RejectDestinationKind kind;
        const char* message;
    };
    for (const Case& c : {Case{"library delete", true, RejectDestinationKind::recoverableDelete, "1 moved to Recently Deleted."},
                          Case{"folder relocation", false, RejectDestinationKind::relocate, "1 moved to Rejects."}}) {
        SCOPED_TRACE(c.name);
        // A new session for each case keeps the destination and the staged photo of the first out
        // of the second.
        makeSession();
        configure(c.library ? *m_photos : *m_folders, c.kind, QStringLiteral("Rejects"));
        const auto photo = c.library ? libraryPhoto(1) : folderPhoto(1);
        reject({photo});
        auto controller = makeController({photo});
        controller->commitFlow()->beginCommit();
        controller->commitFlow()->commit();
        ASSERT_TRUE(runUntil([&] { return controller->commitFlow()->showCommitSummary(); }));
        EXPECT_EQ(controller->commitFlow()->commitSummaryMessage(), QString::fromUtf8(c.message));
    }
}

TEST_F(DecisionRails, AFailedCommitKeepsTheSheetOpenAndTheSummaryAsItWas)
{
    makeSession();
    configure(*m_folders, RejectDestinationKind::recoverableDelete);
    // The scripted destination answers the commit with this text. The session puts the id of the
    // source in front of it, which is the form checked below.
    m_folders->destination.failure = "The disk is full.";
    const auto f1 = folderPhoto(1);
    reject({f1});
    auto controller = makeController({f1});
    controller->setShowRejectedSheet(true);
    controller->commitFlow()->beginCommit();
    controller->commitFlow()->commit();
    // Waits for both the error and the end of the commit, as the error may be set while the commit
    // is still winding up.
    ASSERT_TRUE(runUntil([&] { return m_session->commits().commitError().has_value() && !controller->isCommitting(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(*m_session->commits().commitError(), QStringLiteral("local.folders: The disk is full."));
    EXPECT_TRUE(controller->showRejectedSheet());
    EXPECT_FALSE(controller->commitFlow()->showCommitSummary());
    EXPECT_FALSE(controller->commitFlow()->commitSummary());
    // A failed commit must not lose the decision: the photo stays staged on the rail and can be
    // committed again.
    EXPECT_EQ(controller->rejectedAssets()->count(), 1);
}

TEST_F(DecisionRails, APhotoUnstagedDuringAHeldCommitNeverReachesItsDestination)
{
    makeSession();
    configure(*m_photos, RejectDestinationKind::recoverableDelete);
    configure(*m_folders, RejectDestinationKind::recoverableDelete);
    // The gate holds the library's destination inside its call until release(). That gives the
    // test a fixed point at which the commit is running and the folders' turn has not finished.
    m_photos->destination.gate.emplace();
    m_photos->destination.gate->start();
    const auto lib = libraryPhoto(1), f1 = folderPhoto(2), f2 = folderPhoto(3);
    reject({lib, f1, f2});
    auto controller = makeController({lib, f1, f2});
    controller->commitFlow()->beginCommit();
    controller->commitFlow()->commit();
    ASSERT_TRUE(runUntil([&] { return m_photos->destination.calls.size() == 1; }));
    EXPECT_TRUE(controller->isCommitting());
    // Undo is off for the rail while a commit runs, and undoReject() itself refuses too: the store
    // still holds three photos after the call below.
    EXPECT_FALSE(controller->undoEnabled());
    EXPECT_TRUE(controller->isBusy());

    // The rail's undo waits; another screen un-stages one meanwhile.
    controller->undoReject(QString::fromStdString(f1->uri()));
    EXPECT_EQ(store().pendingDeleteOrder().size(), 3u);
    // Goes past the rail straight to the store, as another screen could. The commit has to look at
    // the store again before it hands the folder photos over.
    store().clearReject(f1->uri());
    // Nothing more starts while it runs.
    controller->commitFlow()->beginCommit();
    EXPECT_FALSE(controller->commitFlow()->showCommitConfirm());

    m_photos->destination.release();
    ASSERT_TRUE(runUntil([&] { return controller->commitFlow()->showCommitSummary(); }));
    // The folders' destination is called once, with one photo. The list drawn up at the start held
    // two, so the one taken back was left out when its source's turn came.
    ASSERT_EQ(m_folders->destination.calls.size(), 1u);
    ASSERT_EQ(m_folders->destination.calls[0].size(), 1u);
    EXPECT_EQ(m_folders->destination.calls[0][0]->uri(), f2->uri());
}

TEST_F(DecisionRails, AHostGoneDuringTheCommitLeavesTheSessionToFinish)
{
    makeSession();
    configure(*m_photos, RejectDestinationKind::recoverableDelete);
    m_photos->destination.gate.emplace();
    m_photos->destination.gate->start();
    const auto lib = libraryPhoto(1);
    reject({lib});
    auto controller = makeController({lib});
    bool reloaded = false;
    controller->setOnCommitted([&]() -> QCoro::Task<> {
        reloaded = true;
        co_return;
    });
    controller->commitFlow()->beginCommit();
    controller->commitFlow()->commit();
    ASSERT_TRUE(runUntil([&] { return m_photos->destination.calls.size() == 1; }));
    // Destroys the controller while its commit waits at the gate. The commit belongs to the
    // session and goes on; whatever resumes afterwards must not touch the controller.
    controller.reset();
    m_photos->destination.release();
    // Asks the session, since there is no controller left to ask.
    ASSERT_TRUE(runUntil([&] { return !m_session->commits().isCommitting(); }));
    EXPECT_TRUE(m_session->commits().lastCommit());
    // The reload belonged to the host that is gone, so it must not run, even though the commit
    // succeeded.
    EXPECT_FALSE(reloaded);
}

TEST_F(DecisionRails, AnEmptyRailCommitsNothing)
{
    makeSession();
    configure(*m_photos, RejectDestinationKind::recoverableDelete);
    reject({libraryPhoto(1)});
    // Photo 1 is staged but the scope holds only photo 9, so this rail is empty while the store is
    // not. That difference is what the test is about.
    auto controller = makeController({libraryPhoto(9)});
    controller->commitFlow()->beginCommit();
    EXPECT_FALSE(controller->commitFlow()->showCommitConfirm());
    EXPECT_FALSE(controller->commitFlow()->destSetup());

    // Even when asked directly, the empty list is refused, not widened.
    bool done = false;
    // The pointers are passed as arguments, not captured: the lambda object dies at the end of
    // this statement, while arguments are copied into the coroutine's frame and last until it
    // finishes.
    platform::spawn([](DecisionRailsController* c, bool* done) -> QCoro::Task<> {
        co_await c->commitFlow()->runCommit();
        *done = true;
    }(controller.get(), &done));
    ASSERT_TRUE(runUntil([&] { return done; }));
    // An empty list must not be taken to mean the whole store. The destination is never called,
    // photo 1 stays staged, and the user gets a message instead.
    EXPECT_TRUE(m_photos->destination.calls.empty());
    EXPECT_EQ(m_session->commits().commitError(), QStringLiteral("Mark photos Remove in a stack before emptying Rejected."));
    EXPECT_EQ(store().pendingDeleteOrder().size(), 1u);
}

TEST_F(DecisionRails, OneErrorAlertPerWindowHowEverManyHosts)
{
    makeSession();
    configure(*m_photos, RejectDestinationKind::recoverableDelete);
    m_photos->destination.failure = "No access.";
    ui::ScriptedAlertPresenter presenter(nullptr);
    // Listens to the session, not to a controller, so the two controllers made below cannot each
    // raise an alert for the same failure.
    CommitErrorAlert alert(m_session, presenter);
    const auto lib = libraryPhoto(1);
    reject({lib});
    auto list = makeController({lib});
    auto review = makeController({lib});
    review->setLiveRejected(sources::DedupAssetList{lib});
    review->commitFlow()->beginCommit();
    review->commitFlow()->commit();
    // The error is cleared from the session once it has been shown. Waiting for both makes sure
    // the count below is taken after the alert is done with it.
    ASSERT_TRUE(runUntil([&] { return !presenter.alerts().isEmpty() && !m_session->commits().commitError(); }));
    ASSERT_EQ(presenter.alerts().size(), 1);
    EXPECT_EQ(presenter.alerts()[0].title, QStringLiteral("Couldn\u2019t commit photos"));
    EXPECT_EQ(presenter.alerts()[0].message, QStringLiteral("apple.photos: No access."));
    EXPECT_FALSE(alert.isShowing());
}

// The folder source and destination the application makes, its real setup
// sheet's choice, and a file that lands in the test's own Trash.
TEST_F(DecisionRails, EndToEndIntoTheRealTrash)
{
    // Both directories are removed when the test ends, and the photo is a copy, so the test data
    // itself is never moved.
    QTemporaryDir library;
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("IMG_7.jpg"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PQ_TEST_DATA_DIR "/folders/trip/IMG_2.jpg"), file));
    // The real sources are used here instead of the scripted ones. The folder destination is given
    // the test's own Trash directory, which keeps the user's Trash out of it.
    auto catalog = std::make_shared<sources::PhotoSourceCatalog>(
        std::make_shared<sources::ApplePhotosSource>(photolibrary::PhotoLibrary::open(library.path().toStdString())),
        std::make_shared<sources::LocalFolderSource>(
            std::make_shared<sources::FolderBookmarkStore>(m_dir.filePath(QStringLiteral("folders"))),
            pq::destinations::FolderRejectDestination::factory(*m_defaults, nullptr, m_ownFolders.homeTrash())),
        *m_defaults);
    makeSession(true, catalog);
    sources::LocalFolderSource& folders = *catalog->folders();
    const sources::FolderBookmark root = folders.addFolder(folder.path());
    sources::DedupAssetList assets;
    bool loaded = false;
    // The source and the output pointers are arguments for the same reason as in the empty rail's
    // test: the lambda is gone before the coroutine ends. The locals they point to outlive it
    // because the test waits for `loaded`.
    platform::spawn([](sources::LocalFolderSource* source, sources::FolderBookmark root, sources::DedupAssetList* out,
                       bool* done) -> QCoro::Task<> {
        *out = co_await source->assets(root.id, QString());
        *done = true;
    }(&folders, root, &assets, &loaded));
    ASSERT_TRUE(runUntil([&] { return loaded; }));
    ASSERT_EQ(assets.size(), 1u);
    reject(assets);
    auto controller = makeController(assets);

    controller->commitFlow()->beginCommit();
    // The defaults hold no choice for folders yet, so the flow has to begin with the setup sheet.
    // The choice made there is what the factory's destination later acts on.
    ASSERT_EQ(controller->commitFlow()->destinationSetupSourceId(), QStringLiteral("local.folders"));
    ASSERT_NE(controller->commitFlow()->destinationSetup(), nullptr);
    controller->commitFlow()->destinationSetup()->chooseRecoverableDelete();
    ASSERT_TRUE(runUntil([&] { return controller->commitFlow()->showCommitConfirm(); }));
    EXPECT_EQ(controller->commitFlow()->commitButtonTitle(), QStringLiteral("Move to Trash"));
    EXPECT_TRUE(controller->commitFlow()->commitIsDestructive());
    controller->commitFlow()->commit();
    ASSERT_TRUE(runUntil([&] { return controller->commitFlow()->showCommitSummary(); }));
    EXPECT_FALSE(QFile::exists(file));
    // A Trash directory keeps the files themselves under "files", as the freedesktop.org layout
    // prescribes. Finding the photo there by name shows that it was moved and not simply deleted.
    EXPECT_TRUE(QFile::exists(m_ownFolders.homeTrash() + QStringLiteral("/files/IMG_7.jpg")));
    EXPECT_TRUE(store().pendingDeleteOrder().empty());
    // Only the end is compared, because the size in the sentence depends on the test photo. The
    // message is printed on failure to show what was said instead.
    EXPECT_TRUE(controller->commitFlow()->commitSummaryMessage().endsWith(QStringLiteral(" moved to Trash.")))
        << controller->commitFlow()->commitSummaryMessage().toStdString();
}

} // namespace
} // namespace pq::ui::rails::test
