// Photos that leave in the real window: a commit cut short (two of four
// staged photos reached the Trash before the run ended), the next start,
// and the rest committed from the Rejected rail with the mouse. Then no
// moved photo is listed, and the sidebar, the level's photos and its rows
// count the files on disk.
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "decisions/reviewdecisionpersistence.h"
#include "destinations/folders/freedesktoptrash.h"
#include "platform/core/fileops.h"
#include "platform/core/mainthread.h"
#include "session/dedupcachefront.h"
#include "sources/contracts/folderdedupasset.h"
#include "ui/browser/librarybrowsermodel.h"
#include "windowfixture.h"

namespace pq::test::window {
namespace {

class PhotosLeftWindow : public WindowTest {
protected:
    ui::browser::LibraryBrowserModel* browserModel() const
    {
        return qobject_cast<ui::browser::LibraryBrowserModel*>(root().content().model());
    }

    // Runs the task to its end, the window's events going on meanwhile.
    bool finish(QCoro::Task<> task)
    {
        bool done = false;
        platform::spawn(
            [](QCoro::Task<> task, bool* done) -> QCoro::Task<> {
                co_await std::move(task);
                *done = true;
            }(std::move(task), &done),
            "window test");
        return wait([&] { return done; }, kStepLimitMs);
    }

    // The window and its graph go, as at the end of a run; the next
    // openWindow() is the next start, over the settings file.
    void closeWindow()
    {
        m_window = nullptr;
        m_rig.reset();
        m_rig = std::make_unique<WindowRig>(m_home);
        settle();
    }

    int filesIn(const fs::path& folder) const
    {
        int count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            count += entry.is_regular_file() && entry.path().extension() == ".jpg";
        return count;
    }

    // The photos of the rows the level on screen shows.
    std::set<std::string> photosListed(std::int64_t* count) const
    {
        std::set<std::string> uris;
        *count = 0;
        const QAbstractItemModel* rows = rowsOf(currentLevelView());
        for (int row = 0; rows && row < rows->rowCount(); ++row) {
            *count += roleAt(*rows, row, "memberCount").toLongLong();
            for (const QString& uri : roleAt(*rows, row, "memberURIs").toStringList())
                uris.insert(uri.toStdString());
        }
        return uris;
    }
};

TEST_F(PhotosLeftWindow, ACommitAfterOneCutShortListsOnlyTheFilesOnDisk)
{
    writeLibrary();
    configureFolderRejects();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(addFolder(m_trip));
    ASSERT_NO_FATAL_FAILURE(waitForScan(2));

    // July's three photos and the first of August staged, and saved.
    std::vector<fs::path> staged;
    for (const auto& entry : fs::recursive_directory_iterator(m_trip))
        if (entry.is_regular_file())
            staged.push_back(entry.path());
    std::sort(staged.begin(), staged.end());
    ASSERT_EQ(staged.size(), 6u);
    staged.resize(4);
    std::map<std::string, std::string> uriOf;
    for (const sources::DedupAssetRef& asset : browserModel()->assets()) {
        const auto* file = dynamic_cast<const sources::FolderDedupAsset*>(asset.get());
        if (file && std::count(staged.begin(), staged.end(), fs::path(file->sourceFilePath().toStdString()))) {
            uriOf[file->sourceFilePath().toStdString()] = asset->uri();
            decisionStore()->reject(asset);
        }
    }
    ASSERT_EQ(uriOf.size(), 4u);
    ASSERT_TRUE(finish(session()->decisions().persistence()->saveNow()));

    // The run ends with a commit cut short: two files reached the Trash.
    ASSERT_NO_FATAL_FAILURE(closeWindow());
    platform::FileOps ops;
    pq::destinations::FreedesktopTrash trash(ops, homeTrash());
    for (std::size_t i = 0; i < 2; ++i)
        ASSERT_EQ(trash.moveToTrash(QString::fromStdString(staged[i].string())).error, 0);

    // The next start lists the four files on disk and settles the two: it
    // tells of them as it ends, with the dedup cache saved; once a save
    // after it is done, so is the settling.
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_TRUE(session());
    std::size_t settled = 0;
    QObject watching;
    QObject::connect(session().get(), &session::PelloquintSession::photosLeft, &watching,
                     [&](const std::vector<std::string>& uris) { settled += uris.size(); });
    ASSERT_TRUE(wait([&] {
        return browserWindow()->scopeTitle() == QStringLiteral("Trip") && browserModel()
            && browserModel()->assets().size() == 4 && stagedDecisions().size() == 2 && settled == 2;
    }, kScanLimitMs)) << "photos " << (browserModel() ? browserModel()->assets().size() : 0) << ", staged "
                      << stagedDecisions().size() << ", settled " << settled;
    ASSERT_TRUE(finish(session()->dedupCache().saveNow()));
    ASSERT_TRUE(settledLevelView());

    // The two left are committed from the rail, with the mouse.
    ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("commitButton")));
    ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("confirmCommit")));
    ASSERT_TRUE(wait([&] { return shownByName(QStringLiteral("summaryOk")) != nullptr; }, kScanLimitMs))
        << "no commit summary; error: "
        << session()->commits().commitError().value_or(QStringLiteral("none")).toStdString() << ", files "
        << filesIn(m_trip) << ", staged " << stagedDecisions().size() << ", committing "
        << session()->commits().isCommitting();
    ASSERT_EQ(filesIn(m_trip), 2);

    const auto countsFollow = [&] {
        std::int64_t inRows = 0;
        const std::set<std::string> listed = photosListed(&inRows);
        const QObject* level = levelOf(currentLevelView());
        QQuickItem* row = sidebarRow(QStringLiteral("Trip"));
        const bool noneListed = std::none_of(uriOf.begin(), uriOf.end(), [&](const auto& entry) {
            return listed.count(entry.second) || browserModel()->assetByURI().count(entry.second);
        });
        return noneListed && level && level->property("poolCount").toInt() == 2 && inRows == 2 && row
            && row->property("countText").toString() == QStringLiteral("2");
    };
    // (How soon is measured on the window's clock by the folder level's
    // tests; here the real window must get there.)
    EXPECT_TRUE(wait(countsFollow));
    EXPECT_TRUE(stagedDecisions().empty());
    ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("summaryOk")));
}

} // namespace
} // namespace pq::test::window
