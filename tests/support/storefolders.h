// Store folders of a test's own: the decisions, caches, catalog, statistics
// and settings file of the sessions and graphs made with them, and the home
// trash their folder photos go to, lie below a temporary folder that goes
// with this object, so that no other test (in this process or another) sees
// them.
//
//     pq::test::OwnStoreFolders own;
//     auto graph = app::compose({..., .storeFolders = own.folders(), .homeTrash = own.homeTrash()});
#pragma once

#include <QTemporaryDir>

#include "platform/core/apppaths.h"
#include "storage/cloud/syncedfolder.h"

namespace pq::test {

class OwnStoreFolders {
public:
    OwnStoreFolders() : m_folders(platform::StoreFolders::below(m_dir.path())) {}
    OwnStoreFolders(const OwnStoreFolders&) = delete;
    OwnStoreFolders& operator=(const OwnStoreFolders&) = delete;

    const platform::StoreFolders& folders() const { return m_folders; }
    // The temporary folder they lie below.
    QString path() const { return m_dir.path(); }
    // A home trash below the same folder, where the data folder's would be
    // ("<path>/data/Trash"); not made here.
    QString homeTrash() const { return m_dir.filePath(QStringLiteral("data/Trash")); }
    // A synced folder below the same folder ("<path>/synced"); not made
    // here, so that there is none until a test makes it.
    storage::SyncedFolder syncedFolder() const { return storage::SyncedFolder(m_dir.filePath(QStringLiteral("synced"))); }

private:
    QTemporaryDir m_dir;
    const platform::StoreFolders m_folders;
};

} // namespace pq::test
