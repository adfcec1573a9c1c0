// Visible assets and stack lookup of LibraryBrowserModel: photos already in
// a source's reject album or folder are hidden from every batch, and a
// stack row of the list is turned into its duplicate stack.
#include "ui/browser/librarybrowsermodel.h"

#include "destinations/photos/photosrejectdestination.h"
#include "destinations/photos/rejectalbumfilter.h"
#include <qcoro/qcorofuture.h>

#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/sourceids.h"
#include "sources/photos/applephotossource.h"
#include "storage/librarysqlitestore.h"

namespace pq::ui::browser {

QCoro::Task<sources::DedupAssetList> LibraryBrowserModel::visibleAssets(sources::DedupAssetList assets,
                                                                        sources::PhotoLibraryScope scope)
{
    // The destination lives here: its choice is read here, the album is
    // read on the pool.
    sources::ApplePhotosSource* photos = m_catalog->photos();
    auto* photosDestination =
        photos ? dynamic_cast<pq::destinations::PhotosRejectDestination*>(&photos->rejectDestination()) : nullptr;
    if (photosDestination) {
        pq::destinations::RejectAlbumFilter filter = photosDestination->rejectAlbumFilter();
        auto filtering = platform::runDetached(
            platform::TaskPriority::userInitiated,
            [filter = std::move(filter), assets = std::move(assets), scope] { return filter.visibleAssets(assets, scope); });
        assets = co_await filtering;
        co_await platform::resumeOnMainThread();
    }
    for (const auto& source : m_catalog->instances()) {
        if (source->id() == sources::photosSourceId)
            continue;
        assets = source->rejectDestination().visibleAssets(assets, scope);
    }
    co_return assets;
}

namespace {

bool isManualStackID(const std::string& id)
{
    return std::string_view(id).starts_with(LibraryBrowserModel::manualStackIDPrefix);
}

// A stack row that stands for an analysed stack.
bool isAutomaticStackRow(const kit::BrowserRow& row)
{
    return row.kind == kit::BrowserRow::Kind::stack && !row.offersManualReview && !isManualStackID(row.id);
}

bool asksForManualStack(const kit::BrowserRow& row)
{
    return row.offersManualReview || (row.kind == kit::BrowserRow::Kind::stack && isManualStackID(row.id));
}

} // namespace

std::optional<kit::DuplicateStack> LibraryBrowserModel::duplicateStack(const kit::BrowserRow& row,
                                                                       const session::PelloquintSession& session)
{
    // The published map as it is now, not the session's working copy.
    return duplicateStack(row, session.groupScans());
}

std::optional<kit::DuplicateStack> LibraryBrowserModel::duplicateStack(const kit::BrowserRow& row,
                                                                       const session::GroupScanMap& scans)
{
    if (isAutomaticStackRow(row)) {
        m_stackIndex.update(scans);
        if (const kit::DuplicateStack* found = m_stackIndex.find(row.memberAssetURIs))
            return *found;
        return manualDuplicateStack(row);
    }
    if (asksForManualStack(row))
        return manualDuplicateStack(row);
    return std::nullopt;
}

std::optional<kit::DuplicateStack> LibraryBrowserModel::manualDuplicateStack(const kit::BrowserRow& row) const
{
    const sources::DedupAssetList present = assetsForURIs(row.memberAssetURIs);
    return storage::LibrarySQLiteStore::makeManualStack(kit::AssetList(present.begin(), present.end()));
}

} // namespace pq::ui::browser
