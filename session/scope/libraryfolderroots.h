// Folder roots of the library browser: adding a folder the user chose (the
// folder source's add flow calls it once per folder and gathers the
// refusals into one alert) and removing a root, with the selection moved
// off a removed root. An added root is shown and chosen at once, before its
// walk ends.
//
// Threads: main thread; owned by the model, which it never outlives.
#pragma once

#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "sources/folders/folderbookmark.h"
#include "sources/folders/libraryfolderadding.h"

namespace pq::session {

class LibraryScope;

class LibraryFolderRoots final : public sources::LibraryFolderAdding {
public:
    explicit LibraryFolderRoots(LibraryScope& model);

    // Why a newly added root is missing from the outline when nothing more
    // precise is known.
    static const QString folderUnreadableReason;

    // Adds the folder as a root; the alert to show when it was not added.
    QCoro::Task<std::optional<sources::FolderDeniedAlert>> addFolder(QString folderPath) override;
    // Forgets the root; a selected scope of it falls back to Recents or
    // another root, and the scope is loaded again.
    QCoro::Task<> removeFolder(QString rootId);

private:
    // The added root's row, chosen, until the outline holds it.
    void showAddedRoot(const sources::FolderBookmark& bookmark);

    LibraryScope& m_model;
};

} // namespace pq::session
