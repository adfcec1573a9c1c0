// Where the application keeps its files. The one place that knows the
// application-support folder ($XDG_DATA_HOME/Pelloquintar), the per-source
// cache folders inside it and the settings file. A program names its store
// folders once (StoreFolders::application(), in its composition) and hands
// them down; the stores build their paths from what they are given. Safe to
// call from any thread.
#pragma once

#include <stdexcept>

#include <QString>

namespace pq::platform {

// A folder of the application that cannot be found or made.
class AppPathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "$XDG_DATA_HOME/Pelloquintar" (by default ~/.local/share/Pelloquintar),
// created with its parents when missing. Throws AppPathError with
// "Application Support directory is unavailable." when the system names no
// data folder, or with the file system's reason when the folder cannot be
// made.
QString applicationSupportDirectory();

// "<application support>/Cache/<sourceId>", created when missing. Throws
// AppPathError as above, and for an identifier that is not a plain folder
// name (empty, ".", "..", or holding "/" or a NUL).
QString sourceCacheDirectory(const QString& sourceId);

// "$XDG_CONFIG_HOME/Pelloquintar/Pelloquintar.conf": the user-defaults file.
// Not created here.
QString settingsFilePath();

// The folders a program's stores keep their files in: a plain value, named
// once where the program is composed and handed down to the session and the
// statistics, so that a program (or a test) with other folders has stores of
// its own.
struct StoreFolders {
    // The application-support root: the store lock, the old command-line
    // caches, and below "Cache/<source id>" the decisions, the dedup cache
    // and the catalog of a source. Empty when the system names no data
    // folder: then no store is made there and the sessions work in memory.
    QString applicationSupport;
    // The statistics and their journal, the removed people and the place
    // names. Empty as above.
    QString statistics;
    // The user-defaults file.
    QString settingsFile;

    // The application's: applicationSupportDirectory()'s folder (not made
    // here) and settingsFilePath(). Never throws.
    static StoreFolders application();
    // Everything below `home` (a test's own folder): "<home>/data/Pelloquintar"
    // and "<home>/config/Pelloquintar/Pelloquintar.conf", laid out as the
    // application's. Nothing is made here.
    static StoreFolders below(const QString& home);

    // applicationSupport, made with its parents when missing. Throws
    // AppPathError as applicationSupportDirectory() does.
    QString root() const;
    // "<root()>/Cache/<sourceId>", made when missing. Throws AppPathError as
    // sourceCacheDirectory() does.
    QString sourceCache(const QString& sourceId) const;
    // statistics, made when missing. Throws AppPathError as root() does.
    QString statisticsFolder() const;

    bool operator==(const StoreFolders&) const = default;
};

// Whether the identifier can name a folder of its own.
bool isPlainFolderName(const QString& name);

} // namespace pq::platform
