/*
 * Checks which folders a user may add as a root: each path is classified as allowed, as the home
 * folder or as a system folder. The policy asks an environment made of plain values and
 * replaceable functions, so most tests describe an imagined machine in tables and run many paths
 * against it. The last two tests take the real environment instead, to cover links and mount
 * points on the actual disk.
 */
#include "sources/folders/folderrootpolicy.h"

#include <map>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pq::sources {
namespace {

using Verdict = FolderRootVerdict;
using Facts = FolderPolicyEnvironment::FolderFacts;

// Just whether two numbers are equal matters: a folder with the device of "/" lies on the root
// file system, any other on a card or disk.
constexpr unsigned long long kRootDevice = 1;
constexpr unsigned long long kCardDevice = 2;

// A machine without touching the disk: ann (uid 1000) at /home/ann; the root
// file system is owned by root except where a table says otherwise.
FolderPolicyEnvironment machine(std::optional<QString> home, bool runsAsRoot = false,
                                std::optional<QString> container = std::nullopt)
{
    // The parameters vary what the tests need: no home at all, a run as root, or a folder
    // belonging to the application.
    FolderPolicyEnvironment env;
    env.homeDirectory = std::move(home);
    env.containerDirectory = std::move(container);
    env.runsAsRoot = runsAsRoot;
    // cleanPath works on the text alone. It folds "..", so "/home/ann/Pictures/.." becomes
    // "/home/ann", but it follows no links; the test with links uses the real resolver for that.
    env.resolvePath = [](const QString& path) { return QDir::cleanPath(path); };
    env.folderFacts = [](const QString& path) -> std::optional<Facts> {
        // Each entry is the device and then the owner's uid. The bound folder has the root device
        // although it is a mount point, while the disk beside it has a device of its own.
        static const std::map<QString, Facts> known = {
            {QStringLiteral("/"), {kRootDevice, 0}},
            {QStringLiteral("/mnt/photos"), {kRootDevice, 0}},
            {QStringLiteral("/root/Pictures"), {kRootDevice, 0}},
            {QStringLiteral("/data/photos"), {kRootDevice, 0}},
            {QStringLiteral("/media/ann/CARD"), {kCardDevice, 0}},
            {QStringLiteral("/run/media/ann/CARD"), {kCardDevice, 1000}},
            {QStringLiteral("/home/ann/Pictures/bound"), {kRootDevice, 1000}},
            {QStringLiteral("/home/ann/Pictures/disk"), {kCardDevice, 1000}},
            {QStringLiteral("/home/ann/.local/share/pq-box/Photos"), {kRootDevice, 0}},
        };
        // Stands for a folder whose facts cannot be had, which is different from one that is
        // merely not in the table.
        if (path == u"/home/ann/unreadable")
            return std::nullopt;
        const auto it = known.find(path);
        // Unlisted paths belong to ann on the root file system, even those under /usr or
        // /home/bob. A refusal of such a path therefore comes from a rule about its name and not
        // from its owner.
        return it != known.end() ? it->second : Facts{kRootDevice, 1000};
    };
    // Must be kept in step with the table above: a mount listed in one place and not in the other
    // would describe an impossible machine.
    env.isMountPoint = [](const QString& path) {
        return path == u"/" || path == u"/media/ann/CARD" || path == u"/run/media/ann/CARD"
               || path == u"/home/ann/Pictures/bound" || path == u"/home/ann/Pictures/disk";
    };
    return env;
}

struct Case {
    const char* path;
    Verdict verdict;
};

void expectVerdicts(const FolderRootPolicy& policy, std::initializer_list<Case> cases)
{
    // The path is added to the message, since all cases of a table share this one line.
    for (const auto& c : cases)
        EXPECT_EQ(policy.classify(QString::fromUtf8(c.path)), c.verdict) << c.path;
}

TEST(FolderRootPolicyTest, RulesForAnOrdinaryUser)
{
    const FolderRootPolicy policy(machine(QStringLiteral("/home/ann")));
    // The numbers in the table name the rules. Some neighbours differ in one fact: the bound
    // folder and the disk are both mounts owned by 1000, but the first is on device 1 like "/" and
    // is refused, the second on device 2 and allowed. The card under /media is owned by root and
    // still allowed, because the owner rule stops at the root file system.
    expectVerdicts(policy, {
        // 1, 2: the top and the home folder, also when reached through "..".
        {"/", Verdict::systemFolder},
        {"/home/ann", Verdict::homeDirectory},
        {"/home/ann/Pictures/..", Verdict::homeDirectory},
        // 4: the installed system.
        {"/usr/share/backgrounds", Verdict::systemFolder},
        {"/bin", Verdict::systemFolder},
        {"/lib64", Verdict::systemFolder},
        {"/boot/efi", Verdict::systemFolder},
        {"/proc/1", Verdict::systemFolder},
        {"/opt/app/images", Verdict::systemFolder},
        {"/snap/app/1", Verdict::systemFolder},
        {"/srv/photos", Verdict::systemFolder},
        // 5: configuration and state, but not the user's runtime folder or
        // the desktop's mounts of cards and drives.
        {"/etc/x", Verdict::systemFolder},
        {"/var/tmp/photos", Verdict::systemFolder},
        {"/var/lib/photos", Verdict::systemFolder},
        {"/run/lock", Verdict::systemFolder},
        {"/run/user/1000/gvfs/camera", Verdict::allowed},
        {"/run/media/ann/CARD", Verdict::allowed},
        // 6: anything at the top.
        {"/home", Verdict::systemFolder},
        {"/media", Verdict::systemFolder},
        {"/mnt", Verdict::systemFolder},
        {"/tmp", Verdict::systemFolder},
        {"/root", Verdict::systemFolder},
        {"/library", Verdict::systemFolder},
        // 7: other users' homes.
        {"/home/bob", Verdict::systemFolder},
        // 8: settings, caches and other media of any home, case-sensitive.
        {"/home/ann/Music", Verdict::systemFolder},
        {"/home/ann/Videos/Clips", Verdict::systemFolder},
        {"/home/ann/.local/share/photos", Verdict::systemFolder},
        {"/home/ann/.config", Verdict::systemFolder},
        {"/home/ann/.cache/thumbnails", Verdict::systemFolder},
        {"/home/bob/.config/x", Verdict::systemFolder},
        {"/home/ann/music", Verdict::allowed},
        {"/home/ann/Pictures", Verdict::allowed},
        {"/home/ann/Pictures/Trips/Rome", Verdict::allowed},
        {"/home/bob/Pictures", Verdict::allowed},
        // 9: a mount of the root file system itself; other mounts are cards
        // and disks.
        {"/home/ann/Pictures/bound", Verdict::systemFolder},
        {"/home/ann/Pictures/disk", Verdict::allowed},
        {"/media/ann/CARD", Verdict::allowed},
        // 10: owned by root on the root file system; unreadable facts switch
        // the rule off.
        {"/mnt/photos", Verdict::systemFolder},
        {"/data/photos", Verdict::systemFolder},
        {"/root/Pictures", Verdict::systemFolder},
        {"/home/ann/unreadable", Verdict::allowed},
    });
}

TEST(FolderRootPolicyTest, RulesForRoot)
{
    // Root's home is /root, so that path changes from a system folder to the home folder, while
    // /home/ann now belongs to somebody else. The rules about names and mounts stay in force.
    const FolderRootPolicy policy(machine(QStringLiteral("/root"), true));
    expectVerdicts(policy, {
        {"/", Verdict::systemFolder},
        {"/root", Verdict::homeDirectory},
        {"/root/.config/x", Verdict::systemFolder},
        {"/root/Videos", Verdict::systemFolder},
        {"/usr/share", Verdict::systemFolder},
        {"/home/ann", Verdict::systemFolder},
        {"/home/ann/.cache", Verdict::systemFolder},
        {"/home/ann/Pictures/bound", Verdict::systemFolder},
        // Root owns these; as root that says nothing.
        {"/root/Pictures", Verdict::allowed},
        {"/mnt/photos", Verdict::allowed},
        {"/data/photos", Verdict::allowed},
    });
}

TEST(FolderRootPolicyTest, AHomeOutsideHomeHasItsSettingsFoldersRefusedToo)
{
    // The settings and media rules must follow the home given in the environment, not a fixed
    // place under /home. /home/ann is then just another user's home.
    const FolderRootPolicy policy(machine(QStringLiteral("/data/users/ann")));
    expectVerdicts(policy, {
        {"/data/users/ann", Verdict::homeDirectory},
        {"/data/users/ann/.config", Verdict::systemFolder},
        {"/data/users/ann/Music/Live", Verdict::systemFolder},
        {"/data/users/ann/Pictures", Verdict::allowed},
        {"/home/ann", Verdict::systemFolder},
    });
}

TEST(FolderRootPolicyTest, WithoutAHomeEveryHomeIsSomeoneElses)
{
    // Having no home must not switch off the rules for homes: /home/ann is refused as another
    // user's, and its settings folder too, while its Pictures remain allowed.
    const FolderRootPolicy policy(machine(std::nullopt));
    expectVerdicts(policy, {
        {"/home/ann", Verdict::systemFolder},
        {"/home/ann/Pictures", Verdict::allowed},
        {"/home/ann/.local", Verdict::systemFolder},
    });
}

TEST(FolderRootPolicyTest, TheApplicationsOwnFolderPassesTheHomeRulesButNotTheOwnerRule)
{
    // The folder lies under .local, which is otherwise refused. Being inside it lifts that rule
    // alone: Photos is listed as owned by root on the root file system and stays refused, and a
    // sibling under .local/share gains nothing.
    const QString box = QStringLiteral("/home/ann/.local/share/pq-box");
    const FolderRootPolicy policy(machine(QStringLiteral("/home/ann"), false, box));
    expectVerdicts(policy, {
        {"/home/ann/.local/share/pq-box/Trip", Verdict::allowed},
        {"/home/ann/.local/share/pq-box", Verdict::allowed},
        {"/home/ann/.local/share/pq-box/Photos", Verdict::systemFolder},
        {"/home/ann/.local/share/other", Verdict::systemFolder},
        {"/home/ann", Verdict::homeDirectory},
    });
}

// The real machine's links and file system, with the home put in a
// temporary folder.
TEST(FolderRootPolicyTest, ALinkToTheHomeFolderIsTheHomeFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("home/ann/Pictures"))));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("desk"))));
    // The temporary folder may itself be reached through a link, so the home is given in its
    // resolved form, the one a resolved path can be compared with.
    const QString home = QFileInfo(dir.filePath(QStringLiteral("home/ann"))).canonicalFilePath();
    ASSERT_TRUE(QFile::link(home, dir.filePath(QStringLiteral("desk/ann"))));
    ASSERT_TRUE(QFile::link(home + QStringLiteral("/Pictures"), dir.filePath(QStringLiteral("desk/pics"))));

    auto env = FolderPolicyEnvironment::current();
    // Only the home and the application's folder are replaced; resolving, facts and mounts remain
    // those of the machine.
    env.homeDirectory = home;
    env.containerDirectory.reset();
    const FolderRootPolicy policy(env);
    // The link's own path says nothing about a home, so this verdict depends on following it. The
    // link to Pictures leads inside the home, not to it, and is allowed.
    EXPECT_EQ(policy.classify(dir.filePath(QStringLiteral("desk/ann"))), Verdict::homeDirectory);
    EXPECT_EQ(policy.classify(dir.filePath(QStringLiteral("desk/pics"))), Verdict::allowed);
    EXPECT_EQ(policy.classify(QStringLiteral("/")), Verdict::systemFolder);
    EXPECT_EQ(policy.classify(QStringLiteral("/usr/lib")), Verdict::systemFolder);
}

TEST(FolderPolicyEnvironmentTest, TheRealMachineHasARootMount)
{
    const auto env = FolderPolicyEnvironment::current();
    EXPECT_TRUE(env.isMountPoint(QStringLiteral("/")));
    EXPECT_TRUE(env.folderFacts(QStringLiteral("/")));
    // A folder that does not exist gives no facts, not facts filled with zeros, which would read
    // as owned by root.
    EXPECT_FALSE(env.folderFacts(QStringLiteral("/no/such/folder/here")));
    // Resolving must work for paths that do not exist as well, folding ".." and returning a path
    // instead of an empty string.
    EXPECT_EQ(env.resolvePath(QStringLiteral("/no/such/../folder")), QStringLiteral("/no/folder"));
}

} // namespace
} // namespace pq::sources
