#include "sources/folders/folderrootpolicy.h"

#include <array>

#include <QStringList>

namespace pq::sources {

namespace {

// Trees of the installed system and the kernel's views of the machine.
constexpr std::array<const char16_t*, 15> kSystemTrees = {
    u"/usr", u"/bin",  u"/sbin", u"/lib", u"/lib32", u"/lib64", u"/libx32", u"/libexec",
    u"/boot", u"/dev", u"/proc", u"/sys", u"/opt",   u"/srv",   u"/snap",
};

// The machine's own configuration and state.
constexpr std::array<const char16_t*, 3> kStateTrees = {u"/etc", u"/var", u"/run"};

// Inside those, the per-user runtime folders and the place where the desktop
// mounts memory cards and drives are the user's.
constexpr std::array<const char16_t*, 2> kUserTreesInState = {u"/run/user", u"/run/media"};

// Folders of a home that hold settings, caches, programs' data and other
// media, never a folder of photos.
constexpr std::array<const char16_t*, 5> kHomeSettingsFolders = {u".local", u".config", u".cache", u"Music",
                                                                 u"Videos"};

bool isSameOrBelow(const QString& path, const QString& folder)
{
    return path == folder || (path.startsWith(folder) && path.size() > folder.size() && path[folder.size()] == u'/');
}

template <std::size_t N>
bool isBelowAny(const QString& path, const std::array<const char16_t*, N>& folders)
{
    for (const char16_t* folder : folders) {
        if (isSameOrBelow(path, QString::fromUtf16(folder)))
            return true;
    }
    return false;
}

template <std::size_t N>
bool isOneOf(const QString& name, const std::array<const char16_t*, N>& names)
{
    for (const char16_t* candidate : names) {
        if (name == QString::fromUtf16(candidate))
            return true;
    }
    return false;
}

// The folder's first component below a home: /home/<name>/X, /root/X or,
// for a home kept elsewhere, <H>/X.
std::optional<QString> firstComponentInAHome(const QStringList& components, const QString& path,
                                             const std::optional<QString>& home)
{
    if (components.size() >= 3 && components[0] == u"home")
        return components[2];
    if (components.size() >= 2 && components[0] == u"root")
        return components[1];
    if (home && *home != u"/" && path.startsWith(*home + u'/'))
        return path.mid(home->size() + 1).section(u'/', 0, 0);
    return std::nullopt;
}

FolderRootVerdict classifyIn(const FolderPolicyEnvironment& env, const QString& folderPath)
{
    const QString path = env.resolvePath ? env.resolvePath(folderPath) : folderPath;
    const QStringList components = path.split(u'/', Qt::SkipEmptyParts);
    const auto& home = env.homeDirectory;

    // 1. The top of the file system.
    if (path == u"/")
        return FolderRootVerdict::systemFolder;
    // 2. The home folder itself.
    if (home && path == *home)
        return FolderRootVerdict::homeDirectory;
    // 3. A flag: the application's own folder, which lies inside a home.
    const bool inContainer = home && env.containerDirectory && *env.containerDirectory != *home
                             && isSameOrBelow(path, *env.containerDirectory);
    // 4. The installed system.
    if (isBelowAny(path, kSystemTrees))
        return FolderRootVerdict::systemFolder;
    // 5. The machine's configuration and state, except the user's own parts.
    if (isBelowAny(path, kStateTrees) && !isBelowAny(path, kUserTreesInState))
        return FolderRootVerdict::systemFolder;
    // 6. Any folder at the top of the file system (/home, /media, /mnt, /tmp…).
    if (components.size() == 1)
        return FolderRootVerdict::systemFolder;
    // 7. A home folder: ours (when it is not the password database's) or
    // another user's.
    if (components.size() == 2 && components[0] == u"home")
        return home && path == *home ? FolderRootVerdict::homeDirectory : FolderRootVerdict::systemFolder;
    // 8. Settings, caches and other media of any home, at any depth.
    if (!inContainer) {
        const auto first = firstComponentInAHome(components, path, home);
        if (first && isOneOf(*first, kHomeSettingsFolders))
            return FolderRootVerdict::systemFolder;
    }
    // 9 and 10 read the file system; a fact that cannot be read switches the
    // rule off.
    const auto facts = env.folderFacts ? env.folderFacts(path) : std::nullopt;
    const auto rootFacts = env.folderFacts ? env.folderFacts(QStringLiteral("/")) : std::nullopt;
    const bool onRootFileSystem = facts && rootFacts && facts->device == rootFacts->device;
    // 9. A mount of the root file system itself.
    if (onRootFileSystem && env.isMountPoint && env.isMountPoint(path))
        return FolderRootVerdict::systemFolder;
    // 10. Owned by root on the root file system. Root owns its own folders
    // too, so the rule would refuse everything when we run as root.
    if (!env.runsAsRoot && onRootFileSystem && facts->owner == 0)
        return FolderRootVerdict::systemFolder;
    return FolderRootVerdict::allowed;
}

} // namespace

FolderRootPolicy::FolderRootPolicy(FolderPolicyEnvironment environment)
    : m_environment(std::move(environment))
{
}

const FolderRootPolicy& FolderRootPolicy::system()
{
    static const FolderRootPolicy policy;
    return policy;
}

FolderRootVerdict FolderRootPolicy::classify(const QString& folderPath) const
{
    if (m_environment)
        return classifyIn(*m_environment, folderPath);
    return classifyIn(FolderPolicyEnvironment::current(), folderPath);
}

} // namespace pq::sources
