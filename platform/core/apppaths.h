// Where the application keeps its files. The one place that knows the
// application-support folder ($XDG_DATA_HOME/Pelloquintar), the per-source
// cache folders inside it and the settings file; every store builds its
// paths from here. Safe to call from any thread.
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

// Whether the identifier can name a folder of its own.
bool isPlainFolderName(const QString& name);

} // namespace pq::platform
