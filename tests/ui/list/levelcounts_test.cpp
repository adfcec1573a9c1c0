// A folder's root level over the real browser model, session and sources,
// its photos real JPEGs analysed as the window analyses them: the texts of
// its rows after the axis goes away and back, its counts after a commit,
// and where a damaged file and an empty one end up.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QFileInfo>
#include <vips/vips8>

#include "decisions/reviewdecisionstore.h"
#include "decisions/stackdecision.h"
#include "platform/core/mainthread.h"
#include "session/imagesource.h"
#include "session/pelloquintsession.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/photos/albumoutlinelookup.h"
#include "support/burstphotos.h"
#include "ui/browser/sidebaroutlinemodel.h"
#include "ui/browser/support/browserfixture.h"
#include "ui/list/browserlevelactivation.h"
#include "ui/list/browserlevellisting.h"
#include "ui/list/browserlevelmodel.h"
#include "ui/list/browserlevelpipeline.h"
#include "ui/list/browserlevelstructure.h"
#include "ui/list/librarybrowserlevelsource.h"
#include "ui/list/browserrowcell.h"
#include "ui/list/browserrowview.h"
#include "ui/list/leveltexts.h"
#include "ui/list/listoptions.h"
#include "ui/list/support/folderlevel.h"

namespace pq::ui::list {
namespace {

using kit::BrowserRegroupAxis;
using kit::BrowserRow;
using test::LevelOverFolder;
using test::kJune10;
using test::Shot;
namespace fs = std::filesystem;

std::string axisName(BrowserRegroupAxis axis)
{
    return std::string(kit::rawValue(axis));
}

TEST_F(LevelOverFolder, GroupedByCameraEachCameraIsAGroup)
{
    writeTrip();
    // Three cameras, two of them by one maker; the rest of the trip by none.
    const std::map<std::string, std::pair<const char*, const char*>> cameras{
        {"a1.jpg", {"NIKON CORPORATION", "NIKON D750"}}, {"a2.jpg", {"NIKON CORPORATION", "NIKON D750"}},
        {"a3.jpg", {"NIKON CORPORATION", "NIKON D750"}}, {"b1.jpg", {"NIKON CORPORATION", "NIKON Z 6"}},
        {"b2.jpg", {"NIKON CORPORATION", "NIKON Z 6"}},  {"c1.jpg", {"SONY", "ILCE-7M3"}},
        {"c2.jpg", {"SONY", "ILCE-7M3"}},                {"c3.jpg", {"SONY", "ILCE-7M3"}}};
    for (const Shot& shot : test::tripShots()) {
        auto image = Exiv2::ImageFactory::open(path(shot.name).string());
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        if (const auto it = cameras.find(shot.name); it != cameras.end()) {
            exif["Exif.Image.Make"] = std::string(it->second.first);
            exif["Exif.Image.Model"] = std::string(it->second.second);
        } else if (const auto model = exif.findKey(Exiv2::ExifKey("Exif.Image.Model")); model != exif.end()) {
            exif.erase(model);
        }
        image->writeMetadata();
    }
    ASSERT_NO_FATAL_FAILURE(openFolder());
    m_options.setListFilter(kit::BrowserListFilter::everything);
    ASSERT_NO_FATAL_FAILURE(setAxis(BrowserRegroupAxis::cameraModel));
    EXPECT_EQ(m_root->structure()->paintedAxis(), BrowserRegroupAxis::cameraModel);
    std::map<std::string, std::int64_t> groups;
    for (const auto& row : m_root->listing()->displayRows())
        groups[row->title] = row->memberCount;
    EXPECT_EQ(groups, (std::map<std::string, std::int64_t>{
                          {"NIKON D750", 3}, {"NIKON Z 6", 2}, {"SONY ILCE-7M3", 3}, {"Unknown camera", 3}}));
}

TEST_F(LevelOverFolder, AnAxisLeftAndChosenAgainShowsEveryRowAsBefore)
{
    writeTrip();
    ASSERT_NO_FATAL_FAILURE(openFolder());
    struct Case {
        BrowserRegroupAxis shown;
        BrowserRegroupAxis between;
    };
    const Case cases[] = {{BrowserRegroupAxis::month, BrowserRegroupAxis::day},
                          {BrowserRegroupAxis::month, BrowserRegroupAxis::kitDefault},
                          {BrowserRegroupAxis::day, BrowserRegroupAxis::month},
                          {BrowserRegroupAxis::kitDefault, BrowserRegroupAxis::month}};
    // The list as it opens (the unranked photos, decisions laid over the
    // rows) and everything as it is.
    for (const auto filter : {kit::BrowserListFilter::unranked, kit::BrowserListFilter::everything}) {
        m_options.setListFilter(filter);
        for (const Case& c : cases) {
            SCOPED_TRACE(axisName(c.shown) + " -> " + axisName(c.between) + " -> " + axisName(c.shown) + ", filter "
                         + std::to_string(int(filter)));
            ASSERT_NO_FATAL_FAILURE(setAxis(c.shown));
            const std::vector<std::string> before = texts(*m_root);
            ASSERT_NO_FATAL_FAILURE(setAxis(c.between));
            ASSERT_NO_FATAL_FAILURE(setAxis(c.shown));
            EXPECT_EQ(texts(*m_root), before);
        }
    }
    // The bursts were found: the months say how many duplicates they hold.
    ASSERT_NO_FATAL_FAILURE(setAxis(BrowserRegroupAxis::month));
    const BrowserRow* june = rowTitled(*m_root, "June 2024");
    ASSERT_TRUE(june) << ::testing::PrintToString(texts(*m_root));
    EXPECT_EQ(BrowserRowView::role(*m_root, *june, "subtitle").toString(), QStringLiteral("6 photos · 2 duplicates"));
}

TEST_F(LevelOverFolder, ACommitOfThreePhotosLowersTheSidebarHeaderAndRowCountsByThree)
{
    writeTrip();
    ASSERT_NO_FATAL_FAILURE(openFolder());
    ASSERT_NO_FATAL_FAILURE(setAxis(BrowserRegroupAxis::month));
    const BrowserRow* june = rowTitled(*m_root, "June 2024");
    ASSERT_TRUE(june);
    EXPECT_EQ(june->memberCount, 6);
    EXPECT_EQ(sidebarCount(), 11);
    EXPECT_EQ(m_root->poolCount(), 11);

    // June's screen is open while the photos go.
    m_root->activation()->activate(*june);
    BrowserLevelModel* days = m_root->activation()->childLevel();
    ASSERT_TRUE(days);
    ASSERT_NO_FATAL_FAILURE(settle(days));
    EXPECT_EQ(days->poolCount(), 6);

    // A frame of the June burst, the photo after it, and one of the next day.
    decisions::ReviewDecisionStore& decisions = *session().decisions().store();
    for (const char* name : {"a1.jpg", "a4.jpg", "b1.jpg"}) {
        const sources::DedupAssetRef photo = photoNamed(name);
        ASSERT_TRUE(photo) << name;
        decisions.reject(photo);
    }
    const std::string a2 = photoNamed("a2.jpg")->uri();
    ASSERT_NO_FATAL_FAILURE(commitToTrash());
    EXPECT_FALSE(fs::exists(path("a1.jpg")));
    // The folder's watcher tells the model; the counts follow, on the open
    // screen too: the two frames left of the burst are still one stack, as
    // a fresh scan of the folder finds them, and no day waits for analysis.
    // The day that lost photos is planned again only after the change has
    // landed, so the wait lasts until no row of the open screen is pending.
    ASSERT_NO_FATAL_FAILURE(settle(days, [&] {
        const auto& rows = days->listing()->displayRows();
        return m_model->assets().size() == 8 && sidebarCount() == 8 && days->poolCount() == 3
            && std::none_of(rows.begin(), rows.end(), [](const auto& row) { return row->isPendingScan; });
    }));
    const auto day10 = std::find_if(days->listing()->displayRows().begin(), days->listing()->displayRows().end(), [&](const auto& row) {
        return std::find(row->memberAssetURIs.begin(), row->memberAssetURIs.end(), a2) != row->memberAssetURIs.end();
    });
    ASSERT_NE(day10, days->listing()->displayRows().end()) << ::testing::PrintToString(texts(*days));
    EXPECT_EQ((*day10)->memberCount, 2);
    EXPECT_EQ(BrowserRowView::role(*days, **day10, "subtitle").toString(), QStringLiteral("2 photos · 1 duplicate"));
    for (const auto& row : days->listing()->displayRows())
        EXPECT_FALSE(row->isPendingScan) << ::testing::PrintToString(texts(*days));

    // Back at the root.
    m_root->activation()->finishReviewQueue();
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(sidebarCount(), 8);
    EXPECT_EQ(m_root->poolCount(), 8);
    june = rowTitled(*m_root, "June 2024");
    ASSERT_TRUE(june) << ::testing::PrintToString(texts(*m_root));
    EXPECT_EQ(june->memberCount, 3);
    // The two frames left of the burst are still one, as a fresh scan of the
    // folder finds them.
    EXPECT_EQ(BrowserRowView::role(*m_root, *june, "subtitle").toString(), QStringLiteral("3 photos · 1 duplicate"));
    // The header line counts the photos left.
    const LevelValues values{.poolCount = m_root->poolCount()};
    if (const auto line = LevelTexts::levelStatusLine(values, LevelScanValues::of(session()))) {
        EXPECT_TRUE(line->startsWith(QStringLiteral("8 photos"))) << line->toStdString();
    }
}

TEST_F(LevelOverFolder, ADamagedPhotoIsUnreadableAndNeverMovedByAcceptingRecommendations)
{
    writeTrip();
    // A copy of a burst frame cut short after half its data, taken with the
    // burst, and an empty file.
    {
        std::ifstream in(path("a2.jpg"), std::ios::binary);
        const std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::ofstream(path("a2 copy.jpg"), std::ios::binary) << whole.substr(0, whole.size() / 2);
        std::ofstream(path("empty.jpg"), std::ios::binary);
    }
    pq::test::setModificationTime(path("a2 copy.jpg"), kJune10 + 1);
    ASSERT_NO_FATAL_FAILURE(openFolder());
    m_options.setListFilter(kit::BrowserListFilter::everything);

    // The empty file is left out and counted as unreadable; the damaged one
    // is one of the folder's photos, its row saying it can't be read. The
    // folder's row and its list say the same count.
    EXPECT_EQ(m_model->folderOutline().front().leftOutCount, 1);
    EXPECT_EQ(sidebarCount(), 12);
    const sources::DedupAssetRef damaged = photoNamed("a2 copy.jpg");
    ASSERT_TRUE(damaged);
    EXPECT_FALSE(photoNamed("empty.jpg"));
    EXPECT_TRUE(damaged->isUnreadable());
    EXPECT_FALSE(photoNamed("a2.jpg")->isUnreadable());
    EXPECT_EQ(sidebarText(ui::browser::SidebarOutlineModel::UnreadableShortTextRole), QStringLiteral("1 unreadable"));
    const QString files = sidebarText(ui::browser::SidebarOutlineModel::UnreadableTextRole);
    EXPECT_EQ(files, QStringLiteral(u"1 file couldn\u2019t be read"));
    EXPECT_EQ(m_root->pipeline()->unreadableFileCount(), 1);
    EXPECT_TRUE(QString::fromStdString(m_root->listing()->sectionTitle()).endsWith(QStringLiteral(" \u00b7 ") + files))
        << m_root->listing()->sectionTitle();

    // No stack holds it; the bursts are found all the same.
    int stacks = 0;
    for (const auto& [id, snapshot] : session().groupScans()) {
        if (!snapshot.plan)
            continue;
        for (const kit::DuplicateStack& stack : snapshot.plan->allStacks()) {
            ++stacks;
            for (const kit::AssetRef& member : stack.members())
                EXPECT_NE(member->uri(), damaged->uri());
        }
    }
    EXPECT_GE(stacks, 2);

    // Inside its group it is a row of its own that says it cannot be read.
    const auto group = std::find_if(m_root->listing()->displayRows().begin(), m_root->listing()->displayRows().end(), [&](const auto& row) {
        return std::find(row->memberAssetURIs.begin(), row->memberAssetURIs.end(), damaged->uri()) != row->memberAssetURIs.end();
    });
    ASSERT_NE(group, m_root->listing()->displayRows().end()) << ::testing::PrintToString(texts(*m_root));
    BrowserLevelModel* inside = m_root.get();
    if ((*group)->kind == BrowserRow::Kind::group) {
        m_root->activation()->activate(**group);
        inside = m_root->activation()->childLevel();
        ASSERT_TRUE(inside);
        ASSERT_NO_FATAL_FAILURE(settle(inside));
    }
    const auto own = std::find_if(inside->listing()->displayRows().begin(), inside->listing()->displayRows().end(), [&](const auto& row) {
        return row->memberAssetURIs == std::vector<std::string>{damaged->uri()};
    });
    ASSERT_NE(own, inside->listing()->displayRows().end()) << ::testing::PrintToString(texts(*inside));
    EXPECT_EQ((*own)->kind, BrowserRow::Kind::singleton);
    EXPECT_TRUE(BrowserRowView::role(*inside, **own, "subtitle")
                    .toString()
                    .endsWith(QStringLiteral(" \u00b7 ") + QString::fromUtf8(BrowserRowCell::unreadablePhotoText)))
        << BrowserRowView::role(*inside, **own, "subtitle").toString().toStdString();
    EXPECT_TRUE(BrowserRowView::role(*inside, **own, "accessibilityLabel").toString().contains("damaged"));

    // Every stack's recommendation accepted and committed: the damaged file
    // stays where it is.
    decisions::ReviewDecisionStore& decisions = *session().decisions().store();
    for (const auto& [id, snapshot] : session().groupScans()) {
        if (!snapshot.plan)
            continue;
        for (const kit::DuplicateStack& stack : snapshot.plan->allStacks()) {
            if (stack.members().size() < 2)
                continue;
            sources::DedupAssetList members;
            sources::DedupAssetList recommended;
            for (const kit::AssetRef& member : stack.members())
                members.push_back(m_model->assetByURI().at(member->uri()));
            for (const kit::AssetRef& keeper : stack.recommended())
                recommended.push_back(m_model->assetByURI().at(keeper->uri()));
            decisions.setStackDecision(decisions::StackDecision::acceptedRecommended(), members, recommended);
        }
    }
    ASSERT_FALSE(decisions.pendingDeleteOrder().empty());
    EXPECT_EQ(std::count(decisions.pendingDeleteOrder().begin(), decisions.pendingDeleteOrder().end(), damaged->uri()), 0);
    ASSERT_NO_FATAL_FAILURE(commitToTrash());
    EXPECT_TRUE(fs::exists(path("a2 copy.jpg")));
    EXPECT_TRUE(fs::exists(path("empty.jpg")));
}

} // namespace
} // namespace pq::ui::list
