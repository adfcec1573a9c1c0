#include "destinations/folders/rejectfilemover.h"

#include <cerrno>
#include <vector>

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>

#include "destinations/folders/filesteps.h"
#include "destinations/folders/folderrejectdestination.h"

namespace pq::destinations {

namespace {

using filesteps::numberedName;

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

RejectFileMover::Outcome moveFailure(int error, const QString& path, const char* action)
{
    RejectFileMover::Outcome outcome;
    outcome.error = error;
    outcome.path = path;
    outcome.action = QString::fromLatin1(action);
    return outcome;
}

RejectFileMover::Outcome success(const QString& movedTo)
{
    RejectFileMover::Outcome outcome;
    outcome.movedTo = movedTo;
    return outcome;
}

} // namespace

RejectFileMover::RejectFileMover(platform::FileOps& ops)
    : m_ops(ops)
{
}

RejectFileMover::Outcome RejectFileMover::move(const QString& source, const QString& candidate)
{
    const QByteArray from = encoded(source);
    struct stat original {};
    if (::lstat(from.constData(), &original) != 0)
        return moveFailure(errno, source, "move");
    const QString folder = QFileInfo(candidate).path();
    const QString name = QFileInfo(candidate).fileName();

    // A move stopped between a hard link and the removal of the old name
    // left the photo under two names: only the old name has to go.
    for (qint64 n = 1;; ++n) {
        const QString taken = folder + u'/' + numberedName(name, n);
        struct stat info {};
        if (::lstat(encoded(taken).constData(), &info) != 0)
            break;
        if (info.st_dev == original.st_dev && info.st_ino == original.st_ino) {
            if (m_ops.unlink(from.constData()) != 0)
                return moveFailure(errno, source, "remove");
            filesteps::syncFolder(m_ops, filesteps::parentOf(from));
            return success(taken);
        }
    }

    for (;;) {
        const QString target = FolderRejectDestination::uniqueDestinationURL(candidate);
        const int error = filesteps::renameWithoutReplacing(m_ops, from, encoded(target));
        if (error == 0) {
            // The rename is whole either way; syncing only makes it last.
            filesteps::syncFolder(m_ops, encoded(folder));
            filesteps::syncFolder(m_ops, filesteps::parentOf(from));
            return success(target);
        }
        if (error == EXDEV)
            return moveAcrossFileSystems(from, candidate, original);
        // Taken between the look and the move: take the next number.
        if (error != EEXIST)
            return moveFailure(error, source, "move");
    }
}

RejectFileMover::Outcome RejectFileMover::moveAcrossFileSystems(const QByteArray& from, const QString& candidate,
                                                               const struct stat& original)
{
    const QString source = QFile::decodeName(from);
    const QString folder = QFileInfo(candidate).path();
    const QString name = QFileInfo(candidate).fileName();
    const QByteArray nativeFolder = encoded(folder);
    if (m_cleared.insert(nativeFolder).second)
        filesteps::removeTemporaryFiles(m_ops, nativeFolder);

    // A copy finished by a commit that stopped before removing the original:
    // only our own copy of this very file, known by its extended attribute
    // or, where the file system keeps none, by the folder's record of it. A
    // file of the same content that is not (another folder's photo, byte for
    // byte the same) is a clash, and the photo takes a new name.
    const QByteArray tag = filesteps::originalTag(from, original);
    std::vector<QString> names;
    std::set<QString> recorded;
    for (const auto& record : filesteps::copyRecords(nativeFolder)) {
        if (record.tag == tag && record.size == original.st_size && recorded.insert(record.name).second)
            names.push_back(record.name);
    }
    for (qint64 n = 1;; ++n) {
        const QString taken = numberedName(name, n);
        struct stat info {};
        if (::lstat(encoded(folder + u'/' + taken).constData(), &info) != 0)
            break;
        if (!recorded.contains(taken))
            names.push_back(taken);
    }
    for (const QString& takenName : names) {
        const QString taken = folder + u'/' + takenName;
        struct stat info {};
        if (::lstat(encoded(taken).constData(), &info) != 0)
            continue;
        if (!S_ISREG(info.st_mode) || info.st_size != original.st_size)
            continue;
        const QByteArray attribute = filesteps::copyOfTag(encoded(taken));
        if (attribute.isEmpty() ? !recorded.contains(takenName) : attribute != tag)
            continue;
        bool same = false;
        if (const int error = filesteps::sameContent(m_ops, from, encoded(taken), same))
            return moveFailure(error, taken, "compare");
        if (same) {
            if (m_ops.unlink(from.constData()) != 0)
                return moveFailure(errno, source, "remove");
            filesteps::syncFolder(m_ops, filesteps::parentOf(from));
            return success(taken);
        }
    }

    // The record goes first: a copy the process leaves behind at any later
    // step is known as ours.
    const auto record = [&](const QString& target) {
        return filesteps::recordCopy(m_ops, nativeFolder, {tag, QFileInfo(target).fileName(), original.st_size});
    };
    QString target = FolderRejectDestination::uniqueDestinationURL(candidate);
    if (const int error = record(target))
        return moveFailure(error, folder, "record the copy in");
    const QByteArray temporary = filesteps::newTemporaryPath(nativeFolder);
    if (const int error = filesteps::copyToNewFile(m_ops, from, temporary, tag))
        return moveFailure(error, source, "copy");
    for (;;) {
        const int error = filesteps::renameWithoutReplacing(m_ops, temporary, encoded(target));
        if (error == 0)
            break;
        if (error != EEXIST) {
            m_ops.unlink(temporary.constData());
            return moveFailure(error, target, "move");
        }
        // Taken meanwhile by someone else: the next free name, recorded too.
        target = FolderRejectDestination::uniqueDestinationURL(candidate);
        if (const int recordError = record(target)) {
            m_ops.unlink(temporary.constData());
            return moveFailure(recordError, folder, "record the copy in");
        }
    }
    // The copy must be on the disk under its name before the original goes;
    // when that cannot be made sure, the copy goes instead.
    if (const int error = filesteps::syncFolder(m_ops, nativeFolder)) {
        m_ops.unlink(encoded(target).constData());
        return moveFailure(error, folder, "sync");
    }
    if (m_ops.unlink(from.constData()) != 0) {
        const int error = errno;
        // Removed meanwhile by someone else: the copy is all there is.
        if (error == ENOENT)
            return success(target);
        m_ops.unlink(encoded(target).constData());
        return moveFailure(error, source, "remove");
    }
    filesteps::syncFolder(m_ops, filesteps::parentOf(from));
    return success(target);
}

} // namespace pq::destinations
