// Why a folder cannot become the place for rejected files; what() is the
// message the setup sheet shows.
#pragma once

#include <stdexcept>

#include <QString>

namespace pq::destinations {

enum class RejectFolderDestinationStoreError {
    notADirectory,
    bookmarkFailed,
};

QString message(RejectFolderDestinationStoreError error);

class RejectFolderDestinationStoreException : public std::runtime_error {
public:
    explicit RejectFolderDestinationStoreException(RejectFolderDestinationStoreError error);
    RejectFolderDestinationStoreError error() const { return m_error; }

private:
    RejectFolderDestinationStoreError m_error;
};

} // namespace pq::destinations
