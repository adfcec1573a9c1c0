// A reject destination that follows a script, for tests, test rigs and the
// screenshot tool: it keeps its choice (in memory, or under its source's keys
// in a defaults store where the screens read them), can fail outright or
// after part of its photos, and can hold its commit until the test lets it
// go; its texts name the place it sends photos to. Or it takes its choice and
// texts from a real destination and scripts only the commit. Nothing here
// depends on a test framework.
//
// Threads: main thread.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPromise>

#include "destinations/sourcerejectdestinationstore.h"
#include "sources/contracts/rejectdestinationcontrolling.h"
#include "sources/contracts/sourceids.h"

namespace pq::test {

using destinations::PhotosCommitDisposition;
using destinations::PhotosCommitResult;
using destinations::RejectDestinationKind;

class ScriptedDestination final : public destinations::RejectDestinationControlling {
public:
    // Its choice in memory; its texts name `surface`.
    ScriptedDestination(QString id, QString surface);
    // Its choice under the source's keys of `stored`'s defaults store.
    ScriptedDestination(destinations::SourceRejectDestinationStore stored, QString surface);
    // Its choice and texts those of `real`; only the commit is scripted.
    explicit ScriptedDestination(std::unique_ptr<destinations::RejectDestinationControlling> real);
    ~ScriptedDestination() override;

    // The choice kept in memory (the first form only).
    bool configured = false;
    RejectDestinationKind chosen = RejectDestinationKind::recoverableDelete;
    QString targetTitle;
    // Set: the commit throws it; with `doneBeforeFailure` photos dealt with
    // first, as a partial commit.
    std::optional<std::string> failure;
    std::size_t doneBeforeFailure = 0;
    // What a commit says it did; none: deleted for the photo library,
    // trashed for any other source, moved into the target when relocating.
    std::optional<PhotosCommitDisposition> disposition;
    // Set: the commit waits for it.
    std::optional<QPromise<void>> gate;
    std::vector<sources::DedupAssetList> calls;
    int refreshes = 0;

    QString sourceId() const override;
    bool isConfigured() const override;
    RejectDestinationKind kind() const override;
    destinations::RejectDestinationTarget currentTarget() const override;
    destinations::RejectDestinationCapabilities capabilities() const override;
    void save(RejectDestinationKind kind, std::optional<QString> targetID, std::optional<QString> title) override;
    void setRelocateFolder(const QString& path, std::optional<QString> title) override;
    QCoro::Task<PhotosCommitResult> commit(sources::DedupAssetList assets) override;
    sources::DedupAssetList visibleAssets(const sources::DedupAssetList& assets,
                                          const sources::PhotoLibraryScope& scope) const override;
    void refreshTarget() override;
    QString statusSummary() const override;
    QString confirmTitle(qsizetype count) const override;
    QString confirmDetail() const override;
    QString successTitle(qsizetype count) const override;
    QString successDetail(const std::optional<QString>& title) const override;

    // Lets a held commit go on.
    void release();

private:
    QString place() const;
    PhotosCommitDisposition madeDisposition() const;

    QString m_id;
    QString m_surface;
    std::optional<destinations::SourceRejectDestinationStore> m_stored;
    std::unique_ptr<destinations::RejectDestinationControlling> m_real;
};

} // namespace pq::test
