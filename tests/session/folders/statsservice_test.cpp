// The statistics a commit records, read as the statistics screen and the
// rails' summary read them (through the session's statistics service), over
// a real folder of real JPEGs, the Trash and the statistics file in the
// test's home: a screen model made afresh shows what the one open during
// the commit showed, and so does one over the file read back by the next
// start; a reset from the screen is still a reset after the start after.
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "platform/core/manualclock.h"
#include "platform/desktop/recordingdesktopservices.h"
#include "session/folders/support/folderhome.h"
#include "session/folders/support/folderworld.h"
#include "session/folders/support/photofiles.h"
#include "session/statsservice.h"
#include "ui/stats/statsscreenmodel.h"

namespace pq::session::test {
namespace {

namespace fs = std::filesystem;

constexpr long kTaken = 1719835200; // 2024-07-01T12:00:00Z

class StatisticsThroughTheSession : public FolderHome {
protected:
    std::unique_ptr<ui::stats::StatsScreenModel> screen(FolderWorld& world)
    {
        return std::make_unique<ui::stats::StatsScreenModel>(StatsService({.cleanup = world.statistics()}), m_desktop,
                                                             m_clock, QStringLiteral("pelloquintar.example"));
    }

    // The day of the commit: the world's clock starts where this one does.
    platform::ManualClock m_clock;
    platform::RecordingDesktopServices m_desktop;
};

TEST_F(StatisticsThroughTheSession, WhatACommitRecordsIsWhatTheScreenReadsAfterAReload)
{
    const fs::path trip = m_home / "photos" / "Trip";
    const std::vector<fs::path> files = writePhotos(trip, cardNames(), 1, kTaken);
    const std::int64_t rejectedBytes = std::int64_t(fs::file_size(files[0]) + fs::file_size(files[1]));

    ui::stats::StatsScreenContent committed;
    {
        FolderWorld world(worldFolders(), true);
        world.rejectToTrash();
        const sources::DedupAssetList photos = world.photosOf(world.addRoot(QString::fromStdString(trip.string())));
        ASSERT_EQ(photos.size(), files.size());
        world.hydrate(photos);
        std::unique_ptr<ui::stats::StatsScreenModel> open = screen(world);
        ASSERT_FALSE(open->hasRemovals());
        for (const auto& photo : photos)
            if (photo->uri() == fileURI(QString::fromStdString(files[0].string()))
                || photo->uri() == fileURI(QString::fromStdString(files[1].string())))
                world.decisions().reject(photo);

        const auto result = world.commit();
        ASSERT_TRUE(result) << world.session().commits().commitError().value_or(QString()).toStdString();
        ASSERT_EQ(result->count(), 2);
        // The rails' summary: the bytes the commit sent to the Trash.
        const std::optional<stats::CleanupImpact> impact = StatsService({.cleanup = world.statistics()}).lastImpact();
        ASSERT_TRUE(impact);
        EXPECT_EQ(impact->disposition, stats::CleanupDisposition::trashed);
        EXPECT_EQ(impact->bytes, rejectedBytes);

        // The screen open during the commit follows it; one made afresh
        // reads the same.
        EXPECT_TRUE(open->hasRemovals());
        EXPECT_TRUE(open->resetEnabled());
        committed = open->content();
        open.reset();
        EXPECT_EQ(screen(world)->content(), committed);
    }

    // The next start reads the statistics back from the file.
    {
        FolderWorld world(worldFolders(), true);
        EXPECT_EQ(world.removedFolderPhotos(), 2);
        std::unique_ptr<ui::stats::StatsScreenModel> reloaded = screen(world);
        EXPECT_EQ(reloaded->content(), committed);

        reloaded->askReset();
        ASSERT_TRUE(reloaded->confirmReset());
        reloaded->confirmResetStatistics();
        EXPECT_FALSE(reloaded->hasRemovals());
        EXPECT_FALSE(reloaded->resetEnabled());
    }

    // The reset is what the start after reads.
    {
        FolderWorld world(worldFolders(), true);
        EXPECT_EQ(world.removedFolderPhotos(), 0);
        const std::unique_ptr<ui::stats::StatsScreenModel> afterReset = screen(world);
        EXPECT_FALSE(afterReset->hasRemovals());
        EXPECT_FALSE(afterReset->resetEnabled());
    }
}

} // namespace
} // namespace pq::session::test
