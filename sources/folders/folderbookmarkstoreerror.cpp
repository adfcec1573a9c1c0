/*
 * Builds the exception's text from the number of the case, so notADirectory reads as error 0 and
 * bookmarkFailed as error 1, and reordering the enumerators changes the text.
 */
#include "sources/folders/folderbookmarkstoreerror.h"

#include <string>

namespace pq::sources {

namespace {

std::string genericDescription(FolderBookmarkStoreError error)
{
    return "The operation couldn\u2019t be completed. (Pelloquintar.FolderBookmarkStoreError error "
           + std::to_string(static_cast<int>(error)) + ".)";
}

} // namespace

FolderBookmarkStoreException::FolderBookmarkStoreException(FolderBookmarkStoreError error)
    : std::runtime_error(genericDescription(error))
    , m_error(error)
{
}

} // namespace pq::sources
