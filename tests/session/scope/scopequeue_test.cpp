// The session's queue follows the library scope that owns the photos: a
// photo that leaves goes out of the queue in the turn the scope lets it go,
// told by the scope, whoever moved it.
#include <algorithm>
#include <string>
#include <vector>

#include <QMetaObject>
#include <QSignalSpy>

#include "session/scope/libraryscope.h"
#include "session/scope/support/loadrecorder.h"

namespace pq::session {
namespace {

using scopetest::photos;

class ScopeQueue : public scopetest::LoadFixture {
protected:
    bool queueHolds(const std::string& uri) const
    {
        const PelloquintSession& session = *m_model->pelloquintSession();
        for (const std::string& id : session.workOrder())
            if (const auto snapshot = session.scanSnapshot(id))
                for (const sources::DedupAssetRef& asset : snapshot->assets)
                    if (asset->uri() == uri)
                        return true;
        return false;
    }
};

TEST_F(ScopeQueue, APhotoACommitMovedLeavesTheQueueInTheTurnTheScopeLetsItGo)
{
    auto model = scriptedModel();
    load({{photos(12), true}});
    settle();
    const std::shared_ptr<PelloquintSession>& session = model->pelloquintSession();
    const std::string uri = model->assets().front()->uri();
    ASSERT_TRUE(queueHolds(uri));

    // At the end of every turn the queue announced its groups in, the queue
    // and the scope agree on the photo.
    std::vector<std::string> disagreements;
    QObject watching;
    QObject::connect(session.get(), &PelloquintSession::groupScansChanged, &watching, [&] {
        QMetaObject::invokeMethod(
            &watching,
            [&] {
                const bool listed = model->assetByURI().count(uri) > 0;
                if (listed != queueHolds(uri))
                    disagreements.push_back(listed ? "the queue let go first" : "the scope let go first");
            },
            Qt::QueuedConnection);
    });
    // As a commit's photos go: the same way out.
    session->dropGoneFiles({uri});
    ASSERT_TRUE(runUntil([&] { return !model->assetByURI().count(uri) && !queueHolds(uri); }));
    settle();
    EXPECT_EQ(disagreements, std::vector<std::string>{});
    EXPECT_NE(std::find(m_events.begin(), m_events.end(), "applied +0 -1 ~0"), m_events.end());
}

TEST_F(ScopeQueue, ACommitsPhotosAreAnnouncedGoneOnceWhileTheScopeLetsThemGo)
{
    auto model = scriptedModel();
    load({{photos(12), true}});
    settle();
    const std::shared_ptr<PelloquintSession>& session = model->pelloquintSession();
    const std::vector<std::string> moved{model->assets()[0]->uri(), model->assets()[5]->uri()};
    QSignalSpy gone(session.get(), &PelloquintSession::photosGone);

    session->dropGoneFiles({moved.begin(), moved.end()});
    // The screens hear of them in the turn the commit ends, before the
    // scope has let them go.
    ASSERT_EQ(gone.count(), 1);
    ASSERT_TRUE(runUntil([&] {
        return !model->assetByURI().count(moved[0]) && !queueHolds(moved[0]) && !queueHolds(moved[1]);
    }));
    settle();
    ASSERT_EQ(gone.count(), 1);
    auto told = gone.front().front().value<std::vector<std::string>>();
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, moved);
}

TEST_F(ScopeQueue, PhotosGoneFromTheSourceAreAnnouncedOnce)
{
    auto model = scriptedModel();
    load({{photos(12), true}});
    settle();
    const std::shared_ptr<PelloquintSession>& session = model->pelloquintSession();
    const std::string uri = model->assets()[3]->uri();
    QSignalSpy gone(session.get(), &PelloquintSession::photosGone);

    sources::PhotoSourceChange removal;
    removal.removedURIs = {uri};
    model->sourceChanges().enqueueSourceChange(removal);
    settle();
    m_clock.advance(SourceChangeWatcher::sourceChangeDebounce);
    ASSERT_TRUE(runUntil([&] { return !model->assetByURI().count(uri) && !queueHolds(uri); }));
    settle();
    ASSERT_EQ(gone.count(), 1);
    EXPECT_EQ(gone.front().front().value<std::vector<std::string>>(), std::vector<std::string>{uri});
}

} // namespace
} // namespace pq::session
