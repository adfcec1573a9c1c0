/*
 * Holds the path the user named and checks it against the disk again on each use. The other
 * lookups go through root(), so they give nothing while the folder is away and work again once it
 * is back.
 */
#include "storage/cloud/syncedfolder.h"

#include <QDir>
#include <QFileInfo>

#include "platform/core/apppaths.h"
#include "storage/cloud/ubiquitouscontainer.h"

namespace pq::storage {

SyncedFolder::SyncedFolder(const QString& path)
{
    if (!path.isEmpty())
        m_path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

SyncedFolder SyncedFolder::resolve(const QString& variable, const QString& setting)
{
    // The variable wins outright: "/a" with setting "/b" gives "/a", even when "/a" does not
    // exist.
    return SyncedFolder(variable.isEmpty() ? setting : variable);
}

std::optional<QString> SyncedFolder::root() const
{
    if (!m_path || !QFileInfo(*m_path).isDir())
        return std::nullopt;
    return m_path;
}

std::optional<QString> SyncedFolder::applicationFolder() const
{
    const std::optional<QString> folder = root();
    if (!folder)
        return std::nullopt;
    const QString below = *folder + u'/' + UbiquitousContainer::applicationFolderName;
    try {
        UbiquitousContainer::makeFolder(below, *this);
    } catch (const platform::AppPathError&) {
        // The stores' own folders below it then report the failure.
    }
    // Returned even when the folder could not be made, so a value here does not prove that it
    // exists.
    return below;
}

bool SyncedFolder::contains(const QString& path) const
{
    const std::optional<QString> folder = root();
    // While the root is unavailable no path counts as inside, not even one below the named folder.
    return folder && UbiquitousContainer::isWithin(path, *folder);
}

} // namespace pq::storage
