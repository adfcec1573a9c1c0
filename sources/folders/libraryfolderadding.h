// What the folder source needs of the library browser when the user chose
// folders: add one folder (and reload the sidebar around it), answering the
// alert to show when the folder was not added, or none.
#pragma once

#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "sources/folders/folderdeniedalert.h"

namespace pq::sources {

class LibraryFolderAdding {
public:
    virtual ~LibraryFolderAdding() = default;
    // Main thread; `folderPath` is the chosen folder's absolute path.
    virtual QCoro::Task<std::optional<FolderDeniedAlert>> addFolder(QString folderPath) = 0;
};

} // namespace pq::sources
