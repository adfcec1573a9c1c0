// The reject destination of the photo library: rejected photos go to
// Recently Deleted or into a user album of the library (the reject album).
// Besides the destination interface it answers the browser's questions
// about the reject album: whether a browsed album is it, and which photos
// to hide elsewhere because they are already in it.
//
// Two stores are read: the destination's own, for the choice it commits,
// and the process-wide photo-library store, for the texts and the album
// lookups; saving a choice writes both. In the application both are the
// same keys of the standard defaults store.
//
// Threads: main thread only; the album lookups call the library there.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "destinations/photos/photoscommitexecutors.h"
#include "destinations/photos/rejectalbumfilter.h"
#include "destinations/sourcerejectdestinationstore.h"
#include "sources/contracts/rejectdestinationcontrolling.h"

namespace pq::destinations {

class PhotosRejectDestination final : public RejectDestinationControlling {
public:
    // Over the photo library's keys of a defaults store, which must outlive
    // this object; none for the library: there is none to commit to.
    PhotosRejectDestination(SourceRejectDestinationStore store, LibraryRef library);

    using Factory = std::function<std::unique_ptr<RejectDestinationControlling>(LibraryRef library)>;
    // What the photo-library source makes its destination with, over the
    // source's library and the photo library's keys of `defaults` (which
    // must outlive the destinations).
    static Factory factory(platform::DefaultsStore& defaults);

    static RejectDestinationCapabilities fixedCapabilities();

    QString sourceId() const override;
    bool isConfigured() const override;
    RejectDestinationKind kind() const override;
    RejectDestinationTarget currentTarget() const override;
    RejectDestinationCapabilities capabilities() const override;
    void save(RejectDestinationKind kind, std::optional<QString> targetID, std::optional<QString> targetTitle) override;
    void setRelocateFolder(const QString& folderPath, std::optional<QString> title) override;
    QCoro::Task<PhotosCommitResult> commit(sources::DedupAssetList assets) override;
    sources::DedupAssetList visibleAssets(const sources::DedupAssetList& assets,
                                          const sources::PhotoLibraryScope& scope) const override;
    void refreshTarget() override;
    // The photo library's albums (RejectAlbumCatalog).
    std::vector<RejectAlbum> albums() const override;

    QString statusSummary() const override;
    QString confirmTitle(qsizetype count) const override;
    QString confirmDetail() const override;
    QString successTitle(qsizetype count) const override;
    QString successDetail(const std::optional<QString>& targetTitle) const override;

    // "Album “<title>”" for a bound album, else "New album “<title>”".
    static QString albumDisplayLabel(const std::optional<QString>& targetID, const QString& title);
    bool isRejectAlbum(const sources::PhotoLibraryScope& scope) const;
    std::optional<photolibrary::LibraryCollection> findRejectAlbum() const;
    std::set<std::string> assetIdentifiers(const photolibrary::LibraryCollection& album) const;
    std::set<std::string> rejectAlbumAssetIdentifiers() const;
    // The choice as it stands, as a filter that may run on any thread.
    RejectAlbumFilter rejectAlbumFilter() const;

    const SourceRejectDestinationStore& store() const { return m_store; }
    // The library it commits into; none: it cannot commit.
    const LibraryRef& library() const;

private:
    // The reject album as the texts name it.
    QString albumLabel() const;

    QString m_sourceId;
    SourceRejectDestinationStore m_store;
    LibraryRef m_library;
};

} // namespace pq::destinations
