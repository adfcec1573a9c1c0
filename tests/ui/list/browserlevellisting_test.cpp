// A level's rows kept by the rows each patch or decision touches: after
// every change of a table (rows that come, go, move, change their counts;
// photos ranked and unranked; each list filter and sort order; more single
// photos than the list lays out) the level lists and shows what a level
// given the same rows and decisions at once lists and shows, and its row
// list hears of the touched rows as removals, insertions and changes,
// under QAbstractItemModelTester.
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "ui/list/support/levelfixture.h"

#include "decisions/reviewdecisionstore.h"
#include "kit/browsergrouping.h"
#include "kit/imageinfo.h"
#include "ui/list/browserrowcell.h"

namespace pq::ui::list {
namespace {

using kit::BrowserListFilter;
using kit::BrowserRegroupAxis;
using kit::BrowserRow;
using test::LevelFixture;
using test::photos;

constexpr double day = 86400.0;

std::vector<std::string> shownIDs(const BrowserRowListModel& model)
{
    std::vector<std::string> ids;
    for (int i = 0; i < model.rowCount(); ++i)
        ids.push_back(model.data(model.index(i), BrowserRowListModel::RowIdRole).toString().toStdString());
    return ids;
}

std::vector<std::string> idsOf(const SharedRows& rows)
{
    std::vector<std::string> ids;
    for (const SharedRow& row : rows)
        ids.push_back(row->id);
    return ids;
}

class IncrementalListing : public LevelFixture {
protected:
    // A group of three photos on its own day; a stack of two; a photo alone.
    struct Rows {
        std::vector<sources::DedupAssetList> groups;
        std::vector<sources::DedupAssetList> stacks;
        sources::DedupAssetList singles;
    };

    void SetUp() override
    {
        LevelFixture::SetUp();
        sources::DedupAssetList all;
        for (int g = 0; g < 12; ++g) {
            m_photos.groups.push_back(photos("g" + std::to_string(g), 3, 1.7e9 + day * g));
            all.insert(all.end(), m_photos.groups.back().begin(), m_photos.groups.back().end());
        }
        for (int s = 0; s < 4; ++s) {
            m_photos.stacks.push_back(photos("st" + std::to_string(s), 2, 1.7e9 + day * s + 3600));
            all.insert(all.end(), m_photos.stacks.back().begin(), m_photos.stacks.back().end());
        }
        m_photos.singles = photos("s", 60, 1.7e9 + 7200);
        all.insert(all.end(), m_photos.singles.begin(), m_photos.singles.end());
        m_library.setAssets(all);
        m_library.publishRootGroups({kit::BrowserAssetGroup(kit::AssetList(m_photos.groups[0].begin(),
                                                                           m_photos.groups[0].end()),
                                                            "G", "start")},
                                    BrowserRegroupAxis::kitDefault);
    }

    static BrowserRow rowOf(const std::string& id, BrowserRow::Kind kind, const sources::DedupAssetList& members)
    {
        BrowserRow row;
        row.id = id;
        row.kind = kind;
        row.title = "Title " + id;
        row.memberCount = std::int64_t(members.size());
        std::vector<std::string> uris;
        for (const auto& asset : members)
            uris.push_back(asset->uri());
        row.memberAssetURIs = std::move(uris);
        row.coverAssetURIs = {members.back()->uri()};
        row.startDate = members.front()->creationDate();
        row.endDate = members.back()->creationDate();
        return row;
    }
    BrowserRow group(int g, bool pending = true, std::int64_t recoverable = 0) const
    {
        BrowserRow row = rowOf("group" + std::to_string(g), BrowserRow::Kind::group, m_photos.groups[std::size_t(g)]);
        row.isPendingScan = pending;
        row.recoverableCount = recoverable;
        row.isDuplicateContent = recoverable > 0;
        return row;
    }
    BrowserRow stack(int s, std::int64_t recoverable = 1) const
    {
        BrowserRow row = rowOf("stack" + std::to_string(s), BrowserRow::Kind::stack, m_photos.stacks[std::size_t(s)]);
        row.recoverableCount = recoverable;
        row.isDuplicateContent = true;
        row.stackKind = kit::DuplicateStackKind::burstIdentifier;
        return row;
    }
    BrowserRow single(int s) const
    {
        return rowOf("single" + std::to_string(s), BrowserRow::Kind::singleton,
                     {m_photos.singles[std::size_t(s)]});
    }
    std::vector<BrowserRow> singles(int count) const
    {
        std::vector<BrowserRow> out;
        for (int s = 0; s < count; ++s)
            out.push_back(single(s));
        return out;
    }
    void setRow(const BrowserRow& row)
    {
        const auto at = std::find_if(m_rows.begin(), m_rows.end(), [&](const BrowserRow& r) { return r.id == row.id; });
        if (at == m_rows.end())
            m_rows.push_back(row);
        else
            *at = row;
    }
    void removeRow(const std::string& id)
    {
        std::erase_if(m_rows, [&](const BrowserRow& r) { return r.id == id; });
    }
    decisions::ReviewDecisionStore& store() { return *m_session->decisions().store(); }

    // The level given the rows of this step at once, its decisions laid
    // over them by a whole overlay.
    void expectAsRebuilt(const BrowserLevelModel& level, const std::string& step)
    {
        BrowserLevelModel& rebuilt = makeRoot();
        ASSERT_TRUE(patched(rebuilt)) << step;
        settle();
        rebuilt.pipeline()->applyPatchRows(m_rows);
        rebuilt.listing()->applyDecisionOverlay();
        settle();
        EXPECT_EQ(level.listing()->allRowValues(), rebuilt.listing()->allRowValues()) << step;
        EXPECT_EQ(rowValues(level.listing()->displayRows()), rowValues(rebuilt.listing()->displayRows())) << step;
        EXPECT_EQ(shownIDs(*level.rowsModel()), idsOf(rebuilt.listing()->displayRows())) << step;
        EXPECT_EQ(level.listing()->sectionTitle(), rebuilt.listing()->sectionTitle()) << step;
        EXPECT_EQ(level.listing()->singletonOverflow(), rebuilt.listing()->singletonOverflow()) << step;
        // What is shown is what the filter and the cap on single photos
        // leave of allRows.
        const bool duplicatesOnly = m_options.listFilter() == BrowserListFilter::duplicatesOnly;
        EXPECT_EQ(rowValues(level.listing()->displayRows()),
                  BrowserRowCell::capSingletons(kit::BrowserRowFilter::rows(level.listing()->allRowValues(), duplicatesOnly),
                                                BrowserRowCell::singletonLimit))
            << step;
        m_levels.pop_back();
    }

    Rows m_photos;
    // Eight groups, three stacks and ten single photos, patched in.
    void patchFirstRows(BrowserLevelModel& level)
    {
        for (int g = 0; g < 8; ++g)
            m_rows.push_back(group(g));
        for (int s = 0; s < 3; ++s)
            m_rows.push_back(stack(s));
        for (const BrowserRow& row : singles(10))
            m_rows.push_back(row);
        level.pipeline()->applyPatchRows(m_rows);
        settle();
    }

    std::vector<BrowserRow> m_rows;

    // Records loaded for some photos, hidden or favourite, which rank them.
    void recorded(const sources::DedupAssetList& assets, bool hidden, std::optional<bool> favourite = std::nullopt)
    {
        for (const auto& asset : assets) {
            kit::ImageInfo info;
            info.analysisVersion = 2;
            info.isHidden = hidden;
            info.isFavorite = favourite;
            asset->setImageInfo(info);
        }
        store().raiseRatingsHydrateGeneration(test::urisOf(assets));
    }
};

TEST_F(IncrementalListing, EveryChangeListsAndShowsWhatARebuildDoes)
{
    BrowserLevelModel& level = makeRoot();
    ASSERT_TRUE(patched(level));
    settle();
    QAbstractItemModelTester tester(level.rowsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    patchFirstRows(level);
    ASSERT_NO_FATAL_FAILURE(expectAsRebuilt(level, "first rows"));

    // How a step reaches the row list. A patch or records of some photos
    // overlay the rows they touch and name them (`changes`), or, past the
    // cap on single photos, the rows shown are made again and diffed
    // (`diff`); never a reset. A new filter or order, or a decision (the
    // store names no photos when one is kept or rejected), overlays every
    // row (`whole`).
    enum class Reaches { changes, diff, whole };
    struct Step {
        std::string name;
        std::function<void()> change;
        Reaches reaches = Reaches::changes;
    };
    constexpr Reaches whole = Reaches::whole;
    const auto rank = [this](const sources::DedupAssetRef& asset) { store().keep(asset, false); };
    const auto reject = [this](const sources::DedupAssetRef& asset) { store().reject(asset); };
    const std::vector<Step> steps = {
        {"a group is analysed and recovers two", [&] { setRow(group(2, false, 2)); }},
        {"a group is analysed and holds none", [&] { setRow(group(5, false, 0)); }},
        {"a group arrives between others", [&] { setRow(group(9)); }},
        {"groups arrive first and last", [&] { setRow(group(11)); setRow(group(8, false, 1)); }},
        {"a group leaves", [&] { removeRow("group3"); }},
        {"a group ends a day later and moves",
         [&] {
             BrowserRow moved = group(1);
             moved.endDate = kit::Date{moved.endDate.seconds + 6.5 * day};
             setRow(moved);
         }},
        {"a stack counts more and moves among equal dates", [&] { setRow(stack(1, 3)); }},
        {"a group's cover changes in place",
         [&] {
             BrowserRow row = group(0);
             row.coverAssetURIs = {m_photos.groups[0].front()->uri()};
             setRow(row);
         }},
        {"every photo of a group ranked", [&] { for (const auto& a : m_photos.groups[4]) rank(a); }, whole},
        {"one photo of a stack ranked, then the other",
         [&] {
             rank(m_photos.stacks[0][0]);
             reject(m_photos.stacks[0][1]);
         },
         whole},
        {"a single photo rejected", [&] { reject(m_photos.singles[2]); }, whole},
        {"a ranked group's photo unranked again", [&] { store().clearKeep(m_photos.groups[4][1]->uri()); }, whole},
        {"a group's photos recorded hidden", [&] { recorded(m_photos.groups[6], true, std::nullopt); }},
        {"a stack's photos recorded favourite", [&] { recorded(m_photos.stacks[2], false, true); }},
        {"a patch and a record together",
         [&] {
             setRow(group(7, false, 1));
             recorded({m_photos.singles[5]}, false, false);
         }},
        {"only duplicates shown", [&] { m_options.setListFilter(BrowserListFilter::duplicatesOnly); }, whole},
        {"a group recovers photos and joins the duplicates", [&] { setRow(group(7, false, 2)); }},
        {"a group holds none and leaves the duplicates", [&] { setRow(group(2, false, 0)); }},
        {"a pending group arrives among the duplicates", [&] { setRow(group(10)); }},
        {"a stack of the duplicates ranked",
         [&] {
             rank(m_photos.stacks[1][0]);
             rank(m_photos.stacks[1][1]);
         },
         whole},
        {"a duplicate group's photos recorded hidden", [&] { recorded(m_photos.groups[7], true, std::nullopt); }},
        {"oldest first", [&] { m_options.setSortOldestFirst(true); }, whole},
        {"a group moves, oldest first",
         [&] {
             BrowserRow moved = group(9, false, 2);
             moved.startDate = kit::Date{moved.startDate.seconds - 8 * day};
             setRow(moved);
         }},
        {"everything shown", [&] { m_options.setListFilter(BrowserListFilter::everything); }, whole},
        {"ranked rows change while everything is shown", [&] { setRow(group(4, false, 1)); }},
        {"newest first, unranked", [&] {
             m_options.setSortOldestFirst(false);
             m_options.setListFilter(BrowserListFilter::unranked);
         }, whole},
        {"more single photos than the list lays out",
         [&] {
             for (const BrowserRow& row : singles(55))
                 setRow(row);
         },
         Reaches::diff},
        {"a single photo of many ranked", [&] { rank(m_photos.singles[40]); }, whole},
        {"single photos of many recorded hidden",
         [&] { recorded({m_photos.singles[41], m_photos.singles[3]}, true, std::nullopt); },
         Reaches::diff},
        {"single photos leave, under the cap again",
         [&] {
             for (int s = 12; s < 55; ++s)
                 removeRow("single" + std::to_string(s));
         },
         Reaches::diff},
        {"a rejected photo taken back", [&] { store().clearReject(m_photos.singles[2]->uri()); }, whole},
    };

    QSignalSpy resets(level.rowsModel(), &QAbstractItemModel::modelReset);
    for (const Step& step : steps) {
        resets.clear();
        const auto partial = level.listing()->partialOverlayCount();
        step.change();
        level.pipeline()->applyPatchRows(m_rows);
        settle();
        if (step.reaches != Reaches::whole) {
            EXPECT_GT(level.listing()->partialOverlayCount(), partial) << step.name;
            EXPECT_EQ(resets.count(), 0) << step.name;
            EXPECT_EQ(level.rowsModel()->lastUpdate(), step.reaches == Reaches::changes
                                                           ? BrowserRowListModel::Update::changes
                                                           : BrowserRowListModel::Update::diff)
                << step.name;
        }
        ASSERT_NO_FATAL_FAILURE(expectAsRebuilt(level, step.name));
    }
}

// Photos named at once beyond a slice (a library's decisions taken in) are
// overlaid whole, a slice per turn, not noted and redone row by row; a
// slice's worth still redoes its rows only. Either way the level ends as a
// rebuild.
TEST_F(IncrementalListing, MorePhotosNamedThanASliceAreOverlaidWhole)
{
    BrowserLevelModel& level = makeRoot();
    ASSERT_TRUE(patched(level));
    settle();
    patchFirstRows(level);
    level.listing()->setSlicePhotos(3);
    sources::DedupAssetList two = m_photos.groups[2];
    two.insert(two.end(), m_photos.groups[3].begin(), m_photos.groups[3].end());
    struct Case {
        const char* name;
        sources::DedupAssetList named;
        bool whole;
    };
    for (const Case& c : {Case{"a slice's photos", m_photos.groups[1], false}, Case{"two slices' photos", two, true}}) {
        const auto whole = level.listing()->wholeOverlayCount();
        const auto partial = level.listing()->partialOverlayCount();
        recorded(c.named, true);
        settle();
        EXPECT_EQ(level.listing()->wholeOverlayCount() > whole, c.whole) << c.name;
        EXPECT_EQ(level.listing()->partialOverlayCount() > partial, !c.whole) << c.name;
        ASSERT_NO_FATAL_FAILURE(expectAsRebuilt(level, c.name));
    }
}

// Rows judged a few photos per turn: whatever arrives while a run goes on
// (decisions, records, a patch, a new filter or order), the level ends
// listing and showing what a level given the same rows and decisions at
// once does, and until a run ends the list shows the rows it showed before.
TEST_F(IncrementalListing, ChangesWhileRowsAreJudgedInSlicesEndAsARebuild)
{
    BrowserLevelModel& level = makeRoot();
    ASSERT_TRUE(patched(level));
    settle();
    QAbstractItemModelTester tester(level.rowsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    level.listing()->setSlicePhotos(2);
    patchFirstRows(level);
    ASSERT_NO_FATAL_FAILURE(expectAsRebuilt(level, "first rows"));

    const auto rank = [this](const sources::DedupAssetRef& asset) { store().keep(asset, false); };
    const auto reject = [this](const sources::DedupAssetRef& asset) { store().reject(asset); };
    const auto patch = [&] { level.pipeline()->applyPatchRows(m_rows); };
    // The changes made meanwhile concern the first rows, judged by then.
    struct Case {
        std::string name;
        // Begins a run: a decision overlays every row, a patch the rows it
        // changes.
        std::function<void()> start;
        std::function<void()> meanwhile;
    };
    const std::vector<Case> cases = {
        {"a photo ranked while a decision is judged", [&] { rank(m_photos.singles[1]); },
         [&] { for (const auto& a : m_photos.groups[0]) rank(a); }},
        {"records named while a decision is judged", [&] { reject(m_photos.stacks[0][1]); },
         [&] { recorded(m_photos.groups[1], true); }},
        {"a patch while a decision is judged", [&] { rank(m_photos.singles[3]); },
         [&] {
             setRow(group(9, false, 1));
             removeRow("group3");
             patch();
         }},
        {"a decision while a patch's rows are judged",
         [&] {
             setRow(group(2, false, 2));
             setRow(group(5, false, 1));
             patch();
         },
         [&] { rank(m_photos.stacks[1][0]); }},
        {"a patch while a patch's rows are judged",
         [&] {
             setRow(group(7, false, 2));
             setRow(group(0, false, 1));
             patch();
         },
         [&] {
             setRow(group(7, false, 0));
             setRow(group(11));
             patch();
         }},
        {"only duplicates shown while a decision is judged", [&] { rank(m_photos.singles[5]); },
         [&] { m_options.setListFilter(BrowserListFilter::duplicatesOnly); }},
        {"oldest first while a decision is judged", [&] { reject(m_photos.singles[6]); },
         [&] { m_options.setSortOldestFirst(true); }},
        {"a decision taken back while it is judged", [&] { rank(m_photos.groups[0][0]); },
         [&] { store().clearKeep(m_photos.groups[0][0]->uri()); }},
        {"unranked, newest first, while a patch's rows are judged",
         [&] {
             setRow(group(1, false, 1));
             setRow(group(6, false, 2));
             patch();
         },
         [&] {
             m_options.setSortOldestFirst(false);
             m_options.setListFilter(BrowserListFilter::unranked);
         }},
    };
    for (const Case& c : cases) {
        const std::vector<BrowserRow> before = level.listing()->allRowValues();
        const std::vector<std::string> shownBefore = shownIDs(*level.rowsModel());
        c.start();
        // One pass of the event loop at a time, to stop while the run is on.
        for (int i = 0; i < 100 && !level.listing()->isJudging(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        ASSERT_TRUE(level.listing()->isJudging()) << c.name;
        EXPECT_EQ(level.listing()->allRowValues(), before) << c.name;
        EXPECT_EQ(shownIDs(*level.rowsModel()), shownBefore) << c.name;
        c.meanwhile();
        settle();
        EXPECT_FALSE(level.listing()->isJudging()) << c.name;
        ASSERT_NO_FATAL_FAILURE(expectAsRebuilt(level, c.name));
    }
}

} // namespace
} // namespace pq::ui::list
