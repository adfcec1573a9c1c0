#include "destinations/folders/foldercommiterror.h"

#include <cstring>

namespace pq::destinations {

FolderCommitError::FolderCommitError(Kind kind, QString description, QString path, int systemError)
    : PartialCommitError(description.toStdString())
    , m_kind(kind)
    , m_description(std::move(description))
    , m_path(std::move(path))
    , m_systemError(systemError)
{
}

FolderCommitError FolderCommitError::missingFile(const QString& sourceFilePath)
{
    return {Kind::missingFile, QStringLiteral("Could not find %1 to move.").arg(sourceFilePath), sourceFilePath};
}

FolderCommitError FolderCommitError::empty()
{
    return {Kind::empty, QStringLiteral("Nothing selected to remove.")};
}

FolderCommitError FolderCommitError::destinationMissing()
{
    return {Kind::destinationMissing,
            QStringLiteral("The reject folder could not be opened. Pick it again in Settings.")};
}

FolderCommitError FolderCommitError::destinationNotDirectory()
{
    return {Kind::destinationNotDirectory, QStringLiteral("The reject destination must be a folder.")};
}

FolderCommitError FolderCommitError::destinationContainsRoot()
{
    return {Kind::destinationContainsRoot,
            QStringLiteral("The reject folder contains one of your photo folders. Pick another folder in Settings.")};
}

FolderCommitError FolderCommitError::fileOperation(const QString& path, int systemError, const QString& action)
{
    return {Kind::fileOperation,
            QStringLiteral("Could not %1 %2: %3").arg(action, path, QString::fromLocal8Bit(std::strerror(systemError))),
            path, systemError};
}

QString FolderCommitError::description() const
{
    return m_description;
}

} // namespace pq::destinations
