#include "destinations/folders/freedesktoptrash.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QStandardPaths>

#include "destinations/folders/filesteps.h"

namespace pq::destinations {

namespace {

constexpr char kInfoSuffix[] = ".trashinfo";
// How old an empty info file without a file must be before it counts as
// left behind rather than being written right now by another program.
constexpr std::time_t kEmptyInfoGraceSeconds = 60;
// Info files are a few lines; the owner key sits in the first kilobytes.
constexpr std::size_t kInfoReadLimit = 64 * 1024;

FreedesktopTrash::Outcome trashFailure(int error, const QByteArray& path, const char* action)
{
    FreedesktopTrash::Outcome outcome;
    outcome.error = error;
    outcome.path = QFile::decodeName(path);
    outcome.action = QString::fromLatin1(action);
    return outcome;
}

bool exists(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

QByteArray canonical(const QByteArray& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.constData(), nullptr), &std::free);
    return resolved ? QByteArray(resolved.get()) : QByteArray();
}

// The top folder of the file system that holds the folder (canonical).
QByteArray mountPointOf(const QByteArray& folder, dev_t device)
{
    QByteArray current = folder;
    while (current != "/") {
        const QByteArray parent = filesteps::parentOf(current);
        struct stat info {};
        if (::stat(parent.constData(), &info) != 0 || info.st_dev != device)
            return current;
        current = parent;
    }
    return current;
}

// A trash folder we may use: a real folder (no link) of our own.
bool isOwnFolder(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

// Makes a per-user trash folder (only the user may enter it) unless it is
// there; answers whether it can be used.
bool ensureOwnFolder(platform::FileOps& ops, const QByteArray& path)
{
    if (!exists(path) && ops.mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isOwnFolder(path);
}

QByteArray readHead(const QByteArray& path, struct stat& info)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray data;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        data.resize(qsizetype(kInfoReadLimit));
        const ssize_t n = ::read(fd, data.data(), kInfoReadLimit);
        data.resize(n > 0 ? qsizetype(n) : 0);
    }
    ::close(fd);
    return data;
}

// The name in the trash's "files/": the file's own name, numbered when it
// is taken there; shortened (its stem cut, its extension kept) when
// "<name>.trashinfo" would be longer than a file name may be. The info file
// keeps the whole original path, so nothing of the name is lost.
QByteArray trashedNameFor(const QString& name, qint64 n)
{
    constexpr qsizetype limit = NAME_MAX - qsizetype(sizeof kInfoSuffix - 1);
    QByteArray encoded = QFile::encodeName(filesteps::numberedName(name, n));
    if (encoded.size() <= limit)
        return encoded;
    const auto dot = name.lastIndexOf(u'.');
    QString stem = dot > 0 ? name.left(dot) : name;
    QString extension = dot > 0 ? name.mid(dot) : QString();
    // An extension that long is no extension.
    if (QFile::encodeName(extension).size() > limit / 4) {
        stem = name;
        extension.clear();
    }
    while (!stem.isEmpty()) {
        stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
        encoded = QFile::encodeName(filesteps::numberedName(stem + extension, n));
        if (encoded.size() <= limit)
            return encoded;
    }
    return QFile::encodeName(filesteps::numberedName(QStringLiteral("photo") + extension, n));
}

QByteArray infoText(const QByteArray& pathForInfo)
{
    QByteArray text = "[Trash Info]\nPath=";
    text += pathForInfo.toPercentEncoding("/");
    text += "\nDeletionDate=";
    text += QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1();
    text += '\n';
    text += FreedesktopTrash::ownerKey;
    text += "=true\n";
    return text;
}

} // namespace

QByteArray FreedesktopTrash::trashedName(const QString& fileName, qint64 n)
{
    return trashedNameFor(fileName, n);
}

FreedesktopTrash::FreedesktopTrash(platform::FileOps& ops, QString homeTrash)
    : m_ops(ops)
    , m_homeTrash(QFile::encodeName(homeTrash))
{
}

QString FreedesktopTrash::homeTrashPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
}

FreedesktopTrash::Outcome FreedesktopTrash::placeFor(const QByteArray& file, const struct stat& info, Place& place)
{
    const QByteArray homeBase = filesteps::parentOf(m_homeTrash);
    if (const int error = filesteps::makePath(m_ops, homeBase, 0700))
        return trashFailure(error, m_homeTrash, "make the Trash");
    struct stat home {};
    if (::stat((exists(m_homeTrash) ? m_homeTrash : homeBase).constData(), &home) != 0)
        return trashFailure(errno, m_homeTrash, "open the Trash");
    if (home.st_dev == info.st_dev) {
        place.trash = m_homeTrash;
        place.topFolder.clear();
    } else {
        const QByteArray folder = canonical(filesteps::parentOf(file));
        if (folder.isEmpty())
            return trashFailure(errno, file, "move to Trash");
        const QByteArray top = mountPointOf(folder, info.st_dev);
        const QByteArray topPrefix = top == "/" ? QByteArray() : top;
        const QByteArray uid = QByteArray::number(::getuid());
        // The administrator's shared trash: a sticky folder, never a link.
        struct stat shared {};
        const QByteArray sharedTrash = topPrefix + "/.Trash";
        if (::lstat(sharedTrash.constData(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX)
            && ensureOwnFolder(m_ops, sharedTrash + '/' + uid)) {
            place.trash = sharedTrash + '/' + uid;
        } else if (ensureOwnFolder(m_ops, topPrefix + "/.Trash-" + uid)) {
            place.trash = topPrefix + "/.Trash-" + uid;
        } else {
            // No trash on that file system; copying the file into the home
            // trash would be a move in name only.
            return trashFailure(EXDEV, file, "move to Trash");
        }
        place.topFolder = top;
    }
    for (const char* sub : {"/files", "/info"}) {
        if (const int error = filesteps::makePath(m_ops, place.trash + sub, 0700))
            return trashFailure(error, place.trash + sub, "make the Trash");
    }
    return {};
}

void FreedesktopTrash::clearLeftovers(const QByteArray& trash)
{
    const QByteArray info = trash + "/info";
    const QByteArray files = trash + "/files";
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(info.constData()), ::closedir);
    if (!dir)
        return;
    const std::time_t now = std::time(nullptr);
    std::vector<QByteArray> leftovers;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (filesteps::isTemporaryName(entry->d_name)) {
            leftovers.push_back(info + '/' + name);
            continue;
        }
        if (!name.endsWith(kInfoSuffix) || name.size() == qsizetype(sizeof kInfoSuffix - 1))
            continue;
        const QByteArray trashed = name.left(name.size() - qsizetype(sizeof kInfoSuffix - 1));
        if (exists(files + '/' + trashed))
            continue;
        struct stat status {};
        const QByteArray head = readHead(info + '/' + name, status);
        const bool ours = head.contains(QByteArray("\n") + ownerKey + '=');
        const bool emptyAndOld = head.isEmpty() && status.st_size == 0 && S_ISREG(status.st_mode)
                              && now - status.st_mtim.tv_sec > kEmptyInfoGraceSeconds;
        if (ours || emptyAndOld)
            leftovers.push_back(info + '/' + name);
    }
    dir.reset();
    for (const QByteArray& path : leftovers)
        m_ops.unlink(path.constData());
}

FreedesktopTrash::Outcome FreedesktopTrash::moveToTrash(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    struct stat original {};
    if (::lstat(file.constData(), &original) != 0)
        return trashFailure(errno, file, "move to Trash");
    Place place;
    if (Outcome located = placeFor(file, original, place); located.error)
        return located;
    if (m_cleared.insert(place.trash).second)
        clearLeftovers(place.trash);

    const QByteArray fileName = filesteps::fileNameOf(file);
    QByteArray pathForInfo = file;
    if (!place.topFolder.isEmpty()) {
        // Below the file system's top folder, as the trash there expects.
        const QByteArray real = canonical(filesteps::parentOf(file)) + '/' + fileName;
        const QByteArray top = place.topFolder == "/" ? QByteArray() : place.topFolder;
        pathForInfo = real.mid(top.size() + 1);
    }
    const QByteArray infoFolder = place.trash + "/info";
    const QByteArray filesFolder = place.trash + "/files";
    const QString name = QFile::decodeName(fileName);

    QByteArray temporary;
    for (qint64 n = 1;; ++n) {
        const QByteArray trashedName = trashedNameFor(name, n);
        const QByteArray target = filesFolder + '/' + trashedName;
        if (exists(target))
            continue;
        if (temporary.isEmpty()) {
            temporary = filesteps::newTemporaryPath(infoFolder);
            if (const int error = filesteps::writeNewFile(m_ops, temporary, infoText(pathForInfo)))
                return trashFailure(error, temporary, "write the Trash entry");
        }
        const QByteArray infoFile = infoFolder + '/' + trashedName + kInfoSuffix;
        if (const int error = filesteps::renameWithoutReplacing(m_ops, temporary, infoFile)) {
            if (error == EEXIST)
                continue;
            m_ops.unlink(temporary.constData());
            return trashFailure(error, infoFile, "write the Trash entry");
        }
        temporary.clear();
        // The info file must be there for good before the file moves.
        if (const int error = filesteps::syncFolder(m_ops, infoFolder)) {
            m_ops.unlink(infoFile.constData());
            return trashFailure(error, infoFolder, "write the Trash entry");
        }
        if (const int error = filesteps::renameWithoutReplacing(m_ops, file, target)) {
            m_ops.unlink(infoFile.constData());
            // Taken meanwhile by another program: try the next name.
            if (error == EEXIST)
                continue;
            return trashFailure(error, file, "move to Trash");
        }
        filesteps::syncFolder(m_ops, filesFolder);
        filesteps::syncFolder(m_ops, filesteps::parentOf(file));
        Outcome done;
        done.trashedAs = QFile::decodeName(target);
        return done;
    }
}

} // namespace pq::destinations
