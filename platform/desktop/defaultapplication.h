// The desktop's default application for a file, found the freedesktop way:
// the MIME type's entry in the mimeapps.list files (the user's, then the
// system's, desktop-specific lists first; "Default Applications", then
// "Added Associations", minus "Removed Associations"), else an installed
// application whose desktop entry lists the type; the type's parents are
// asked after the type itself. An application counts only when its program
// is installed. The command comes from its entry's Exec line, with the
// file in place of its field code (or after it, when it has none).
//
// The folders come from the XDG variables of the environment given, as
// they are when the object is made; the installed entries are read once.
//
// Threads: any, one object per thread.
#pragma once

#include <map>
#include <optional>

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace pq::platform {

class DefaultApplication {
public:
    struct Entry {
        QString id;
        QString name;
        QString path;
        QString exec;
        QStringList mimeTypes;
    };

    explicit DefaultApplication(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

    // The default application's entry for files of `mimeType`; none when no
    // installed application takes them.
    std::optional<Entry> forMimeType(const QString& mimeType);
    // The program and arguments that open `filePath` in the default
    // application for its type (from its name and content); none when
    // there is none.
    std::optional<QStringList> commandForFile(const QString& filePath);

    // The command of an entry's Exec line for one file.
    static QStringList commandOf(const Entry& entry, const QString& filePath);

private:
    std::optional<Entry> forOneType(const QString& mimeType);
    const std::map<QString, Entry>& installed();
    std::optional<Entry> usable(const QString& id);

    QStringList m_listFiles;
    QStringList m_applicationDirs;
    QString m_path;
    std::optional<std::map<QString, Entry>> m_installed;
};

} // namespace pq::platform
