/*
 * Forwards library changes to the source for as long as this object is registered, from
 * constructor to destructor.
 */
#include "sources/photos/photoslibrarydeltaobserver.h"

#include "platform/core/mainthread.h"
#include "sources/photos/applephotossource.h"

namespace pq::sources {

PhotosLibraryDeltaObserver::PhotosLibraryDeltaObserver(std::shared_ptr<photolibrary::PhotoLibrary> library,
                                                       ApplePhotosSource* source)
    : m_library(std::move(library))
{
    // Tested on the main thread just before use, since the source may go between the callback and
    // the posted work.
    QPointer<ApplePhotosSource> weak(source);
    m_id = m_library->registerObserver([weak](const photolibrary::LibraryChange& change) {
        platform::postToMainThread([weak, change] {
            if (weak)
                platform::spawn(weak->handleLibraryChange(change), "photo library change");
        });
    });
}

PhotosLibraryDeltaObserver::~PhotosLibraryDeltaObserver()
{
    m_library->unregisterObserver(m_id);
}

} // namespace pq::sources
