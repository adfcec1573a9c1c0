// The window and pelloquintar-cli read and write the same decisions, caches
// and catalog. In one temporary home, one after the other, as a user would:
// 1. the window (main()'s composition root, offscreen) adds a folder of a
//    burst, scans it, and the user keeps a member of the burst that is no
//    recommended keeper; the window quits;
// 2. `scan --folder` shows that member kept;
// 3. `commit --reject-non-keepers` to a folder that holds the photos' own
//    folder is refused: the member it rejected stays staged;
// 4. the window, opened again, shows that reject on its Rejected rail and the
//    keep on its Kept rail;
// 5. `commit --reject-non-keepers` to a real folder moves the staged reject
//    only: the photo kept in the window stays;
// 6. the window, opened again, stages nothing and still keeps its photo.
//
// Every wait is on a condition with a generous limit (a hang, not a time
// requirement).
#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_window/windowcommandlinetest.h"
#include "decisions/reviewdecisionstore.h"
#include "sources/contracts/filereference.h"
#include "sources/contracts/folderdedupasset.h"
#include "support/scanoutput.h"
#include "support/burstphotos.h"
#include "support/cliprocess.h"
#include "ui/browser/browserwindowcontroller.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using pq::test::kFirstCapture;
using pq::test::kScanLimitMs;
using pq::test::relativePathOf;
using pq::test::visibleItemNamed;

// The uris a rail shows, from its list model.
std::set<std::string> railURIs(QQuickItem* rail)
{
    std::set<std::string> uris;
    auto* model = rail ? qobject_cast<QAbstractItemModel*>(rail->property("assets").value<QObject*>()) : nullptr;
    if (!model)
        return uris;
    const int role = model->roleNames().key("uri", -1);
    for (int row = 0; row < model->rowCount(); ++row)
        uris.insert(model->data(model->index(row, 0), role).toString().toStdString());
    return uris;
}

class WindowAndCommandLine : public pq::test::WindowAndCommandLineTest {
protected:
    void SetUp() override
    {
        startFirstLaunch("Bursts");
        fs::create_directories(m_photos / "trip" / "day1");
        m_files = pq::test::writeBurstAndOthers(m_photos);
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            pq::test::setCaptureDate(m_files[i], kFirstCapture + pq::test::kBurstAndOtherOffsets[i], "Camera");
            pq::test::setModificationTime(m_files[i], kFirstCapture + pq::test::kBurstAndOtherOffsets[i]);
        }
        makeRig();
    }

    pq::ui::browser::BrowserWindowController* browserWindow() const { return m_rig->root()->content().browserWindow(); }

    pq::test::CliResult cli(const std::vector<std::string>& arguments)
    {
        return pq::test::runProgram(homeEnvironment(), PQ_CLI, arguments, m_home / "cli-stderr");
    }

    // Each stack member's decision as `scan` prints it, by path below the folder.
    std::map<std::string, json> scannedDecisions()
    {
        const auto r = cli({"scan", "--folder", m_photos.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        return pq::test::memberDecisions(pq::test::readScanOutput(r.out), "path");
    }
};

// A stack as both print it: its kind, its members' and its recommended
// members' paths below the folder, each sorted.
struct StackShape {
    std::string kind;
    std::vector<std::string> members;
    std::vector<std::string> recommended;
    auto operator<=>(const StackShape&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StackShape& stack)
{
    out << stack.kind << " [";
    for (const auto& member : stack.members)
        out << member << (std::find(stack.recommended.begin(), stack.recommended.end(), member) != stack.recommended.end() ? "*" : "") << ' ';
    return out << ']';
}

// The window adds a folder and scans it; `scan --folder`, in a home of its
// own (no cache, catalog or folder list of the window's to lean on), scans
// the same folder: both give the same stacks with the same keepers. A second
// burst and its others a day later in a folder below, so that the scope has
// more than one group.
TEST_F(WindowAndCommandLine, TheWindowAndScanGiveTheSameStacksForOneFolder)
{
    fs::create_directories(m_photos / "later" / "trip" / "day1");
    const std::vector<fs::path> later = pq::test::writeBurstAndOthers(m_photos / "later");
    for (std::size_t i = 0; i < later.size(); ++i) {
        const long captured = kFirstCapture + 86400 + pq::test::kBurstAndOtherOffsets[i];
        pq::test::setCaptureDate(later[i], captured, "Camera");
        pq::test::setModificationTime(later[i], captured);
    }

    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(addPhotosInWindow());
    ASSERT_TRUE(wait(
        [&] {
            const auto s = session();
            return s && !s->scan().isScanning() && !s->isReplanning() && s->scan().groupsWithStacksCount() >= 2;
        },
        kScanLimitMs))
        << "the window's scan did not end with two groups of stacks";
    const auto pathsOf = [&](const auto& assets) {
        std::vector<std::string> paths;
        for (const auto& asset : assets)
            paths.push_back(relativePathOf(asset));
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    std::set<StackShape> inWindow;
    for (const auto& [id, snapshot] : session()->scanStorage())
        if (snapshot.plan)
            for (const auto& stack : snapshot.plan->allStacks())
                inWindow.insert({std::string(pq::kit::rawValue(stack.kind())), pathsOf(stack.members()),
                                 pathsOf(stack.recommended())});
    closeWindow();

    const fs::path own = m_home / "cli-home";
    const auto r = pq::test::runProgram("XDG_DATA_HOME=" + (own / "data").string() + " XDG_CONFIG_HOME="
                                            + (own / "config").string() + " XDG_CACHE_HOME=" + (own / "cache").string(),
                                        PQ_CLI, {"scan", "--folder", m_photos.string()}, m_home / "cli-stderr");
    ASSERT_EQ(r.status, 0) << r.err;
    const pq::test::ScanOutput output = pq::test::readScanOutput(r.out);
    const auto paths = [](const json& members) {
        std::vector<std::string> out;
        for (const json& member : members)
            out.push_back(member.at("path").get<std::string>());
        std::sort(out.begin(), out.end());
        return out;
    };
    std::set<StackShape> scanned;
    for (const json& group : output.groups)
        for (const json& stack : group.at("stacks"))
            scanned.insert({stack.at("kind").get<std::string>(), paths(stack.at("members")), paths(stack.at("recommended"))});
    EXPECT_EQ(output.summary.value("restoredGroups", -1), 0) << "the command line leant on the window's caches";
    EXPECT_GE(inWindow.size(), 2u);
    EXPECT_EQ(scanned, inWindow);
}

TEST_F(WindowAndCommandLine, EachSeesAndRespectsTheOthersDecisions)
{
    // ---- 1. The window: the folder added, scanned, a non-keeper kept.
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(addPhotosInWindow());
    ASSERT_TRUE(wait(
        [&] {
            const auto s = session();
            return s && !s->scan().isScanning() && s->scan().groupsWithStacksCount() >= 1;
        },
        kScanLimitMs))
        << "the scan did not end with a stack";

    const std::vector<pq::kit::DuplicateStack> stacks = burstStacks();
    ASSERT_FALSE(stacks.empty()) << "no burst stack of three with one keeper";
    const pq::kit::DuplicateStack& stack = stacks.front();
    const std::string keeperPath = relativePathOf(stack.recommended().front());
    pq::sources::DedupAssetRef kept;
    std::string keptPath;
    std::string rejectedPath;
    for (const auto& member : stack.members()) {
        if (relativePathOf(member) == keeperPath)
            continue;
        if (!kept) {
            kept = std::dynamic_pointer_cast<pq::sources::DedupAsset>(member);
            keptPath = relativePathOf(member);
        } else {
            rejectedPath = relativePathOf(member);
        }
    }
    ASSERT_TRUE(kept && !rejectedPath.empty()) << "no burst stack of three with one keeper";
    session()->decisions().store()->keep(kept, false);
    closeWindow();

    // ---- 2. The command line sees the keep.
    EXPECT_EQ(scannedDecisions(),
              (std::map<std::string, json>{{keptPath, "kept"}, {rejectedPath, nullptr}, {keeperPath, nullptr}}));

    // ---- 3. A commit into a folder that holds the photos is refused; the
    // stack it finished stays finished, as the review leaves it: the reject
    // staged, the keeper kept.
    const auto refused = cli({"commit", "--folder", m_photos.string(), "--reject-non-keepers", "--destination", "folder",
                              m_home.string()});
    EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
    EXPECT_EQ(scannedDecisions(),
              (std::map<std::string, json>{{keptPath, "kept"}, {rejectedPath, "rejected"}, {keeperPath, "kept"}}));

    // ---- 4. The window shows both on its rails.
    ASSERT_NO_FATAL_FAILURE(openWindow());
    const auto uriOfPath = [&](const std::string& path) { return pq::sources::fileReferenceURI(QString::fromStdString((m_photos / path).string())).value_or(""); };
    // The command line's keep is the newer.
    const std::vector<std::string> keptOrder{uriOfPath(keeperPath), kept->uri()};
    ASSERT_TRUE(wait(
        [&] {
            const auto s = session();
            return s
                && s->decisions().store()->pendingDeleteOrder() == std::vector<std::string>{uriOfPath(rejectedPath)}
                && s->decisions().store()->pendingKeepOrder() == keptOrder;
        },
        kScanLimitMs))
        << "the window's decisions are not the command line's";
    ASSERT_TRUE(wait([&] {
        return railURIs(visibleItemNamed(*m_window, QStringLiteral("rejectedRail")))
                   == std::set<std::string>{uriOfPath(rejectedPath)}
            && railURIs(visibleItemNamed(*m_window, QStringLiteral("keptRail")))
                   == std::set<std::string>(keptOrder.begin(), keptOrder.end());
    })) << "the rails do not show them";
    closeWindow();

    // ---- 5. A commit to a real folder moves the staged reject only.
    const fs::path rejects = m_home / "Rejects";
    const auto committed = cli({"commit", "--folder", m_photos.string(), "--reject-non-keepers", "--destination",
                                "folder", rejects.string()});
    ASSERT_EQ(committed.status, 0) << committed.err;
    EXPECT_EQ(json::parse(committed.out).at("count"), 1) << committed.out;
    EXPECT_TRUE(fs::exists(m_photos / keptPath));
    EXPECT_TRUE(fs::exists(m_photos / keeperPath));
    EXPECT_FALSE(fs::exists(m_photos / rejectedPath));

    // ---- 6. The window stages nothing and keeps its photo.
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_TRUE(wait(
        [&] {
            const auto s = session();
            return s && s->decisions().store()->ratingsHydrateGeneration() > 0
                && s->decisions().store()->pendingKeepOrder() == keptOrder;
        },
        kScanLimitMs))
        << "the window lost its keeps";
    EXPECT_TRUE(session()->decisions().store()->pendingDeleteOrder().empty());
}

} // namespace
