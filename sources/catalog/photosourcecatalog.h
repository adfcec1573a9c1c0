// The photo sources the application offers, in a fixed order (the photo
// library, then the local folders), looked up by id. Made once by the
// browser model; the session, the commit and the screens only read it.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <vector>

#include <QString>

#include "platform/core/defaultsstore.h"
#include "sources/contracts/photosource.h"

namespace pq::sources {

class ApplePhotosSource;
class LocalFolderSource;

class PhotoSourceCatalog {
public:
    // The two sources, each made with its reject destination; without a
    // folder source, one over the application's folder list is made, its
    // destination keeping its choice in `defaults`. First copies the older
    // photo-library reject keys of `defaults` once.
    PhotoSourceCatalog(std::shared_ptr<ApplePhotosSource> photos, std::shared_ptr<LocalFolderSource> folders,
                       platform::DefaultsStore& defaults);
    // Any sources in the given order, without the typed accessors and
    // without the key copy (stand-in sources).
    explicit PhotoSourceCatalog(std::vector<std::shared_ptr<PhotoSource>> instances);

    const std::vector<std::shared_ptr<PhotoSource>>& instances() const { return m_instances; }
    // Null when the catalog was made from a plain list.
    ApplePhotosSource* photos() const { return m_photos.get(); }
    LocalFolderSource* folders() const { return m_folders.get(); }

    // The first source with that id, or null.
    PhotoSource* source(const QString& id) const;
    std::vector<PhotoSource*> sourcesSupportingTrash() const;

    // Whether a settings key holds some source's choice of reject
    // destination: a screen follows a choice made anywhere.
    static bool isRejectDestinationKey(const QString& key);

private:
    std::shared_ptr<ApplePhotosSource> m_photos;
    std::shared_ptr<LocalFolderSource> m_folders;
    std::vector<std::shared_ptr<PhotoSource>> m_instances;
};

} // namespace pq::sources
