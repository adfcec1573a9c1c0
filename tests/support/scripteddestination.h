// A reject destination that follows a script, for tests and test rigs: it
// keeps its choice, can fail, and can hold its commit until the test lets it
// go; its texts name the place it sends photos to. Nothing here depends on a
// test framework.
//
// Threads: main thread.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QPromise>
#include <qcoro/qcorofuture.h>

#include "destinations/committexts.h"
#include "sources/contracts/rejectdestinationcontrolling.h"
#include "sources/contracts/sourceids.h"

namespace pq::test {

using destinations::PhotosCommitDisposition;
using destinations::PhotosCommitResult;
using destinations::RejectDestinationKind;

class ScriptedDestination final : public destinations::RejectDestinationControlling {
public:
    ScriptedDestination(QString id, QString surface) : m_id(std::move(id)), m_surface(std::move(surface)) {}

    bool configured = false;
    RejectDestinationKind chosen = RejectDestinationKind::recoverableDelete;
    QString targetTitle;
    std::optional<std::string> failure;
    // Set: the commit waits for it.
    std::optional<QPromise<void>> gate;
    std::vector<sources::DedupAssetList> calls;

    QString sourceId() const override { return m_id; }
    bool isConfigured() const override { return configured; }
    RejectDestinationKind kind() const override { return chosen; }
    destinations::RejectDestinationTarget currentTarget() const override { return {std::nullopt, targetTitle}; }
    destinations::RejectDestinationCapabilities capabilities() const override
    {
        destinations::RejectDestinationCapabilities c;
        c.recoverableDeleteConfirmSurface = m_surface;
        return c;
    }
    void save(RejectDestinationKind kind, std::optional<QString>, std::optional<QString> title) override
    {
        chosen = kind;
        if (title)
            targetTitle = *title;
        configured = true;
    }
    void setRelocateFolder(const QString&, std::optional<QString>) override {}
    QCoro::Task<PhotosCommitResult> commit(sources::DedupAssetList assets) override
    {
        calls.push_back(assets);
        if (gate)
            co_await gate->future();
        if (failure)
            throw std::runtime_error(*failure);
        PhotosCommitResult result;
        for (const auto& asset : assets)
            result.assetURIs.push_back(asset->uri());
        if (chosen == RejectDestinationKind::relocate)
            result.disposition = m_id == sources::photosSourceId ? PhotosCommitDisposition::album(targetTitle, QStringLiteral("A1"))
                                                                 : PhotosCommitDisposition::relocated(targetTitle, QStringLiteral("F1"));
        else
            result.disposition = m_id == sources::photosSourceId ? PhotosCommitDisposition::deleted()
                                                                 : PhotosCommitDisposition::trashed();
        co_return result;
    }
    sources::DedupAssetList visibleAssets(const sources::DedupAssetList& assets, const sources::PhotoLibraryScope&) const override
    {
        return assets;
    }
    void refreshTarget() override {}
    QString statusSummary() const override { return QStringLiteral("Rejects go to ") + place(); }
    QString confirmTitle(qsizetype count) const override
    {
        return QStringLiteral("Move ") + destinations::commitCountPhrase(count) + QStringLiteral(" to ") + place() + QStringLiteral("?");
    }
    QString confirmDetail() const override { return QStringLiteral("You can get them back from ") + place() + QStringLiteral("."); }
    QString successTitle(qsizetype count) const override
    {
        return QStringLiteral("Moved ") + destinations::commitCountPhrase(count) + QStringLiteral(" to ") + place();
    }
    QString successDetail(const std::optional<QString>&) const override { return QStringLiteral("Done."); }

    // Lets a held commit go on.
    void release()
    {
        if (gate)
            gate->finish();
    }

private:
    QString place() const { return chosen == RejectDestinationKind::relocate ? targetTitle : m_surface; }

    QString m_id;
    QString m_surface;
};

} // namespace pq::test
