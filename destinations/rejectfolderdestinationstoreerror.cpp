/*
 * Turns each reason a folder is refused into its user message, which the exception also carries as
 * what() beside the code itself. The final empty return only serves values outside the
 * enumeration.
 */
#include "destinations/rejectfolderdestinationstoreerror.h"

namespace pq::destinations {

QString message(RejectFolderDestinationStoreError error)
{
    switch (error) {
    case RejectFolderDestinationStoreError::notADirectory:
        return QStringLiteral("Choose a folder, not a file.");
    case RejectFolderDestinationStoreError::bookmarkFailed:
        return QStringLiteral("Could not remember access to that folder.");
    }
    return {};
}

RejectFolderDestinationStoreException::RejectFolderDestinationStoreException(RejectFolderDestinationStoreError error)
    : std::runtime_error(message(error).toStdString())
    , m_error(error)
{
}

} // namespace pq::destinations
