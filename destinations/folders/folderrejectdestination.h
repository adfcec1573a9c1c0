// The reject destination of the folder source: rejected files go to the
// freedesktop Trash (restorable from any file manager) or are moved into a
// folder the user chose, below the name of their root so camera folders
// such as DCIM/100CANON from two cards stay apart.
//
// Moves never replace a file: a taken name gets a number ("IMG_1234 2.JPG"),
// and each file is checked to still be the one the asset names before it is
// moved. Every file operation goes through the FileOps seam, and a commit
// stopped at any step leaves each photo whole in one place, which the next
// commit finishes (RejectFileMover, FreedesktopTrash). A commit that fails
// part way throws FolderCommitError carrying the files already dealt with.
//
// Threads: main thread only; commits run their file operations there.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "destinations/folders/foldercommiterror.h"
#include "destinations/rejectfolderdestinationstore.h"
#include "destinations/sourcerejectdestinationstore.h"
#include "platform/core/fileops.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/folderrootlookup.h"
#include "sources/contracts/rejectdestinationcontrolling.h"

namespace pq::destinations {

using FolderAssetList = std::vector<std::shared_ptr<sources::FolderDedupAsset>>;

class FolderRejectDestination final : public RejectDestinationControlling {
public:
    // The stores must outlive this object; folderRoots (the folder source's
    // roots) may be null.
    FolderRejectDestination(SourceRejectDestinationStore store, RejectFolderDestinationStore& destBookmarks,
                            sources::FolderRootLookup* folderRoots);
    // Shares the folder store, so it lives as long as the destination.
    FolderRejectDestination(SourceRejectDestinationStore store,
                            std::shared_ptr<RejectFolderDestinationStore> destBookmarks,
                            sources::FolderRootLookup* folderRoots);

    using Factory = std::function<std::unique_ptr<RejectDestinationControlling>(sources::FolderRootLookup&)>;
    // What the folder source makes its destination with: the source's
    // preferences in `defaults` (which must outlive the destinations), the
    // chosen folder in `destBookmarks`, by default the application's store,
    // and the home trash, by default the desktop's.
    static Factory factory(platform::DefaultsStore& defaults,
                           std::shared_ptr<RejectFolderDestinationStore> destBookmarks = nullptr,
                           std::optional<QString> homeTrash = std::nullopt);

    static RejectDestinationCapabilities fixedCapabilities();

    QString sourceId() const override;
    bool isConfigured() const override;
    RejectDestinationKind kind() const override;
    RejectDestinationTarget currentTarget() const override;
    RejectDestinationCapabilities capabilities() const override;
    void save(RejectDestinationKind kind, std::optional<QString> targetID, std::optional<QString> targetTitle) override;
    void setRelocateFolder(const QString& folderPath, std::optional<QString> title) override;
    QCoro::Task<PhotosCommitResult> commit(sources::DedupAssetList assets) override;
    // The folder (a standard path) whose photos visibleAssets() leaves out
    // for the scope; none when it leaves out none. Read here, so that the
    // photos can be sorted out on any thread by photosOutside().
    std::optional<QString> hiddenFolder(const sources::PhotoLibraryScope& scope) const;
    // The photos not at or below the folder; any thread.
    static sources::DedupAssetList photosOutside(const sources::DedupAssetList& assets, const QString& folder);
    sources::DedupAssetList visibleAssets(const sources::DedupAssetList& assets,
                                          const sources::PhotoLibraryScope& scope) const override;
    void refreshTarget() override;
    // In earliercommits.cpp: the Trash entries of ours and the files in the
    // reject folder that are the staged photos themselves.
    std::vector<EarlierCommit> committedEarlier(const sources::DedupAssetList& staged) override;

    // Where the commit's file operations go; the real file system unless a
    // test puts a seam in between. Must outlive the destination.
    void setFileOps(platform::FileOps& ops) { m_ops = &ops; }
    // The trash of the home's file system; by default the desktop's
    // ($XDG_DATA_HOME/Trash). A program over folders of its own names its own.
    void setHomeTrash(QString folder) { m_homeTrash = std::move(folder); }

    QString statusSummary() const override;
    QString confirmTitle(qsizetype count) const override;
    QString confirmDetail() const override;
    QString successTitle(qsizetype count) const override;
    QString successDetail(const std::optional<QString>& targetTitle) const override;

    // The synchronous steps of a commit.
    PhotosCommitResult moveFilesToTrash(const FolderAssetList& assets) const;
    PhotosCommitResult moveFilesIntoFolder(const FolderAssetList& assets, const QString& destination,
                                           const QString& title, const QString& persistentID,
                                           const std::map<QString, QString>& rootNames) const;
    std::map<QString, QString> rootDisplayNames() const;

    static QString rootFolderName(const sources::FolderDedupAsset& asset);
    static QString sanitizedPathComponent(const QString& component);
    static QString relativeDestinationPath(const sources::FolderDedupAsset& asset, const QString& rootName);
    static QString uniqueDestinationURL(const QString& candidatePath);

private:
    QString folderLabel() const;
    QString homeTrash() const;

    QString m_sourceId;
    SourceRejectDestinationStore m_store;
    std::shared_ptr<RejectFolderDestinationStore> m_ownedDestBookmarks;
    RejectFolderDestinationStore& m_destBookmarks;
    sources::FolderRootLookup* m_folderRoots;
    platform::FileOps* m_ops = &platform::FileOps::system();
    std::optional<QString> m_homeTrash;
};

} // namespace pq::destinations
