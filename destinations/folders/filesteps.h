// The careful file steps of a folder commit, each through the FileOps seam
// so that a test can fail or "kill" any one of them: folders made, files
// copied and synced, renames that never replace a file, and the temporary
// files of ours that an interrupted commit may leave behind.
//
// Paths are native bytes. Every step answers 0 or an errno.
//
// Threads: no state; any thread.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include <QByteArray>
#include <QString>

#include "platform/core/fileops.h"

namespace pq::destinations::filesteps {

// ".pelloquintar-<random>.part": hidden, never a photo's name, and known to
// the next commit as ours.
bool isTemporaryName(std::string_view name);
QByteArray newTemporaryPath(const QByteArray& folder);

// The n-th name of a file's free-name sequence: the name itself for 1, then
// "<stem> <n>.<ext>" ("<stem> <n>" without an extension).
QString numberedName(const QString& fileName, qint64 n);

QByteArray parentOf(const QByteArray& path);
QByteArray fileNameOf(const QByteArray& path);

// Makes the folder and any missing folders above it.
int makePath(platform::FileOps& ops, const QByteArray& path, mode_t mode = 0777);
// Makes the folder's entries (a rename, a new file, a removal) durable.
int syncFolder(platform::FileOps& ops, const QByteArray& folder);
// Removes our temporary files in the folder; a folder that cannot be read
// has none to remove. Answers how many went.
int removeTemporaryFiles(platform::FileOps& ops, const QByteArray& folder);

// Renames without ever replacing a file: EEXIST when the name is taken.
// Where the file system cannot refuse to replace, a hard link does the same;
// where it has no hard links either, the name is looked at just before a
// plain rename.
int renameWithoutReplacing(platform::FileOps& ops, const QByteArray& from, const QByteArray& to);

// Copies the file to a new file `to` (which must not exist), keeping its
// permission bits and times, and syncs the copy to the disk. An incomplete
// copy is removed.
int copyToNewFile(platform::FileOps& ops, const QByteArray& from, const QByteArray& to,
                  const QByteArray& copyOf = QByteArray());
// What a copy made by a reject destination says it is a copy of (written with
// it where the file system keeps extended attributes); empty when nothing.
QByteArray copyOfTag(const QByteArray& path);
// The tag of the original file: its device, inode, times and path.
QByteArray originalTag(const QByteArray& path, const struct stat& original);
// Marks a file as a copy (the tag of its original); 0 or the errno.
int tagAsCopyOf(const QByteArray& copy, const QByteArray& tag);

// The reject folder's own record of the copies made into one of its folders
// (".pelloquintar-copies" there): before a file is copied in, a line with
// the original's tag, its size and the name the copy is to take. A copy is
// known as ours by it where the file system keeps no extended attributes
// (tmpfs, ramfs, many network shares), and after its original is gone.
struct CopyRecord {
    QByteArray tag;
    QString name;
    qint64 size = 0;
};
bool isCopyJournalName(std::string_view name);
QByteArray copyJournalPath(const QByteArray& folder);
// Appends the record and syncs it; 0 or the errno.
int recordCopy(platform::FileOps& ops, const QByteArray& folder, const CopyRecord& record);
// The records of the folder, oldest first; a line cut short is skipped.
std::vector<CopyRecord> copyRecords(const QByteArray& folder);
// The device and inode a tag names, and the path of the original it names.
struct TaggedOriginal {
    quint64 device = 0;
    quint64 inode = 0;
    QByteArray path;
};
std::optional<TaggedOriginal> parseOriginalTag(const QByteArray& tag);

// Whether the two files hold the same bytes; answers 0 and sets `same`.
int sameContent(platform::FileOps& ops, const QByteArray& a, const QByteArray& b, bool& same);

// Writes the data to a new file `to` and syncs it.
int writeNewFile(platform::FileOps& ops, const QByteArray& to, QByteArrayView data, mode_t mode = 0600);

} // namespace pq::destinations::filesteps
