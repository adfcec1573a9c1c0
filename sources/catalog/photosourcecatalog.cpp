/*
 * Keeps the sources in one ordered list that the lookups walk from front to back, so the order
 * given at construction decides which match comes first. The two-source constructor also keeps
 * typed pointers that share ownership with the list; the list constructor leaves them null.
 */
#include "sources/catalog/photosourcecatalog.h"

#include "destinations/folders/folderrejectdestination.h"
#include "destinations/sourcerejectdestinationstore.h"
#include "sources/folders/localfoldersource.h"
#include "sources/photos/applephotossource.h"

namespace pq::sources {

PhotoSourceCatalog::PhotoSourceCatalog(std::shared_ptr<ApplePhotosSource> photos,
                                       std::shared_ptr<LocalFolderSource> folders, platform::DefaultsStore& defaults)
    : m_photos(std::move(photos))
    , m_folders(std::move(folders))
{
    Q_ASSERT(m_photos);
    // Before any destination reads its keys.
    destinations::SourceRejectDestinationStore::migrateLegacyPhotosKeys(defaults);
    // Tests the member, because the parameter was moved from and is empty by now.
    if (!m_folders)
        m_folders = std::make_shared<LocalFolderSource>(nullptr, destinations::FolderRejectDestination::factory(defaults));
    m_instances = {m_photos, m_folders};
}

PhotoSourceCatalog::PhotoSourceCatalog(std::vector<std::shared_ptr<PhotoSource>> instances)
    : m_instances(std::move(instances))
{
}

PhotoSource* PhotoSourceCatalog::source(const QString& id) const
{
    for (const auto& candidate : m_instances) {
        // The list constructor takes its entries unchecked, so a null one is skipped here.
        if (candidate && candidate->id() == id)
            return candidate.get();
    }
    return nullptr;
}

// The pointers do not own: they last only as long as the catalog or another owner holds the
// sources.
std::vector<PhotoSource*> PhotoSourceCatalog::sourcesSupportingTrash() const
{
    std::vector<PhotoSource*> found;
    for (const auto& candidate : m_instances) {
        if (candidate && candidate->supportsTrash())
            found.push_back(candidate.get());
    }
    return found;
}

bool PhotoSourceCatalog::isRejectDestinationKey(const QString& key)
{
    return destinations::SourceRejectDestinationStore::isDestinationKey(key);
}

} // namespace pq::sources
