/*
 * Finds the program that opens a file and builds its command line from mimeapps lists and desktop
 * entries. The constructor fixes the search order of lists and application folders from the
 * environment. commandForFile() goes from the file to its MIME type, through forMimeType() to an
 * entry and through commandOf() to the arguments; forOneType() accepts only what usable() lets
 * through. Desktop entries are read at the first need and kept, so one object does not see later
 * installations, while the lists are read again for each type looked up.
 */
#include "platform/desktop/defaultapplication.h"

#include <set>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>

namespace pq::platform {

namespace {

QStringList dirsOf(const QProcessEnvironment& environment, const char* name, const QString& fallback)
{
    // The order of the variable is kept: /etc/xdg:etc:/opt/x/ gives /etc/xdg and /opt/x.
    QStringList dirs;
    for (const QString& dir : environment.value(QLatin1String(name), fallback).split(u':', Qt::SkipEmptyParts)) {
        // Relative paths are to be ignored.
        if (QDir::isAbsolutePath(dir))
            dirs.append(QDir::cleanPath(dir));
    }
    return dirs;
}

QString homeDirOf(const QProcessEnvironment& environment, const char* name, const QString& fallback)
{
    const QString dir = environment.value(QLatin1String(name));
    if (QDir::isAbsolutePath(dir))
        return QDir::cleanPath(dir);
    return environment.value(QStringLiteral("HOME"), QDir::homePath()) + fallback;
}

// The groups of a desktop or mimeapps file: group -> key -> value. Only
// the keys without a locale are kept.
using KeyFile = std::map<QString, std::map<QString, QString>>;

KeyFile readKeyFile(const QString& path)
{
    KeyFile groups;
    QFile file(path);
    // A file that cannot be opened reads like one without groups, so callers may pass paths that
    // do not exist.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return groups;
    QString group;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Skips lines before the first group and lines without a key: a plain word gives -1, and
        // =x has its sign at 0.
        if (equals <= 0 || group.isEmpty())
            continue;
        const QString key = line.left(equals).trimmed();
        if (key.contains(u'['))
            continue;
        // Only the first equals sign splits, so Exec=view --mode=fast keeps view --mode=fast as
        // its value. When a key comes twice in a group, emplace() keeps the first value.
        groups[group].emplace(key, line.mid(equals + 1).trimmed());
    }
    return groups;
}

QStringList listOf(const QString& value)
{
    return value.split(u';', Qt::SkipEmptyParts);
}

QString valueOf(const KeyFile& file, const QString& group, const QString& key)
{
    // A missing group or key reads as an empty string, just like an empty value.
    const auto found = file.find(group);
    if (found == file.end())
        return {};
    const auto value = found->second.find(key);
    return value == found->second.end() ? QString() : value->second;
}

// The Exec line split into arguments: double quotes group, and a backslash
// in them escapes the next character.
QStringList splitExec(const QString& exec)
{
    // For example, view "my file" %f gives the three arguments view, my file and %f. A quote left
    // open runs to the end of the line.
    QStringList arguments;
    QString current;
    bool quoted = false;
    // Remembers that a quote was opened, so that "" yields an empty argument instead of none.
    bool any = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == u'\\' && i + 1 < exec.size()) {
                current += exec.at(++i);
            } else if (c == u'"') {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == u'"') {
            quoted = true;
            any = true;
        } else if (c.isSpace()) {
            if (any || !current.isEmpty())
                arguments.append(current);
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.isEmpty())
        arguments.append(current);
    return arguments;
}

bool isInstalledProgram(const QString& program, const QString& path)
{
    if (program.isEmpty())
        return false;
    // A name with a slash is tested as a path and not looked up in PATH.
    if (program.contains(u'/'))
        return QFileInfo(program).isExecutable();
    // With no folders in the given PATH, the search uses that of the process itself.
    const QStringList dirs = path.split(u':', Qt::SkipEmptyParts);
    return !(dirs.isEmpty() ? QStandardPaths::findExecutable(program) : QStandardPaths::findExecutable(program, dirs)).isEmpty();
}

} // namespace

DefaultApplication::DefaultApplication(const QProcessEnvironment& environment)
    : m_path(environment.value(QStringLiteral("PATH")))
{
    const QString configHome = homeDirOf(environment, "XDG_CONFIG_HOME", QStringLiteral("/.config"));
    const QString dataHome = homeDirOf(environment, "XDG_DATA_HOME", QStringLiteral("/.local/share"));
    // The user's own folder comes first and so outranks the system's, here and in the data
    // folders.
    const QStringList configDirs = QStringList{configHome} + dirsOf(environment, "XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    QStringList dataDirs = QStringList{dataHome} + dirsOf(environment, "XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    // The first occurrence stays, so a repeated folder keeps its highest rank and is scanned once.
    dataDirs.removeDuplicates();
    QStringList desktops;
    for (const QString& desktop : environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(u':', Qt::SkipEmptyParts))
        desktops.append(desktop.toLower());

    // For the desktop KDE, /etc/xdg yields kde-mimeapps.list and then mimeapps.list: within a
    // folder the desktop's own list is asked before the general one.
    auto addLists = [&](const QString& dir) {
        for (const QString& desktop : desktops)
            m_listFiles.append(dir + u'/' + desktop + QStringLiteral("-mimeapps.list"));
        m_listFiles.append(dir + QStringLiteral("/mimeapps.list"));
    };
    for (const QString& dir : configDirs)
        addLists(dir);
    for (const QString& dir : dataDirs) {
        addLists(dir + QStringLiteral("/applications"));
        m_applicationDirs.append(dir + QStringLiteral("/applications"));
    }
}

const std::map<QString, DefaultApplication::Entry>& DefaultApplication::installed()
{
    if (m_installed)
        return *m_installed;
    // Filled in place from here on; even an empty result counts as done and is not scanned for
    // again.
    m_installed.emplace();
    // The first folder that has an id holds its entry.
    for (const QString& dir : m_applicationDirs) {
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The id is the path below the folder with dashes for slashes: kde/view.desktop
            // becomes kde-view.desktop.
            const QString id = path.mid(dir.size() + 1).replace(u'/', u'-');
            if (m_installed->count(id))
                continue;
            const KeyFile file = readKeyFile(path);
            const QString group = QStringLiteral("Desktop Entry");
            Entry entry{id, valueOf(file, group, QStringLiteral("Name")), path, valueOf(file, group, QStringLiteral("Exec")),
                        listOf(valueOf(file, group, QStringLiteral("MimeType")))};
            // A hidden entry stands for a deleted one and hides the others.
            const bool hidden = valueOf(file, group, QStringLiteral("Hidden")) == QLatin1String("true");
            const QString type = valueOf(file, group, QStringLiteral("Type"));
            const QString tryExec = valueOf(file, group, QStringLiteral("TryExec"));
            // Such an entry stays in the map without its Exec line: usable() then rejects it, yet
            // its id still blocks the same id in later folders.
            if (hidden || type != QLatin1String("Application") || (!tryExec.isEmpty() && !isInstalledProgram(tryExec, m_path)))
                entry.exec.clear();
            m_installed->emplace(id, std::move(entry));
        }
    }
    return *m_installed;
}

std::optional<DefaultApplication::Entry> DefaultApplication::usable(const QString& id)
{
    const auto& entries = installed();
    const auto found = entries.find(id);
    if (found == entries.end() || found->second.exec.isEmpty())
        return std::nullopt;
    const QStringList command = splitExec(found->second.exec);
    // Checked apart from TryExec, which an entry may lack: the program that Exec itself starts
    // must be found too.
    if (command.isEmpty() || !isInstalledProgram(command.front(), m_path))
        return std::nullopt;
    return found->second;
}

std::optional<DefaultApplication::Entry> DefaultApplication::forOneType(const QString& mimeType)
{
    std::set<QString> removed;
    std::vector<KeyFile> lists;
    for (const QString& path : m_listFiles)
        lists.push_back(readKeyFile(path));

    // Defaults first, each list in order; a removal holds for the lists
    // after the one that makes it.
    for (const KeyFile& list : lists) {
        for (const QString& id : listOf(valueOf(list, QStringLiteral("Default Applications"), mimeType))) {
            if (!removed.count(id))
                if (auto entry = usable(id))
                    return entry;
        }
        // Read after this list's defaults, so an id that one list both sets as default and removes
        // is still tried there, but not in the lists that follow.
        for (const QString& id : listOf(valueOf(list, QStringLiteral("Removed Associations"), mimeType)))
            removed.insert(id);
    }
    // The first pass has gathered the removals of all lists; starting afresh keeps a later list's
    // removal from blocking an earlier list's addition.
    removed.clear();
    for (const KeyFile& list : lists) {
        for (const QString& id : listOf(valueOf(list, QStringLiteral("Added Associations"), mimeType))) {
            if (!removed.count(id))
                if (auto entry = usable(id))
                    return entry;
        }
        for (const QString& id : listOf(valueOf(list, QStringLiteral("Removed Associations"), mimeType)))
            removed.insert(id);
    }
    // The last resort is an entry that declares the type itself. By now the removals of all lists
    // count, and among several candidates the lowest id wins, as the map is ordered by id.
    for (const auto& [id, entry] : installed()) {
        if (!removed.count(id) && entry.mimeTypes.contains(mimeType))
            if (auto found = usable(id))
                return found;
    }
    return std::nullopt;
}

std::optional<DefaultApplication::Entry> DefaultApplication::forMimeType(const QString& mimeType)
{
    // A type the database does not know is still looked up under the name given.
    QStringList types{mimeType};
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (type.isValid()) {
        // The canonical name goes first, then aliases, then ancestors, so a program for the exact
        // type is preferred to one for a more general type. A name given as an alias is still
        // tried, among the aliases.
        types = QStringList{type.name()} + type.aliases();
        for (const QString& ancestor : type.allAncestors()) {
            // Every file is a byte stream: no image editor follows from that.
            if (ancestor != QLatin1String("application/octet-stream"))
                types.append(ancestor);
        }
    }
    types.removeDuplicates();
    for (const QString& name : types) {
        if (auto entry = forOneType(name))
            return entry;
    }
    return std::nullopt;
}

std::optional<QStringList> DefaultApplication::commandForFile(const QString& filePath)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(filePath);
    // No result means that the type is unknown or that no usable program was found for it; the
    // caller gets no command to run in either case.
    if (!type.isValid())
        return std::nullopt;
    const auto entry = forMimeType(type.name());
    if (!entry)
        return std::nullopt;
    return commandOf(*entry, filePath);
}

QStringList DefaultApplication::commandOf(const Entry& entry, const QString& filePath)
{
    QStringList command;
    bool placed = false;
    for (const QString& argument : splitExec(entry.exec)) {
        // Codes are replaced after the split, so a path with spaces stays one argument. The list
        // forms %F and %U get this one file as well.
        if (argument == QLatin1String("%f") || argument == QLatin1String("%F")) {
            command.append(filePath);
            placed = true;
        } else if (argument == QLatin1String("%u") || argument == QLatin1String("%U")) {
            command.append(QUrl::fromLocalFile(filePath).toString());
            placed = true;
        } else if (argument == QLatin1String("%i") || argument == QLatin1String("%d") || argument == QLatin1String("%D")
                   || argument == QLatin1String("%n") || argument == QLatin1String("%N") || argument == QLatin1String("%v")
                   || argument == QLatin1String("%m")) {
            // Left out altogether, as an empty string in its place would still reach the program
            // as an argument.
            continue;
        } else {
            QString expanded;
            for (qsizetype i = 0; i < argument.size(); ++i) {
                // With /p/a.jpg, --file=%f gives --file=/p/a.jpg, and 100%% gives 100%. A code
                // without a branch below vanishes, while a percent sign at the very end stays as
                // it is.
                if (argument.at(i) == u'%' && i + 1 < argument.size()) {
                    const QChar code = argument.at(++i);
                    if (code == u'%')
                        expanded += u'%';
                    else if (code == u'c')
                        expanded += entry.name;
                    else if (code == u'k')
                        expanded += entry.path;
                    else if (code == u'f' || code == u'F') {
                        expanded += filePath;
                        placed = true;
                    } else if (code == u'u' || code == u'U') {
                        expanded += QUrl::fromLocalFile(filePath).toString();
                        placed = true;
                    }
                } else {
                    expanded += argument.at(i);
                }
            }
            command.append(expanded);
        }
    }
    // An Exec line without a file code gets the path at its end: view --new becomes view, --new
    // and the path. An empty command stays empty, so the file itself is never taken for the
    // program.
    if (!placed && !command.isEmpty())
        command.append(filePath);
    return command;
}

} // namespace pq::platform
