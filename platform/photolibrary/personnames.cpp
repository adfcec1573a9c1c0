/*
 * Collects people's names by looping through the albums of the faces folder; an album without a
 * title gets an empty name, and without read access the fetches are empty, so the map is too.
 */
#include "platform/photolibrary/personnames.h"

#include "platform/photolibrary/photolibrary.h"

namespace pq::photolibrary {

std::map<std::string, std::string> personNames(const PhotoLibrary& library)
{
    std::map<std::string, std::string> names;
    for (const LibraryCollection& folder : library.fetchCollectionLists(smartFolderListType, facesFolderSubtype)) {
        for (const LibraryCollection& album : library.fetchCollections(folder.localIdentifier)) {
            if (album.isAssetCollection())
                names.emplace(album.localIdentifier, album.localizedTitle.value_or(std::string()));
        }
    }
    return names;
}

} // namespace pq::photolibrary
