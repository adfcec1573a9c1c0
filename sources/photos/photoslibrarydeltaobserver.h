// Registered with the photo library while a source watches: takes each
// library change from the library's observation thread to the main thread
// and hands it to the source, as long as the source still exists.
#pragma once

#include <memory>

#include <QPointer>

#include "platform/photolibrary/photolibrary.h"

namespace pq::sources {

class ApplePhotosSource;

class PhotosLibraryDeltaObserver {
public:
    PhotosLibraryDeltaObserver(std::shared_ptr<photolibrary::PhotoLibrary> library, ApplePhotosSource* source);
    // Unregisters; changes already on their way find the source gone or
    // not watching.
    ~PhotosLibraryDeltaObserver();
    PhotosLibraryDeltaObserver(const PhotosLibraryDeltaObserver&) = delete;
    PhotosLibraryDeltaObserver& operator=(const PhotosLibraryDeltaObserver&) = delete;

private:
    std::shared_ptr<photolibrary::PhotoLibrary> m_library;
    photolibrary::PhotoLibrary::ObserverId m_id = 0;
};

} // namespace pq::sources
