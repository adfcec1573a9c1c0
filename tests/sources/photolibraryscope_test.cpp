/*
 * Pins down the value types that describe what part of a photo library is shown: the scope, the
 * authorization state and the album summary. The scope tests separate two notions of sameness, the
 * id string and full equality, and check that hashing follows equality. The other tests cover the
 * mapping from platform numbers to states and the comparison of summaries. No photo library is
 * needed, since each test builds its values directly.
 */
#include "sources/contracts/photolibraryscope.h"

#include <unordered_set>

#include <QSet>

#include <gtest/gtest.h>

#include "sources/contracts/photoalbumsummary.h"
#include "sources/contracts/photoauthorizationstate.h"

namespace pq::sources {
namespace {

TEST(PhotoLibraryScope, Ids)
{
    struct Case {
        PhotoLibraryScope scope;
        const char* id;
    };
    // Titles such as "Trip" never enter the id. A folder's relative path is appended after a dot,
    // and an empty one adds neither the dot nor any text, so the root itself is "scope.folder.R".
    const Case cases[] = {
        {PhotoLibraryScope::album(QStringLiteral("A1B2/L0/040"), QStringLiteral("Trip")), "scope.album.A1B2/L0/040"},
        {PhotoLibraryScope::folder(QStringLiteral("R"), QString(), QStringLiteral("Pictures")), "scope.folder.R"},
        {PhotoLibraryScope::folder(QStringLiteral("R"), QStringLiteral("a/b"), QStringLiteral("b")), "scope.folder.R.a/b"},
        {PhotoLibraryScope::recents(), "scope.recents"},
        {PhotoLibraryScope::allPhotos(), "scope.all"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.scope.id(), QString::fromUtf8(c.id));
}

TEST(PhotoLibraryScope, EqualityCountsTitlesButIdsDoNot)
{
    const auto trip = PhotoLibraryScope::album(QStringLiteral("X"), QStringLiteral("Trip"));
    const auto renamed = PhotoLibraryScope::album(QStringLiteral("X"), QStringLiteral("Holiday"));
    // A rename makes a scope unequal but keeps its id, so code that must recognise an album after
    // a rename has to compare ids.
    EXPECT_NE(trip, renamed);
    EXPECT_EQ(trip.id(), renamed.id());
    EXPECT_EQ(trip, PhotoLibraryScope::album(QStringLiteral("X"), QStringLiteral("Trip")));

    // Same text in different cases or fields is not the same scope.
    EXPECT_NE(PhotoLibraryScope::album(QStringLiteral("R"), QStringLiteral("T")),
              PhotoLibraryScope::folder(QStringLiteral("R"), QString(), QStringLiteral("T")));
    EXPECT_NE(PhotoLibraryScope::folder(QStringLiteral("R"), QStringLiteral("a"), QStringLiteral("T")),
              PhotoLibraryScope::folder(QStringLiteral("R"), QStringLiteral("b"), QStringLiteral("T")));
    EXPECT_EQ(PhotoLibraryScope::recents(), PhotoLibraryScope::recents());
    EXPECT_NE(PhotoLibraryScope::recents(), PhotoLibraryScope::allPhotos());

    // Four entries, but the second "Trip" equals the first, which leaves three. The renamed album
    // stays, because its title differs.
    QSet<PhotoLibraryScope> set{trip, renamed, PhotoLibraryScope::album(QStringLiteral("X"), QStringLiteral("Trip")),
                                PhotoLibraryScope::recents()};
    EXPECT_EQ(set.size(), 3);
    std::unordered_set<PhotoLibraryScope> stdSet{trip, renamed, trip};
    EXPECT_EQ(stdSet.size(), 2u);
}

TEST(PhotoLibraryScope, PayloadBelongsToItsCase)
{
    // Accessors that belong to another kind return an empty string, so callers can read them
    // without checking kind() first.
    const auto folder = PhotoLibraryScope::folder(QStringLiteral("R"), QStringLiteral("a/b"), QStringLiteral("b"));
    EXPECT_EQ(folder.kind(), PhotoLibraryScope::Kind::folder);
    EXPECT_EQ(folder.rootId(), QStringLiteral("R"));
    EXPECT_EQ(folder.relativePath(), QStringLiteral("a/b"));
    EXPECT_TRUE(folder.localIdentifier().isEmpty());
    const auto album = PhotoLibraryScope::album(QStringLiteral("L"), QStringLiteral("T"));
    EXPECT_EQ(album.localIdentifier(), QStringLiteral("L"));
    EXPECT_TRUE(album.rootId().isEmpty());
    EXPECT_EQ(album.title(), QStringLiteral("T"));
}

TEST(PhotoAuthorizationState, PlatformValues)
{
    using S = PhotoAuthorizationState;
    // Values outside 0 to 4 fall back to denied, negative ones included. The last case needs 64
    // bits: cut down to 32 it would become 0 and read as notDetermined.
    const std::pair<std::int64_t, S> cases[] = {
        {0, S::notDetermined}, {1, S::restricted}, {2, S::denied}, {3, S::authorized},
        {4, S::limited},       {5, S::denied},     {-1, S::denied}, {1LL << 40, S::denied},
    };
    for (const auto& [value, state] : cases)
        EXPECT_EQ(photoAuthorizationStateFromPlatform(value), state) << value;
}

TEST(PhotoAlbumSummary, ComparesAndHashesEveryField)
{
    const PhotoAlbumSummary all{QStringLiteral("all-photos"), QStringLiteral("All Photos"), 120,
                                PhotoAlbumSummary::Kind::allPhotos};
    PhotoAlbumSummary counted = all;
    // Only the count differs, by one, and that alone must make the summaries unequal and keep both
    // in the set below.
    counted.estimatedCount = 121;
    EXPECT_NE(all, counted);
    EXPECT_EQ(QSet<PhotoAlbumSummary>({all, counted, all}).size(), 2);
}

} // namespace
} // namespace pq::sources
