/*
 * Checks the list model behind the decision rails, which turns each new list into row inserts,
 * removes, moves and data changes instead of a reset. Lists reach it whole, as named changes
 * placed by a number per photo, as a list made elsewhere, as bare uris, or from another model it
 * follows. The tests compare the resulting rows with a reference list or a freshly filled model,
 * while signal spies and Qt's model tester watch how the rows got there. A limit cuts the rows
 * drawn but not the count.
 */
#include "ui/rails/decisionassetlistmodel.h"

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <unordered_map>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "tests/ui/rails/railfixtures.h"
#include "ui/rails/railtexts.h"

namespace pq::ui::rails {
namespace {

using sources::DedupAssetList;
using test::folderPhoto;

// What QAbstractItemModelTester reports while a test runs.
QStringList g_testerFailures;

// Qt takes a plain function as message handler, so the reports are kept in a global. Other
// messages are dropped while a test runs, apart from fatal ones, which still end the process.
void recordTesterFailures(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QLatin1String(context.category) == QLatin1String("qt.modeltest"))
        g_testerFailures << message;
    else if (type == QtFatalMsg)
        abort();
}

// The model under QAbstractItemModelTester, with the signals a view sees.
class ListModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list outlives a single test, so it is emptied before the handler starts to fill it.
        g_testerFailures.clear();
        m_previousHandler = qInstallMessageHandler(recordTesterFailures);
        // Most tests use the first 2,000 or fewer as the list and take newcomers from the rest.
        for (int i = 0; i < 2200; ++i)
            m_photos.push_back(folderPhoto(i));
    }

    void TearDown() override
    {
        // The tester goes before the old handler comes back, so its reports can't miss the list
        // checked below.
        m_tester.reset();
        qInstallMessageHandler(m_previousHandler);
        EXPECT_TRUE(g_testerFailures.isEmpty()) << g_testerFailures.join(QLatin1Char('\n')).toStdString();
    }

    void watch(DecisionAssetListModel& model)
    {
        // In warning mode the tester logs a broken model rule instead of ending the process, and
        // TearDown() turns the log into a failure. The spies count from this call on; calling it
        // again drops the earlier tester and spies.
        m_tester = std::make_unique<QAbstractItemModelTester>(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        m_resets = std::make_unique<QSignalSpy>(&model, &QAbstractItemModel::modelReset);
        m_layouts = std::make_unique<QSignalSpy>(&model, &QAbstractItemModel::layoutChanged);
        m_inserts = std::make_unique<QSignalSpy>(&model, &QAbstractItemModel::rowsInserted);
        m_removes = std::make_unique<QSignalSpy>(&model, &QAbstractItemModel::rowsRemoved);
        m_moves = std::make_unique<QSignalSpy>(&model, &QAbstractItemModel::rowsMoved);
        m_data = std::make_unique<QSignalSpy>(&model, &QAbstractItemModel::dataChanged);
    }

    // Needs watch() first, as the spies don't exist before it.
    void clearSpies()
    {
        for (QSignalSpy* spy : {m_resets.get(), m_layouts.get(), m_inserts.get(), m_removes.get(), m_moves.get(), m_data.get()})
            spy->clear();
    }

    // Reads through index() and data() as a view does, so it returns the rows drawn, which can be
    // fewer than count() under a limit.
    static QStringList rows(const DecisionAssetListModel& model)
    {
        QStringList uris;
        for (int row = 0; row < model.rowCount(); ++row)
            uris << model.data(model.index(row), DecisionAssetListModel::UriRole).toString();
        return uris;
    }

    // Photos per source, each source's sample checked to be of that source.
    static std::map<QString, std::size_t> countsOf(const DecisionAssetListModel& model)
    {
        std::map<QString, std::size_t> counts;
        for (const auto& [id, source] : model.sourceCounts()) {
            counts[id] = source.count;
            EXPECT_TRUE(source.sample && source.sample->typeId() == id) << id.toStdString();
        }
        return counts;
    }

    static QStringList urisOf(const DedupAssetList& assets)
    {
        QStringList uris;
        for (const auto& asset : assets)
            uris << QString::fromStdString(asset->uri());
        return uris;
    }

    // The range must lie within m_photos; no bounds are checked here.
    DedupAssetList slice(int first, int count) const
    {
        return {m_photos.begin() + first, m_photos.begin() + first + count};
    }

    DedupAssetList m_photos;
    QtMessageHandler m_previousHandler = nullptr;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::unique_ptr<QSignalSpy> m_resets, m_layouts, m_inserts, m_removes, m_moves, m_data;
};

TEST_F(ListModel, TenChangesOfTwoThousandRowsArriveAsRowChangesNeverAReset)
{
    DecisionAssetListModel model;
    watch(model);
    DedupAssetList list = slice(0, 2000);
    model.setAssets(list);
    ASSERT_EQ(model.rowCount(), 2000);

    // A fixed seed, so a failing shuffle comes back on the next run.
    std::mt19937 random(42);
    // Each change takes its own numbers, 0, 1 to 5 and 10 to 19, so no photo enters the list
    // twice.
    const auto extra = [this](int i) { return m_photos[std::size_t(2000 + i)]; };
    const std::vector<std::pair<const char*, std::function<void(DedupAssetList&)>>> changes = {
        {"a new reject at the front", [&](DedupAssetList& l) { l.insert(l.begin(), extra(0)); }},
        {"one undone in the middle", [](DedupAssetList& l) { l.erase(l.begin() + 1000); }},
        {"the oldest rejected again", [](DedupAssetList& l) { std::rotate(l.begin(), l.end() - 1, l.end()); }},
        {"a stack of five staged at once", [&](DedupAssetList& l) {
             // Each goes in at row 700 and pushes the one before it down, so the fifth ends up
             // first.
             for (int i = 1; i <= 5; ++i)
                 l.insert(l.begin() + 700, extra(i));
         }},
        {"thirty committed", [](DedupAssetList& l) { l.erase(l.begin() + 300, l.begin() + 330); }},
        {"two far apart swap", [](DedupAssetList& l) { std::swap(l[10], l[1900]); }},
        {"a window of fifty reversed", [](DedupAssetList& l) { std::reverse(l.begin() + 1200, l.begin() + 1250); }},
        {"a hundred shuffled among themselves", [&](DedupAssetList& l) { std::shuffle(l.begin() + 500, l.begin() + 600, random); }},
        {"ten out, ten in, ten moved", [&](DedupAssetList& l) {
             // Removes, inserts and moves are interleaved, so a diff has to handle all three in
             // one call. Each round moves one photo from row 1500 or later to near the front, and
             // the length stays the same.
             for (int i = 0; i < 10; ++i) {
                 l.erase(l.begin() + 50 + i * 90);
                 l.insert(l.begin() + 40 + i * 150, extra(10 + i));
                 std::rotate(l.begin() + 5 + i, l.begin() + 1500 + i * 20, l.begin() + 1501 + i * 20);
             }
         }},
        {"all back to the start order", [&](DedupAssetList& l) { l = slice(0, 2000); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // A view holding on to a row must find the same photo after the change.
        const QPersistentModelIndex held = model.index(1234);
        const QString heldUri = held.data(DecisionAssetListModel::UriRole).toString();
        change(list);
        model.setAssets(list);
        EXPECT_EQ(rows(model), urisOf(list));
        EXPECT_EQ(m_resets->count(), 0);
        EXPECT_EQ(m_layouts->count(), 0);
        // The held row is checked only if its photo is still in the list; after a removal there is
        // nothing to find again.
        if (list.end() != std::find_if(list.begin(), list.end(), [&](const auto& a) { return QString::fromStdString(a->uri()) == heldUri; })) {
            ASSERT_TRUE(held.isValid());
            EXPECT_EQ(held.data(DecisionAssetListModel::UriRole).toString(), heldUri);
        }
    }
}

// The rows as a view knows them: built only from the row signals, reading
// each inserted row when it is announced.
class RowReplica {
public:
    // Takes the rows the model already has, then relies on signals alone. A wrong row number or a
    // missing signal therefore shows up as a difference from the model.
    explicit RowReplica(DecisionAssetListModel& model)
        : m_model(model)
    {
        for (int row = 0; row < model.rowCount(); ++row)
            m_rows << model.uriAt(row);
        // Rows are read at the moment of the signal, so the model must already hold the right
        // photos when it announces them. The context object ends the connections together with the
        // replica.
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_context, [this](const QModelIndex&, int first, int last) {
            for (int row = first; row <= last; ++row)
                m_rows.insert(row, m_model.uriAt(row));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex&, int first, int last) { m_rows.remove(first, last - first + 1); });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &m_context,
                         [this](const QModelIndex&, int first, int, const QModelIndex&, int to) {
                             // Qt gives the target as a row counted before the move, while
                             // QList::move() counts after the photo is taken out: moving row 2 to
                             // before row 5 becomes move(2, 4). Upwards the two agree. The end of
                             // the range is ignored, so moves of one row at a time are expected.
                             m_rows.move(first, to > first ? to - 1 : to);
                         });
    }
    const QStringList& rows() const { return m_rows; }

private:
    DecisionAssetListModel& m_model;
    QObject m_context;
    QStringList m_rows;
};

TEST_F(ListModel, ChangesOfSomePhotosMatchTheWholeListGiven)
{
    // A list kept newest first by a number per photo, as the decision store
    // keeps its orders. Each step changes some photos; the model given only
    // those ends as the one given the whole list, by rows a view can follow.
    std::unordered_map<std::string, int> seq;
    std::vector<std::string> members;
    // The higher number comes first and equal numbers fall back to the uri, so the order is total
    // and the sorted reference list has a single outcome.
    const auto precedes = [&](const std::string& a, const std::string& b) {
        return seq.at(a) != seq.at(b) ? seq.at(a) > seq.at(b) : a < b;
    };
    const auto numberOf = [&](const std::string& uri) { return std::uint64_t(seq.at(uri)); };
    // Builds the expected list from scratch, sharing nothing with the way the model places its
    // changes.
    const auto whole = [&] {
        std::vector<std::string> sorted = members;
        std::sort(sorted.begin(), sorted.end(), precedes);
        DedupAssetList list;
        for (const auto& uri : sorted)
            list.push_back(*std::find_if(m_photos.begin(), m_photos.end(), [&](const auto& p) { return p->uri() == uri; }));
        return list;
    };
    // The rating follows the parity of the number, so many renewed photos change rating as well as
    // place, and a row left with its old rating is noticed.
    const auto ratingOf = [&](const std::string& uri) { return std::optional<int>(seq.at(uri) % 2); };
    int next = 0;
    // Numbers rise with the index, so photo 1499 has number 1500 and starts at the front.
    for (int i = 0; i < 1500; ++i) {
        const std::string& uri = m_photos[std::size_t(i)]->uri();
        seq[uri] = ++next;
        members.push_back(uri);
    }
    std::mt19937 random(7);

    DecisionAssetListModel model;
    DecisionAssetListModel limited;
    limited.setLimit(24);
    DecisionAssetListModel follower;
    // The follower is never changed directly; it has to keep up through the row signals of its
    // source.
    follower.setSource(&model);
    follower.setLimit(24);
    model.setAssets(whole(), ratingOf);
    limited.setAssets(whole(), ratingOf);
    watch(model);
    // Both replicas start after the first fill and live through all steps, so an error made in one
    // step stays visible in the later ones.
    RowReplica replica(model);
    RowReplica followed(follower);

    const auto uriOf = [&](int i) { return m_photos[std::size_t(i)]->uri(); };
    // The next higher number puts the photo at the front whether it is new or already listed; it
    // is added to the members just once.
    const auto renew = [&](const std::string& uri) {
        seq[uri] = ++next;
        if (std::find(members.begin(), members.end(), uri) == members.end())
            members.push_back(uri);
    };
    // Its number stays in `seq`, so a dropped photo can still be asked for one.
    const auto drop = [&](const std::string& uri) { std::erase(members, uri); };
    using Step = std::function<std::vector<std::string>()>;
    // Each step changes the numbers and members and returns the uris it touched. Two steps name a
    // photo without changing anything. Photo 1600 going back to number 1 ties with photo 0, which
    // puts the uri rule to work.
    const std::vector<std::pair<const char*, Step>> steps = {
        {"a new photo at the front", [&] { renew(uriOf(1600)); return std::vector{uriOf(1600)}; }},
        {"an old photo decided anew moves to the front", [&] { renew(uriOf(3)); return std::vector{uriOf(3)}; }},
        {"one undone in the middle", [&] { drop(uriOf(700)); return std::vector{uriOf(700)}; }},
        {"a photo outside the list named: nothing", [&] { return std::vector{uriOf(2100)}; }},
        {"the same number again: it stays", [&] { return std::vector{uriOf(900)}; }},
        {"an old number: a photo moves back", [&] { seq[uriOf(1600)] = 1; return std::vector{uriOf(1600)}; }},
        {"a stack of five decided at once", [&] {
             std::vector<std::string> named;
             for (int i = 1601; i <= 1605; ++i) {
                 renew(uriOf(i));
                 named.push_back(uriOf(i));
             }
             return named;
         }},
        {"three renewed, two undone, one new", [&] {
             for (int i : {10, 500, 1200})
                 renew(uriOf(i));
             drop(uriOf(20));
             drop(uriOf(1300));
             renew(uriOf(1606));
             return std::vector{uriOf(10), uriOf(500), uriOf(1200), uriOf(20), uriOf(1300), uriOf(1606)};
         }},
        {"four hundred scattered photos arrive with old numbers", [&] {
             std::vector<std::string> named;
             for (int i = 1700; i < 2100; ++i) {
                 // Numbers from 0 to 1499 often repeat ones already in use, so many of the
                 // newcomers land among ties.
                 seq[uriOf(i)] = int(random() % 1500);
                 members.push_back(uriOf(i));
                 named.push_back(uriOf(i));
             }
             return named;
         }},
        {"two hundred stay but move, a hundred leave", [&] {
             std::vector<std::string> named;
             for (int i = 0; i < 300; ++i) {
                 // A copy, because drop() erases from `members` and a reference into it would no
                 // longer name this photo. The same photo can be drawn more than once, so the
                 // named list may hold repeats.
                 const std::string uri = members[std::size_t(random() % members.size())];
                 if (i % 3 == 0)
                     drop(uri);
                 else
                     seq[uri] = int(random() % 3000);
                 named.push_back(uri);
             }
             return named;
         }},
        {"every photo leaves", [&] {
             std::vector<std::string> named = members;
             members.clear();
             return named;
         }},
        {"and comes back", [&] {
             for (int i = 0; i < 1000; ++i)
                 renew(uriOf(i));
             std::vector<std::string> named = members;
             // The named photos come in no useful order, so the model has to sort them by number
             // itself.
             std::shuffle(named.begin(), named.end(), random);
             return named;
         }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        const std::vector<std::string> named = step();
        // A photo named but not placed is one that leaves. Photo 2100 was never in the list and
        // has no number, so asking numberOf() for it would throw.
        std::vector<DecisionAssetListModel::Entry> placed;
        for (const auto& uri : named) {
            if (std::find(members.begin(), members.end(), uri) != members.end())
                placed.push_back({*std::find_if(m_photos.begin(), m_photos.end(), [&](const auto& p) { return p->uri() == uri; }),
                                  {}, ratingOf(uri)});
        }
        clearSpies();
        model.applyChanges(named, placed, numberOf);
        limited.applyChanges(named, placed, numberOf);
        // A new model given the whole list serves as the reference for rows, count, sources and
        // ratings.
        DecisionAssetListModel rebuilt;
        rebuilt.setAssets(whole(), ratingOf);
        EXPECT_EQ(rows(model), rows(rebuilt));
        EXPECT_EQ(replica.rows(), rows(rebuilt));
        EXPECT_EQ(model.count(), rebuilt.count());
        EXPECT_EQ(countsOf(model), countsOf(rebuilt));
        EXPECT_EQ(m_resets->count(), 0);
        EXPECT_EQ(m_layouts->count(), 0);
        // Ratings are compared row by row because equal uris alone would not show a rating left
        // behind by a move.
        for (int row = 0; row < rebuilt.rowCount(); ++row)
            ASSERT_EQ(model.data(model.index(row), DecisionAssetListModel::RatingRole),
                      rebuilt.data(rebuilt.index(row), DecisionAssetListModel::RatingRole)) << row;
        // The drawn rows must be the first 24 of the full order, also when photos from below the
        // limit move up into them.
        EXPECT_EQ(rows(limited), rows(rebuilt).mid(0, 24));
        EXPECT_EQ(limited.count(), rebuilt.count());
        EXPECT_EQ(followed.rows(), rows(rebuilt).mid(0, 24));
    }
}

TEST_F(ListModel, AWholeListMadeElsewhereEndsAsTheListGiven)
{
    // A list made on a worker: into empty rows one insert; a long list over
    // a few rows, those leave and the list comes in whole; a short one or
    // one over many rows is diffed. Each ends as setAssets() of that list.
    for (const int limit : {-1, 24}) {
        // Pairs of photos held before and photos given. They cover empty rows, a few rows under a
        // long list, a few under a short one, and many rows.
        for (const auto& [held, given] : {std::pair{0, 6000}, std::pair{12, 6000}, std::pair{12, 300}, std::pair{2000, 6000}}) {
            SCOPED_TRACE(testing::Message() << limit << " " << held << " " << given);
            // Grows the shared photos once, on the first round; later rounds find 7,000 already
            // there.
            while (int(m_photos.size()) < 7000)
                m_photos.push_back(folderPhoto(int(m_photos.size())));
            DecisionAssetListModel model;
            model.setLimit(limit);
            // Held: every third photo, some of them in the list given too.
            DedupAssetList before;
            // Held photos 0, 3, 6 and so on: 12 of them end at 33 and 2,000 end at 5997, so each
            // also occurs in a given list of 6,000.
            for (int i = 0; i < held; ++i)
                before.push_back(m_photos[std::size_t(i * 3)]);
            model.setAssets(before);
            // Watched after the first fill, so that fill isn't counted.
            watch(model);
            std::vector<DecisionAssetListModel::Entry> list;
            for (int i = 0; i < given; ++i)
                list.push_back({m_photos[std::size_t(i)], {}, i % 5 == 0 ? std::optional<int>(1) : std::nullopt});
            DecisionAssetListModel whole;
            whole.setLimit(limit);
            // setAssets() asks for ratings by uri while adoptList() finds them in the entries, so
            // the same ratings are turned into a lookup for the reference.
            std::unordered_map<std::string, std::optional<int>> ratings;
            for (const auto& entry : list)
                ratings[entry.uri()] = entry.rating;
            whole.setAssets(slice(0, given), [&](const std::string& uri) { return ratings.at(uri); });
            clearSpies();
            // The source counts are made beside the list and handed over with it; countsOf() below
            // checks that the model ends with them.
            model.adoptList(list, DecisionAssetListModel::countSources(list));
            EXPECT_EQ(rows(model), rows(whole));
            EXPECT_EQ(model.count(), given);
            EXPECT_EQ(countsOf(model), countsOf(whole));
            for (int row = 0; row < model.rowCount(); ++row)
                EXPECT_EQ(model.data(model.index(row), DecisionAssetListModel::FavoriteRole),
                          whole.data(whole.index(row), DecisionAssetListModel::FavoriteRole));
            EXPECT_EQ(m_resets->count(), 0);
            // Exact signal counts are checked without a limit, where the drawn rows are the whole
            // list.
            if (held == 0 && limit < 0) {
                EXPECT_EQ(m_inserts->count(), 1);
            }
            // The 12 held photos are in the new list too, yet they leave in one remove and return
            // within the one insert.
            if (held == 12 && given == 6000 && limit < 0) {
                EXPECT_EQ(m_removes->count(), 1);
                EXPECT_EQ(m_inserts->count(), 1);
            }
            // The tester is let go while its model is still alive, as the model ends with this
            // round.
            m_tester.reset();
        }
    }
}

TEST_F(ListModel, OnePhotoDecidedAnewMovesByOneRowMove)
{
    // A keep turned favourite goes to the front: the view keeps its
    // delegate, and the rating changes on that row only.
    std::unordered_map<std::string, int> seq;
    // Numbers fall from 100 to 1 along the rows, which matches the order the model is filled in
    // below.
    for (int i = 0; i < 100; ++i)
        seq[m_photos[std::size_t(i)]->uri()] = 100 - i;
    const auto numberOf = [&](const std::string& uri) { return std::uint64_t(seq.at(uri)); };
    DecisionAssetListModel model;
    model.setAssets(slice(0, 100), [](const std::string&) { return std::optional<int>(0); });
    watch(model);
    const std::string uri = m_photos[60]->uri();
    // Above the highest number, 100, so row 60 has to go to row 0.
    seq[uri] = 1000;
    model.applyChanges({uri}, {{m_photos[60], {}, 1}}, numberOf);
    EXPECT_EQ(model.uriAt(0), QString::fromStdString(uri));
    EXPECT_EQ(m_moves->count(), 1);
    EXPECT_EQ(m_inserts->count(), 0);
    EXPECT_EQ(m_removes->count(), 0);
    // The rating change must name row 0, where the photo stands after the move, not row 60.
    ASSERT_EQ(m_data->count(), 1);
    EXPECT_EQ(m_data->at(0).at(0).toModelIndex().row(), 0);
    EXPECT_TRUE(model.data(model.index(0), DecisionAssetListModel::FavoriteRole).toBool());
}

TEST_F(ListModel, SmallChangesMakeTheFewestSignals)
{
    DecisionAssetListModel model;
    watch(model);
    DedupAssetList list = slice(0, 2000);
    model.setAssets(list);

    clearSpies();
    // Each of the following steps makes one kind of change, and the spies are cleared before it,
    // so the expected count is that of a single list change.
    list.insert(list.begin(), m_photos[2000]);
    model.setAssets(list);
    EXPECT_EQ(m_inserts->count(), 1);
    EXPECT_EQ(m_removes->count() + m_moves->count() + m_data->count(), 0);

    clearSpies();
    // Ten neighbouring rows must leave as one range, not as ten removes.
    list.erase(list.begin() + 10, list.begin() + 20);
    model.setAssets(list);
    EXPECT_EQ(m_removes->count(), 1);
    EXPECT_EQ(m_inserts->count() + m_moves->count(), 0);

    clearSpies();
    // Of 1,991 rows the last goes to the front. A diff that kept it in place would have to move
    // the other 1,990.
    std::rotate(list.begin(), list.end() - 1, list.end());
    model.setAssets(list);
    EXPECT_EQ(m_moves->count(), 1) << "one photo moved: one move, not 1,990";
    EXPECT_EQ(m_inserts->count() + m_removes->count(), 0);

    clearSpies();
    // The same list again must stay silent.
    model.setAssets(list);
    EXPECT_EQ(m_inserts->count() + m_removes->count() + m_moves->count() + m_data->count(), 0);
}

TEST_F(ListModel, ARatingChangeChangesOnlyThatRow)
{
    DecisionAssetListModel model;
    watch(model);
    const DedupAssetList list = slice(0, 6);
    std::string favourite = list[3]->uri();
    // Holds the favourite by reference, so assigning to it later changes what the same function
    // answers.
    const auto ratings = [&favourite](const std::string& uri) -> std::optional<int> {
        return uri == favourite ? 1 : 0;
    };
    model.setAssets(list, ratings);
    EXPECT_TRUE(model.data(model.index(3), DecisionAssetListModel::FavoriteRole).toBool());
    EXPECT_EQ(model.data(model.index(2), DecisionAssetListModel::RatingRole).toInt(), 0);

    clearSpies();
    favourite = list[5]->uri();
    model.setAssets(list, ratings);
    // Row 3 loses the favourite and row 5 gains it. They aren't neighbours, so each gets its own
    // signal of one row.
    ASSERT_EQ(m_data->count(), 2);
    for (const QList<QVariant>& signal : *m_data) {
        const auto first = signal[0].value<QModelIndex>();
        const auto last = signal[1].value<QModelIndex>();
        EXPECT_EQ(first.row(), last.row());
        EXPECT_TRUE(first.row() == 3 || first.row() == 5);
        EXPECT_TRUE(signal[2].value<QList<int>>().contains(DecisionAssetListModel::FavoriteRole));
    }
    EXPECT_FALSE(model.data(model.index(3), DecisionAssetListModel::FavoriteRole).toBool());
    EXPECT_TRUE(model.data(model.index(5), DecisionAssetListModel::FavoriteRole).toBool());
    EXPECT_EQ(m_inserts->count() + m_removes->count() + m_moves->count(), 0);
}

TEST_F(ListModel, TwiceGivenPhotosAndMissingRecordsAreDropped)
{
    DecisionAssetListModel model;
    watch(model);
    // Five entries become three: the null is skipped, and the second photo 0 is dropped while the
    // first keeps its place.
    model.setAssets({m_photos[0], nullptr, m_photos[1], m_photos[0], m_photos[2]});
    EXPECT_EQ(rows(model), urisOf({m_photos[0], m_photos[1], m_photos[2]}));
    EXPECT_EQ(model.count(), 3);
    EXPECT_EQ(model.asset(QString::fromStdString(m_photos[1]->uri())), m_photos[1]);
    EXPECT_EQ(model.asset(QStringLiteral("file:///nowhere")), nullptr);
}

TEST_F(ListModel, BareUrisCarryTheirRatings)
{
    DecisionAssetListModel model;
    watch(model);
    // "a" has no rating at all and "c" has rating 0. Neither is a favourite, but only the missing
    // one gives an invalid rating value.
    model.setUris({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {{QStringLiteral("b"), 1}, {QStringLiteral("c"), 0}});
    EXPECT_EQ(rows(model), (QStringList{"a", "b", "c"}));
    EXPECT_FALSE(model.data(model.index(0), DecisionAssetListModel::FavoriteRole).toBool());
    EXPECT_FALSE(model.data(model.index(0), DecisionAssetListModel::RatingRole).isValid());
    EXPECT_TRUE(model.data(model.index(1), DecisionAssetListModel::FavoriteRole).toBool());
    EXPECT_EQ(model.data(model.index(2), DecisionAssetListModel::RatingRole), QVariant(0));
    // Bare uris bring no photo records, so the rows exist while the list of assets stays empty.
    EXPECT_TRUE(model.assets().empty());
    EXPECT_EQ(model.uriAt(2), QStringLiteral("c"));
    EXPECT_EQ(model.uriAt(3), QString());
}

// The kept rail draws 24 photos and counts the rest on its tile.
TEST_F(ListModel, KeptOverflowCountsWhatTheRailDoesNotDraw)
{
    struct Case {
        int kept;
        int drawn;
        int hidden;
        const char* tile;
        const char* spoken;
    };
    // 24 and 25 lie on either side of the limit: the first hides nothing, the second hides one and
    // is the first to need a tile.
    for (const Case& c : {Case{0, 0, 0, "", ""}, Case{1, 1, 0, "", ""}, Case{24, 24, 0, "", ""},
                          Case{25, 24, 1, "+1", "1 more kept photos"}, Case{100, 24, 76, "+76", "76 more kept photos"}}) {
        SCOPED_TRACE(c.kept);
        DecisionAssetListModel model;
        model.setLimit(maxRenderedKeptThumbs);
        model.setAssets(slice(0, c.kept));
        EXPECT_EQ(model.rowCount(), c.drawn);
        EXPECT_EQ(model.count(), c.kept);
        EXPECT_EQ(model.hiddenCount(), c.hidden);
        // The free function and the model work out the hidden number separately, so they have to
        // agree.
        EXPECT_EQ(keptOverflowCount(c.kept), c.hidden);
        EXPECT_EQ(rows(model), urisOf(slice(0, c.drawn))) << "the first 24, in order";
        if (c.hidden > 0) {
            EXPECT_EQ(keptOverflowText(c.hidden), QLatin1String(c.tile));
            EXPECT_EQ(keptOverflowAccessibleName(c.hidden), QLatin1String(c.spoken));
        }
    }
}

TEST_F(ListModel, AFollowerShowsTheFirstPhotosOfItsSourceByRows)
{
    // Held by pointer so that the source can be destroyed below while its follower lives on.
    auto source = std::make_unique<DecisionAssetListModel>();
    DecisionAssetListModel shown;
    watch(shown);
    shown.setLimit(3);
    QSignalSpy counts(&shown, &DecisionAssetListModel::countChanged);
    QSignalSpy hidden(&shown, &DecisionAssetListModel::hiddenCountChanged);
    shown.setSource(source.get());
    source->setAssets(slice(0, 5));
    EXPECT_EQ(rows(shown), urisOf(slice(0, 3)));
    EXPECT_EQ(shown.count(), 5);
    EXPECT_EQ(shown.hiddenCount(), 2);
    // One signal each for the whole fill from 0 to 5, and none for attaching the still empty
    // source.
    EXPECT_EQ(counts.count(), 1);
    EXPECT_EQ(hidden.count(), 1);

    clearSpies();
    DedupAssetList list = slice(0, 5);
    // The new photo takes row 0 and photo 2 would become row 3, beyond the limit of 3. The
    // follower therefore shows one insert and one remove.
    list.insert(list.begin(), m_photos[9]);
    source->setAssets(list);
    EXPECT_EQ(rows(shown), urisOf({m_photos[9], m_photos[0], m_photos[1]}));
    EXPECT_EQ(m_inserts->count(), 1);
    EXPECT_EQ(m_removes->count(), 1) << "the third photo slips past the limit";
    EXPECT_EQ(m_resets->count(), 0);

    shown.setAssets(slice(0, 1));
    EXPECT_EQ(shown.count(), 6) << "a follower takes no list of its own";

    // Losing its source must empty the follower by row signals, without a reset and without rows
    // pointing at a model that is gone.
    source.reset();
    EXPECT_EQ(shown.rowCount(), 0);
    EXPECT_EQ(shown.count(), 0);
    EXPECT_EQ(m_resets->count(), 0);
}

TEST_F(ListModel, ALimitChangedLaterShowsMoreOrFewerRows)
{
    DecisionAssetListModel model;
    watch(model);
    model.setAssets(slice(0, 30));
    EXPECT_EQ(model.rowCount(), 30);
    model.setLimit(24);
    EXPECT_EQ(model.rowCount(), 24);
    EXPECT_EQ(model.hiddenCount(), 6);
    // A negative limit means no limit. The six hidden photos come back from the list the model
    // kept, without a new setAssets().
    model.setLimit(-1);
    EXPECT_EQ(model.rowCount(), 30);
    EXPECT_EQ(model.hiddenCount(), 0);
    EXPECT_EQ(m_resets->count(), 0);
}

} // namespace
} // namespace pq::ui::rails
