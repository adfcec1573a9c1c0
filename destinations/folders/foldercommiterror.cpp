/*
 * Builds the errors a folder commit throws, each pairing a kind with a sentence ready to show to
 * the user. The named makers fill in path and errno where a file is concerned. firstOf() folds a
 * run of failures into one error, which then carries the list of files already dealt with.
 */
#include "destinations/folders/foldercommiterror.h"

#include <cstring>

namespace pq::destinations {

// The base class is initialised before the members, so it copies the text while description is
// still whole; only then is it moved from.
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
    // All three values go into one arg() call, so a "%1" inside the path is kept as plain text.
    return {Kind::fileOperation,
            QStringLiteral("Could not %1 %2: %3").arg(action, path, QString::fromLocal8Bit(std::strerror(systemError))),
            path, systemError};
}

FolderCommitError FolderCommitError::firstOf(const FolderCommitError& first, qsizetype others)
{
    if (others <= 0)
        return first;
    const QString more = others == 1 ? QStringLiteral(" One more photo could not be moved either.")
                                     : QStringLiteral(" %1 more photos could not be moved either.").arg(others);
    // Kind, path and errno stay those of the first failure; only the sentence grows. With others
    // at 2 it ends in "2 more photos could not be moved either."
    FolderCommitError error(first.m_kind, first.m_description + more, first.m_path, first.m_systemError);
    error.setCommitted(first.committed());
    return error;
}

QString FolderCommitError::description() const
{
    return m_description;
}

} // namespace pq::destinations
