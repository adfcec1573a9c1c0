/*
 * Checks two things a library scope does with its photos: finding the duplicate stack behind a
 * browser row, and hiding photos that lie in the reject album. The stack tests put four photos in
 * the model and pass a hand-made scan map beside the row, so no scan has to run. The kind of the
 * returned stack tells where it came from: burstIdentifier exists only in the hand-made plan,
 * while a stack built on the spot is nearDuplicate. The filter test works on a real temporary
 * photo library and switches the reject destination between calls.
 */
#include "session/scope/libraryscope.h"

#include "destinations/photos/photosrejectdestination.h"
#include "kit/assetculling.h"
#include "session/groupscanmap.h"
#include "session/scope/support/scopefixture.h"

namespace pq::session::scopetest {
namespace {

using kit::BrowserRow;
using kit::DuplicateStack;
using kit::DuplicateStackKind;
using sources::PhotoLibraryScope;
using scopetest::march5;
using scopetest::photo;
using scopetest::urisOf;

// The overload for kit::AssetList, which is what a stack's members and recommended photos are
// compared through; the using declaration above brings in the one for DedupAssetList.
std::vector<std::string> urisOf(const kit::AssetList& assets)
{
    std::vector<std::string> uris;
    for (const auto& asset : assets)
        uris.push_back(asset->uri());
    return uris;
}

// The members are plain URIs, so a row can name photos that the model doesn't hold.
BrowserRow row(BrowserRow::Kind kind, std::string id, std::vector<std::string> members, bool manualReview = false)
{
    BrowserRow r;
    r.kind = kind;
    r.id = std::move(id);
    r.memberAssetURIs = std::move(members);
    r.offersManualReview = manualReview;
    return r;
}

class StackLookup : public ScopeFixture {
protected:
    void SetUp() override
    {
        ScopeFixture::SetUp();
        // Sets m_model, which the rest of the set-up and each lookup go through.
        makeModel();
        // b and c share a time, so the manual order falls back to the uri.
        m_a = photo("a", march5);
        m_c = photo("c", march5 + 10);
        m_b = photo("b", march5 + 10);
        m_d = photo("d", march5 + 20);
        // Newest first and c ahead of b, so a result ordered b, c, d can't simply be the order of
        // this list.
        m_model->setAssets({m_d, m_c, m_b, m_a});
    }

    // One group whose plan holds a burst stack of {a, b, c} (keeper b) and a
    // one-photo stack of {d}.
    session::GroupScanMap scans() const
    {
        // The plan shares its photo objects with the model's assets.
        const kit::AssetList burst{m_a, m_b, m_c};
        const kit::AssetList all{m_a, m_b, m_c, m_d};
        std::vector<DuplicateStack> stacks{DuplicateStack(burst, {m_b}, DuplicateStackKind::burstIdentifier),
                                           DuplicateStack({m_d}, {m_d}, DuplicateStackKind::singleton)};
        session::GroupScanSnapshot snapshot;
        snapshot.id = "g";
        snapshot.assets = {m_a, m_b, m_c, m_d};
        snapshot.phase = session::GroupScanPhase::ready();
        snapshot.plan = kit::ReviewPlan({kit::ReviewCluster(all, stacks)}, kit::AssetClusterNode());
        // Starts from an empty map, so "g" is its single group; the key equals the snapshot's own
        // id.
        session::GroupScanMap::Editor editor{session::GroupScanMap()};
        editor.set("g", std::move(snapshot));
        return editor.finish();
    }

    std::shared_ptr<sources::PhotosDedupAsset> m_a, m_b, m_c, m_d;
};

// The row lists c, a, b and the plan's stack a, b, c: the match goes by membership. The burst kind
// and keeper b show that the plan's own stack comes back.
TEST_F(StackLookup, AnAutomaticRowFindsItsPlanStackInAnyOrder)
{
    const auto found = m_model->stackLookup().duplicateStack(row(BrowserRow::Kind::stack, "s1", {m_c->uri(), m_a->uri(), m_b->uri()}), scans());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->kind(), DuplicateStackKind::burstIdentifier);
    EXPECT_EQ(urisOf(found->recommended()), (std::vector<std::string>{m_b->uri()}));
}

// The row {d, c, b} overlaps both plan stacks but equals neither, so a new stack is made. The
// times are +20, +10 and +10 seconds, which gives b, c, d.
TEST_F(StackLookup, AnAutomaticRowWithoutPlanStackGetsAManualStack)
{
    const auto found = m_model->stackLookup().duplicateStack(row(BrowserRow::Kind::stack, "s1", {m_d->uri(), m_c->uri(), m_b->uri()}), scans());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->kind(), DuplicateStackKind::nearDuplicate);
    // By date, equal dates by uri.
    EXPECT_EQ(urisOf(found->members()), (std::vector<std::string>{m_b->uri(), m_c->uri(), m_d->uri()}));
    // The expected picks come from the culling code itself, so a change to its choice of cover
    // doesn't break this test.
    EXPECT_EQ(urisOf(found->recommended()), urisOf(kit::AssetCulling::coverPicks(found->members())));
    // The model's own session has no plans yet: the same.
    const auto own = m_model->stackLookup().duplicateStack(row(BrowserRow::Kind::stack, "s1", {m_a->uri(), m_b->uri(), m_c->uri()}));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->kind(), DuplicateStackKind::nearDuplicate);
}

// These members equal the plan's burst, and under the id "s1" they would find it; with the id
// "manual:x" they get a new stack instead.
TEST_F(StackLookup, AManualIdNeverConsultsThePlans)
{
    const auto found =
        m_model->stackLookup().duplicateStack(row(BrowserRow::Kind::stack, "manual:x", {m_a->uri(), m_b->uri(), m_c->uri()}), scans());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->kind(), DuplicateStackKind::nearDuplicate);
}

// URIs the model doesn't hold drop out of the row. The first row is left with no photo and the
// second with d alone, too few for a stack.
TEST_F(StackLookup, RowsWithFewerThanTwoPhotosLeftGiveNone)
{
    EXPECT_FALSE(m_model->stackLookup().duplicateStack(row(BrowserRow::Kind::stack, "s", {"gone1", "gone2"}), scans()));
    EXPECT_FALSE(m_model->stackLookup().duplicateStack(row(BrowserRow::Kind::stack, "s", {"gone1", m_d->uri()}), scans()));
}

// The plan does hold a stack of exactly {d}, yet the lookup gives none.
TEST_F(StackLookup, AOnePhotoPlanStackNeverMatches)
{
    EXPECT_FALSE(m_model->stackLookup().duplicateStack(row(BrowserRow::Kind::stack, "s", {m_d->uri()}), scans()));
}

// The burst's members aren't enough here: a group or singleton row gets a stack only when it
// offers manual review.
TEST_F(StackLookup, AGroupRowWithoutManualReviewGivesNone)
{
    const std::vector<std::string> burst{m_a->uri(), m_b->uri(), m_c->uri()};
    EXPECT_FALSE(m_model->stackLookup().duplicateStack(row(BrowserRow::Kind::group, "g", burst), scans()));
    EXPECT_FALSE(m_model->stackLookup().duplicateStack(row(BrowserRow::Kind::singleton, "g", {m_a->uri()}), scans()));
    // Offering manual review, any row kind gets the stack of its photos.
    const auto manual = m_model->stackLookup().duplicateStack(row(BrowserRow::Kind::group, "g", burst, true), scans());
    ASSERT_TRUE(manual);
    EXPECT_EQ(manual->kind(), DuplicateStackKind::nearDuplicate);
    // Even a stack row whose members equal the plan's burst gets a new stack once it offers manual
    // review, so the flag goes before the plan.
    const auto stackManual = m_model->stackLookup().duplicateStack(row(BrowserRow::Kind::stack, "s", burst, true), scans());
    ASSERT_TRUE(stackManual);
    EXPECT_EQ(stackManual->kind(), DuplicateStackKind::nearDuplicate);
}

class VisibleAssets : public ScopeFixture {};

TEST_F(VisibleAssets, PhotosInTheRejectAlbumAreHiddenOutsideIt)
{
    setPhotoAccess(photolibrary::AuthorizationStatus::authorized);
    auto model = makeModel();
    std::vector<photolibrary::AssetDraft> drafts(4);
    for (std::size_t i = 0; i < drafts.size(); ++i) {
        drafts[i].mediaType = photolibrary::MediaType::image;
        drafts[i].creationDate = march5 + double(i);
        drafts[i].modificationDate = march5;
    }
    // The library hands out the ids, and the photos are made with the same ones, so that album
    // membership can be matched to them.
    const auto ids = m_library->addAssets(drafts);
    sources::DedupAssetList assets;
    for (const auto& id : ids)
        assets.push_back(photo(id, march5));

    // The reference cast throws if the catalog has another type of destination; makeCatalog()
    // installs this one. The filter is made once and used across the saves below, so it has to
    // follow the destination's current setting.
    auto& destination = dynamic_cast<pq::destinations::PhotosRejectDestination&>(model->catalog()->photos()->rejectDestination());
    const RejectFilter filter(*model->catalog());
    // Nothing relocates yet: all stay, in order.
    destination.save(pq::destinations::RejectDestinationKind::recoverableDelete, std::nullopt, std::nullopt);
    EXPECT_EQ(urisOf(pq::test::run(filter.visibleAssets(assets, PhotoLibraryScope::recents()))), urisOf(assets));

    std::string album;
    // createAlbum gives the id inside the change block, so the same change can fill the album.
    // Photos 1 and 3 go in, which leaves 0 and 2 visible outside it.
    m_library->performChanges([&](photolibrary::ChangeRequest& r) {
        album = r.createAlbum(std::string("Rejects"));
        r.addAssets(album, {ids[1], ids[3]});
    });
    destination.save(pq::destinations::RejectDestinationKind::relocate, QString::fromStdString(album), QStringLiteral("Rejects"));
    EXPECT_EQ(urisOf(pq::test::run(filter.visibleAssets(assets, PhotoLibraryScope::recents()))),
              (std::vector<std::string>{ids[0], ids[2]}));
    // The album itself shows everything it holds.
    const auto albumScope = PhotoLibraryScope::album(QString::fromStdString(album), QStringLiteral("Rejects"));
    EXPECT_EQ(urisOf(pq::test::run(filter.visibleAssets(assets, albumScope))), urisOf(assets));
    destination.save(pq::destinations::RejectDestinationKind::recoverableDelete, std::nullopt, std::nullopt);
}

} // namespace
} // namespace pq::session::scopetest
