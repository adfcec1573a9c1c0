// Why a folder commit stopped. Besides the error itself it carries the files
// already trashed or moved before the failure, so the caller can account for
// them: they are no longer where they were.
#pragma once

#include <QString>

#include "sources/contracts/partialcommiterror.h"

namespace pq::destinations {

class FolderCommitError : public PartialCommitError {
public:
    enum class Kind {
        missingFile,
        empty,
        destinationMissing,
        destinationNotDirectory,
        // The reject folder is a folder root or lies above one: its files
        // would count as moved while none moves.
        destinationContainsRoot,
        // A failed file operation; `path` is the file, `systemError` errno.
        fileOperation,
    };

    static FolderCommitError missingFile(const QString& sourceFilePath);
    static FolderCommitError empty();
    static FolderCommitError destinationMissing();
    static FolderCommitError destinationNotDirectory();
    static FolderCommitError destinationContainsRoot();
    static FolderCommitError fileOperation(const QString& path, int systemError, const QString& action);

    Kind kind() const { return m_kind; }
    const QString& path() const { return m_path; }
    int systemError() const { return m_systemError; }
    QString description() const;

private:
    FolderCommitError(Kind kind, QString description, QString path = {}, int systemError = 0);

    Kind m_kind;
    QString m_description;
    QString m_path;
    int m_systemError;
};

} // namespace pq::destinations
