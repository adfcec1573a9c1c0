/*
 * Checks the contract between a photo source, its observers and the reject destination it owns,
 * using a scripted folder source. One test follows the authorization state from refresh to signal
 * and property, one carries loaded assets into a commit, and one asks for a scope the source does
 * not show. Loads and commits are coroutines driven to their end by QCoro::waitFor, so the locals
 * they capture by reference stay alive throughout.
 */
#include "sources/contracts/photosource.h"

#include <QVariant>

#include <gtest/gtest.h>

#include "sources/contracts/rejectdestinationcontrolling.h"
#include "sources/contracts/sourceids.h"
#include "support/assets.h"
#include "support/scriptedsource.h"

namespace pq::sources {
namespace {

using destinations::PhotosCommitDisposition;
using destinations::PhotosCommitResult;
using destinations::RejectDestinationCapabilities;
using destinations::RejectDestinationKind;
using destinations::RejectDestinationTarget;

// The two interfaces as implementations see them: a source that owns its
// destination, and a destination that commits the source's assets. The
// folder source of the test world: authorised once it has a folder, loading
// its photos in growing batches, showing only folder scopes.
struct FolderSource : pq::test::ScriptedSource {
    FolderSource()
        : ScriptedSource(QString(foldersSourceId), QStringLiteral("Trash"))
    {
        name = QStringLiteral("Local Folders");
        image = QStringLiteral("folder");
        marker = SourcePreferenceMarker::finderTag;
        destination.configured = true;
        // The state is worked out from the folder count at each call, so a test changes `folders`
        // first and then refreshes. The lambda holds `this` and is valid only for the object that
        // set it.
        refreshedAuthorization = [this] {
            return folders > 0 ? PhotoAuthorizationState::authorized : PhotoAuthorizationState::notDetermined;
        };
        // Recents and other scopes that are not folders are refused here, which the last test
        // depends on.
        shows = [](const PhotoLibraryScope& scope) { return scope.kind() == PhotoLibraryScope::Kind::folder; };
    }

    int folders = 0;
};

TEST(PhotoSource, PublishesItsAuthorizationStateOnlyWhenItChanges)
{
    FolderSource source;
    int changes = 0;
    QObject::connect(&source, &PhotoSource::authorizationStateChanged, [&] { ++changes; });
    EXPECT_EQ(source.authorizationState(), PhotoAuthorizationState::notDetermined);

    // There are still no folders, so the refresh finds notDetermined again and no signal may
    // follow.
    source.refreshAuthorizationState();
    EXPECT_EQ(changes, 0);
    source.folders = 1;
    source.refreshAuthorizationState();
    // The first refresh after adding a folder moves the state to authorized. This second one finds
    // it unchanged, so the count must stay at 1.
    source.refreshAuthorizationState();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(source.authorizationState(), PhotoAuthorizationState::authorized);
    // Reading through the Qt property system also checks that the property is declared and carries
    // the enum type itself.
    EXPECT_EQ(source.property("authorizationState").value<PhotoAuthorizationState>(), PhotoAuthorizationState::authorized);
    EXPECT_EQ(source.property("id").toString(), QStringLiteral("local.folders"));
}

TEST(PhotoSource, OwnsADestinationThatCommitsItsAssets)
{
    FolderSource source;
    source.loads.script(pq::test::ScriptedLoads::progressive({test::file("file:///.file/id=1"), test::file("file:///.file/id=2")}));
    EXPECT_EQ(source.preferenceMarker(), SourcePreferenceMarker::finderTag);
    EXPECT_EQ(source.rejectDestination().sourceId(), source.id());

    DedupAssetList loaded;
    // The coroutine reaches its captures through the lambda object, so the lambda has to be a
    // named local that lives until waitFor returns. Calling a temporary lambda would leave the
    // captures dangling after the first suspension.
    auto run = [&]() -> QCoro::Task<PhotosCommitResult> {
        co_await source.loadAssets(PhotoLibraryScope::folder(QStringLiteral("root-1"), {}, QStringLiteral("Trip")),
                                   [&](DedupAssetList batch, bool) -> QCoro::Task<> {
                                       // Each batch replaces the one before instead of being
                                       // appended, because batches are cumulative and the last one
                                       // holds the whole list.
                                       loaded = std::move(batch);
                                       co_return;
                                   });
        co_return co_await source.rejectDestination().commit(loaded);
    };
    const PhotosCommitResult result = QCoro::waitFor(run());
    EXPECT_EQ(result.count(), 2);
    EXPECT_EQ(result.assetURIs, (std::vector<std::string>{"file:///.file/id=1", "file:///.file/id=2"}));
    EXPECT_EQ(result.disposition, PhotosCommitDisposition::trashed());
    EXPECT_TRUE(result.partSummaries.isEmpty());
}

TEST(PhotoSource, AScopeItCannotShowEndsAtOnceEmpty)
{
    FolderSource source;
    source.loads.script(pq::test::ScriptedLoads::progressive({test::file("u1")}));
    std::vector<std::pair<std::size_t, bool>> calls;
    auto run = [&]() -> QCoro::Task<> {
        co_await source.loadAssets(PhotoLibraryScope::recents(), [&](DedupAssetList batch, bool isFinal) -> QCoro::Task<> {
            calls.emplace_back(batch.size(), isFinal);
            co_return;
        });
    };
    QCoro::waitFor(run());
    // The scripted photo must not appear, yet the handler still gets one final call with size 0,
    // so a caller waiting for the final flag is not left hanging.
    EXPECT_EQ(calls, (std::vector<std::pair<std::size_t, bool>>{{0, true}}));
}

} // namespace
} // namespace pq::sources
