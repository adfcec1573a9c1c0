// Why a folder could not be remembered as a folder root. The cases have no
// words of their own: what() is a generic description naming the case.
#pragma once

#include <stdexcept>

namespace pq::sources {

enum class FolderBookmarkStoreError {
    // The path names no existing folder.
    notADirectory,
    // No bookmark could be made of the folder.
    bookmarkFailed,
};

class FolderBookmarkStoreException : public std::runtime_error {
public:
    explicit FolderBookmarkStoreException(FolderBookmarkStoreError error);
    FolderBookmarkStoreError error() const { return m_error; }

private:
    FolderBookmarkStoreError m_error;
};

} // namespace pq::sources
