// Why a folder commit failed. Besides the error itself it carries the files
// that were trashed or moved all the same, so the caller can account for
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

    // The first of several files that failed, told with how many others
    // failed after it.
    static FolderCommitError firstOf(const FolderCommitError& first, qsizetype others);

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
