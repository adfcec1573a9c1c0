// Photos for the rail tests: folder and library assets made from a number,
// and a photo source whose destination reads its choice from a defaults
// store, so that a test changes a destination by writing its keys.
#pragma once

#include <memory>
#include <string>

#include "destinations/committexts.h"
#include "destinations/sourcerejectdestinationstore.h"
#include "sources/contracts/photosource.h"
#include "support/folderphoto.h"
#include "support/libraryphoto.h"
#include "support/scriptedsource.h"

namespace pq::ui::rails::test {

inline sources::DedupAssetRef folderPhoto(int number)
{
    return pq::test::FolderPhoto{.number = number}.make();
}

inline sources::DedupAssetRef libraryPhoto(int number)
{
    return pq::test::LibraryPhoto{.id = "6F1C2A3B-" + std::to_string(100000 + number) + "/L0/001", .seconds = std::nullopt}
        .make();
}

// Texts that name the source and its stored choice.
class StoredDestination final : public pq::destinations::RejectDestinationControlling {
public:
    explicit StoredDestination(pq::destinations::SourceRejectDestinationStore store)
        : m_store(std::move(store))
    {
    }
    QString sourceId() const override { return m_store.sourceId(); }
    bool isConfigured() const override { return m_store.isConfigured(); }
    pq::destinations::RejectDestinationKind kind() const override { return m_store.kind(); }
    pq::destinations::RejectDestinationTarget currentTarget() const override { return m_store.target(); }
    pq::destinations::RejectDestinationCapabilities capabilities() const override { return {}; }
    void save(pq::destinations::RejectDestinationKind kind, std::optional<QString> id, std::optional<QString> title) override
    {
        m_store.save(kind, id, title);
    }
    void setRelocateFolder(const QString&, std::optional<QString>) override {}
    QCoro::Task<pq::destinations::PhotosCommitResult> commit(sources::DedupAssetList) override
    {
        co_return pq::destinations::PhotosCommitResult{};
    }
    sources::DedupAssetList visibleAssets(const sources::DedupAssetList& assets, const sources::PhotoLibraryScope&) const override
    {
        return assets;
    }
    void refreshTarget() override {}
    QString statusSummary() const override
    {
        if (!isConfigured())
            return QStringLiteral("Choose where rejected photos go");
        if (kind() == pq::destinations::RejectDestinationKind::relocate)
            return sourceId() + QStringLiteral(" into ") + m_store.target().targetTitle;
        return sourceId() + QStringLiteral(" to the bin");
    }
    QString confirmTitle(qsizetype) const override { return {}; }
    QString confirmDetail() const override { return {}; }
    QString successTitle(qsizetype) const override { return {}; }
    QString successDetail(const std::optional<QString>&) const override { return {}; }

private:
    pq::destinations::SourceRejectDestinationStore m_store;
};

// A source whose rejects go to a StoredDestination over `defaults`.
inline std::shared_ptr<sources::PhotoSource> storedSource(const QString& id, platform::DefaultsStore& defaults)
{
    return std::make_shared<pq::test::ScriptedSource>(
        id, std::make_shared<StoredDestination>(pq::destinations::SourceRejectDestinationStore(id, defaults)));
}

} // namespace pq::ui::rails::test
