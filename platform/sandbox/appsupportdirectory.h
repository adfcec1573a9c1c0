// The application's folder for its small files, as the folder stores name
// it: "$XDG_DATA_HOME/Pelloquintar" (by default ~/.local/share/Pelloquintar),
// or "<temporary folder>/Pelloquintar" when the system names no data folder.
// Unlike platform::applicationSupportDirectory() it never fails and does not
// create the folder: the stores create it and carry on when they cannot.
#pragma once

#include <QString>

namespace pq::sandbox {

QString appSupportDirectory();

} // namespace pq::sandbox
