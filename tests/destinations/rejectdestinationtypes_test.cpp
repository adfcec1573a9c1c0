/*
 * Pins down the small value types that describe where rejected items go and what a commit did. The
 * checks cover conversion between enum values and their raw strings, equality and hashing, and the
 * separate payload accessors of a commit disposition. They work on plain values, with no store or
 * library behind them.
 */
#include <unordered_set>

#include <QSet>

#include <gtest/gtest.h>

#include "sources/contracts/photoscommitresult.h"
#include "sources/contracts/rejectdestinationcapabilities.h"
#include "sources/contracts/rejectdestinationkind.h"
#include "sources/contracts/rejectdestinationrequest.h"

namespace pq::destinations {
namespace {

TEST(RejectDestinationKind, ConstructsFromExactlyItsTwoRawValues)
{
    EXPECT_EQ(allRejectDestinationKinds[0], RejectDestinationKind::recoverableDelete);
    EXPECT_EQ(allRejectDestinationKinds[1], RejectDestinationKind::relocate);
    // The round trip runs through the raw value of each listed kind, while the literals below fix
    // the exact spelling.
    for (RejectDestinationKind kind : allRejectDestinationKinds)
        EXPECT_EQ(rejectDestinationKindFromRawValue(rawValue(kind)), kind);
    EXPECT_EQ(rawValue(RejectDestinationKind::recoverableDelete), QStringLiteral("recoverableDelete"));
    EXPECT_EQ(rawValue(RejectDestinationKind::relocate), QStringLiteral("relocate"));
    // Matching is exact: other case, a trailing space and a null string all give nullopt. "album"
    // is refused here too, although SourceRejectDestinationStore reads a stored "album" as
    // relocate.
    for (const QString& raw : {QStringLiteral("album"), QStringLiteral("Relocate"), QStringLiteral("relocate "),
                               QStringLiteral("trash"), QString()})
        EXPECT_EQ(rejectDestinationKindFromRawValue(raw), std::nullopt) << raw.toStdString();
}

TEST(RelocatePickerKind, RawValues)
{
    EXPECT_EQ(rawValue(RelocatePickerKind::photosAlbum), QStringLiteral("photosAlbum"));
    EXPECT_EQ(rawValue(RelocatePickerKind::localFolder), QStringLiteral("localFolder"));
    EXPECT_EQ(relocatePickerKindFromRawValue(u"localFolder"), RelocatePickerKind::localFolder);
    EXPECT_EQ(relocatePickerKindFromRawValue(u"folder"), std::nullopt);
}

TEST(RejectDestinationRequest, IdentifiedByTheSourceAlone)
{
    const RejectDestinationRequest a{QStringLiteral("apple.photos")};
    const RejectDestinationRequest b{QStringLiteral("apple.photos")};
    const RejectDestinationRequest c{QStringLiteral("local.folders")};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Equal requests must hash alike in both schemes, because QSet relies on qHash and
    // std::unordered_set on std::hash. With a and b equal, three inserted requests leave two
    // elements in either set.
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(std::hash<RejectDestinationRequest>()(a), std::hash<RejectDestinationRequest>()(b));
    EXPECT_EQ(QSet<RejectDestinationRequest>({a, b, c}).size(), 2);
    EXPECT_EQ(std::unordered_set<RejectDestinationRequest>({a, b, c}).size(), 2u);
}

TEST(PhotosCommitDisposition, EqualOnlyWithTheSameCaseAndPayload)
{
    using D = PhotosCommitDisposition;
    // Each unequal pair differs in a single part: first the identifier, then the title, and below
    // that the case alone, with the same two strings.
    EXPECT_NE(D::album(QStringLiteral("Rejects"), QStringLiteral("L1")), D::album(QStringLiteral("Rejects"), QStringLiteral("L2")));
    EXPECT_NE(D::album(QStringLiteral("Rejects"), QStringLiteral("L1")), D::album(QStringLiteral("Other"), QStringLiteral("L1")));
    EXPECT_EQ(D::album(QStringLiteral("Rejects"), QStringLiteral("L1")), D::album(QStringLiteral("Rejects"), QStringLiteral("L1")));
    EXPECT_NE(D::album(QStringLiteral("T"), QStringLiteral("X")), D::relocated(QStringLiteral("T"), QStringLiteral("X")));
    EXPECT_EQ(D::deleted(), D::deleted());
    EXPECT_NE(D::deleted(), D::trashed());
    // A default-constructed disposition is a delete, not an empty or unknown state.
    EXPECT_EQ(D(), D::deleted());

    const D relocated = D::relocated(QStringLiteral("Rejected"), QStringLiteral("rec-1"));
    EXPECT_EQ(relocated.kind(), D::Kind::relocated);
    EXPECT_EQ(relocated.title(), QStringLiteral("Rejected"));
    EXPECT_EQ(relocated.persistentID(), QStringLiteral("rec-1"));
    // The second string ends up behind a different accessor for each case: persistentID for
    // relocated, localIdentifier for album. The accessor of the other case stays empty.
    EXPECT_TRUE(relocated.localIdentifier().isEmpty());
    const D album = D::album(QStringLiteral("Rejects"), QStringLiteral("L1"));
    EXPECT_EQ(album.localIdentifier(), QStringLiteral("L1"));
    EXPECT_TRUE(album.persistentID().isEmpty());
}

TEST(PhotosCommitResult, CountsItsAssets)
{
    PhotosCommitResult result;
    EXPECT_EQ(result.count(), 0);
    result.assetURIs = {"L1/L0/001", "L2/L0/001", "L3/L0/001"};
    result.disposition = PhotosCommitDisposition::album(QStringLiteral("Pelloquint-Duplicates"), QStringLiteral("A"));
    // The count follows assetURIs, from 0 to 3 here, and does not need part summaries.
    EXPECT_EQ(result.count(), 3);
    EXPECT_TRUE(result.partSummaries.isEmpty());
}

TEST(RejectDestinationCapabilities, ComparesEveryField)
{
    RejectDestinationCapabilities a;
    a.relocateNoun = QStringLiteral("folder");
    RejectDestinationCapabilities b = a;
    EXPECT_EQ(a, b);
    // b starts as a copy of a, so the picker is the single difference between them.
    b.relocatePicker = RelocatePickerKind::photosAlbum;
    EXPECT_NE(a, b);
}

} // namespace
} // namespace pq::destinations
