/*
 * Gathers the facts about the machine that the folder policy reads. current() settles the two home
 * folders and the root flag at once, but hands out the file-system readers as plain functions, so
 * links, devices and mounts are looked up when the policy asks. Both homes pass through the same
 * resolvedPath that the policy applies to the folder it judges, so it can compare them as strings.
 */
#include "sources/folders/folderpolicyenvironment.h"

#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pq::sources {

namespace {

QString resolvedPath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

std::optional<QString> passwordHome()
{
    // The reentrant form: the policy may run on any thread.
    passwd entry {};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir
        || !*found->pw_dir)
        return std::nullopt;
    // pw_dir points into buffer, so it is decoded into a QString of its own before buffer goes.
    return resolvedPath(QFile::decodeName(found->pw_dir));
}

// /proc/self/mountinfo writes space, tab, newline and backslash as octal.
QString unescapeMountPath(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash: in /a\040b the octal 040 is 32, a space,
        // which gives /a b.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

bool isMountPointNow(const QString& path)
{
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = mounts.readAll();
    for (const QByteArray& line : all.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The fifth field is the mount point; the size test also passes over the empty piece after
        // the last newline.
        if (fields.size() > 4 && unescapeMountPath(fields[4]) == path)
            return true;
    }
    return false;
}

std::optional<FolderPolicyEnvironment::FolderFacts> factsNow(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FolderPolicyEnvironment::FolderFacts{static_cast<unsigned long long>(info.st_dev), info.st_uid};
}

} // namespace

FolderPolicyEnvironment FolderPolicyEnvironment::current()
{
    FolderPolicyEnvironment environment;
    environment.homeDirectory = passwordHome();
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty()) {
        const QString resolved = resolvedPath(home);
        // Without a password home there is nothing to compare with, so $HOME alone leaves
        // containerDirectory empty.
        if (environment.homeDirectory && resolved != *environment.homeDirectory)
            environment.containerDirectory = resolved;
    }
    environment.runsAsRoot = ::geteuid() == 0;
    environment.resolvePath = resolvedPath;
    environment.folderFacts = factsNow;
    environment.isMountPoint = isMountPointNow;
    return environment;
}

} // namespace pq::sources
