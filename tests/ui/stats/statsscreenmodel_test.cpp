// The statistics screen's model over a real statistics store (a statistics
// file in a temporary folder), a stand-in server, a recording desktop and a
// manual clock, in Berlin.
#include "ui/stats/statsscreenmodel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "kit/calendar.h"
#include "platform/core/manualclock.h"
#include "platform/desktop/recordingdesktopservices.h"
#include "stats/cleanupstatscodec.h"
#include "stats/store/cleanupstatsstore.h"
#include "support/qtwait.h"

namespace pq::ui::stats {
namespace {

using namespace std::chrono_literals;

// A literal that does not parse yields a default Date instead of an error, so a mistyped time
// shows up only as a failed comparison later.
kit::Date at(const char* iso)
{
    return kit::Date::fromIso8601(iso).value_or(kit::Date{});
}

// Goes through at() and carries its seconds over as a double before casting to the clock's own
// unit, so a time given to the clock and a Date expected from the store agree when their literals
// do.
platform::WallTime wall(const char* iso)
{
    return platform::WallTime(std::chrono::duration_cast<platform::WallTime::duration>(
        std::chrono::duration<double>(at(iso).seconds)));
}

class QuietSharing final : public pq::stats::CleanupSharingService {
public:
    // Returns every pending id as accepted, so one call leaves nothing waiting. The counter lets a
    // test tell one upload from none.
    QCoro::Task<std::vector<std::string>> uploadPendingEvents(pq::stats::CleanupStatsEnvelope envelope) override
    {
        ++uploads;
        co_return envelope.pendingShareEventIds;
    }
    // Fixed totals, deliberately unlike the sample's 4.5 MB: a text with 4 MB can only have come
    // from here, not from the store's own events.
    QCoro::Task<std::optional<pq::stats::CleanupCommunitySummary>> fetchCommunitySummary() override
    {
        co_return pq::stats::CleanupCommunitySummary{3, 4'000'000, {}};
    }
    bool isConfigured() const override { return configured; }
    int uploads = 0;
    bool configured = true;
};

// m_store and m_model are null until makeStore() or makeSample() runs, so each test calls one of
// them before it touches the model.
class StatsScreenModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected texts depend on both defaults: the zone decides which day an event falls
        // on, the locale how "Jun 14" and "4.5 MB" are written. They are set before any model
        // exists.
        kit::calendar::setDefaults("Europe/Berlin", "en_US");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    pq::stats::CleanupEvent event(const char* id, const char* committedAt, pq::stats::CleanupDisposition disposition,
                              std::int64_t count, std::int64_t bytes)
    {
        pq::stats::CleanupEvent e;
        e.eventId = id;
        e.committedAt = at(committedAt);
        e.disposition = disposition;
        e.count = count;
        e.bytes = bytes;
        // The whole event is booked on one country and no city is given, which is why the sample
        // lists one country and no cities.
        e.byCountry = {{"Portugal", {count, bytes}}};
        return e;
    }

    // A store over a file holding the events.
    void makeStore(std::vector<pq::stats::CleanupEvent> events, bool shared = false)
    {
        // A creation date months before the clock's time, so that a reset, which stamps the
        // current time, can be told from the original envelope.
        pq::stats::CleanupStatsEnvelope envelope = pq::stats::CleanupStatsEnvelope::fresh(at("2025-01-01T00:00:00Z"));
        // A recognizable id: a test sees whether a reset took place by whether it is still there.
        envelope.contributorId = "FIRST";
        envelope.events = std::move(events);
        envelope.shareOptIn = shared;
        const QString path = QDir(m_folder.path()).filePath("cleanup-stats.json");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(pq::stats::encodeCleanupStatsEnvelope(envelope)));
        // Closing flushes the buffered bytes, so the file is complete before the store is given
        // its path.
        file.close();
        m_store = std::make_unique<pq::stats::CleanupStatsStore>(path, nullptr, m_sharing, m_clock);
        m_model = std::make_unique<StatsScreenModel>(*m_store, m_desktop, m_clock, "pelloquintar.example");
    }

    void makeSample()
    {
        // Only A gave space back. B was sorted into an album with 0 bytes, so it belongs under the
        // sources but must not count as removed: 3 photos, not 5.
        makeStore({event("A", "2025-06-14T08:00:00Z", pq::stats::CleanupDisposition::deleted, 3, 4'500'000),
                   event("B", "2025-06-12T08:00:00Z", pq::stats::CleanupDisposition::album, 2, 0)});
    }

    QTemporaryDir m_folder;
    // 12:00 in Berlin.
    platform::ManualClock m_clock{wall("2025-06-14T10:00:00Z")};
    QuietSharing m_sharing;
    platform::RecordingDesktopServices m_desktop;
    std::unique_ptr<pq::stats::CleanupStatsStore> m_store;
    std::unique_ptr<StatsScreenModel> m_model;
};

TEST_F(StatsScreenModelTest, ShowsTheStoresStatistics)
{
    makeSample();
    EXPECT_TRUE(m_model->hasRemovals());
    EXPECT_EQ(m_model->bytesText(), "4.5 MB");
    EXPECT_EQ(m_model->removedText(), "3 photos removed");
    EXPECT_TRUE(m_model->showsChart());
    EXPECT_EQ(m_model->chartUnit(), "MB");
    // One value per day for the seven days ending today, in the chart's unit: 4'500'000 bytes are
    // 4.5 MB on Jun 14. Jun 12, at index 4, stays 0 because B freed nothing.
    EXPECT_EQ(m_model->chartValues(), (QVariantList{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 4.5}));
    EXPECT_EQ(m_model->chartLabels(), (QStringList{"Jun 8", "Jun 9", "Jun 10", "Jun 11", "Jun 12", "Jun 13", "Jun 14"}));
    EXPECT_EQ(m_model->chartMarks(), (QVariantList{0, 1, 2, 3, 4, 5, 6}));
    // The axis ends above the largest value at a round step: four ticks from 0 to 6 are 0, 2, 4
    // and 6, so the labels need no decimals.
    EXPECT_EQ(m_model->chartAxisMaximum(), 6.0);
    EXPECT_EQ(m_model->chartAxisTickCount(), 4);
    EXPECT_EQ(m_model->chartAxisFormat(), "%.0f");
    ASSERT_EQ(m_model->topCountries().size(), 1);
    const QVariantMap row = m_model->topCountries().at(0).toMap();
    EXPECT_EQ(row.value("label").toString(), "Portugal");
    // Both events name Portugal, but only the 3 deleted photos count here, not the 2 put into the
    // album.
    EXPECT_EQ(row.value("count").toString(), "3");
    EXPECT_EQ(row.value("fraction").toDouble(), 1.0);
    EXPECT_TRUE(m_model->topCities().isEmpty());
    ASSERT_EQ(m_model->sources().size(), 2);
    EXPECT_EQ(m_model->sources().at(1).toMap().value("value").toString(), "2 photos · album or folder");
    EXPECT_EQ(m_model->communityText(), "Coming soon — community totals of storage given back from data centers.")
        << "a placeholder domain is not named";
    EXPECT_FALSE(m_model->shareOptIn());
    EXPECT_TRUE(m_model->resetEnabled());
}

TEST_F(StatsScreenModelTest, TheSwitchSetsTheStoresChoiceAtTheCurrentTime)
{
    makeSample();
    // The spy has to exist before the switch is set, or the signal would be missed.
    QSignalSpy changes(m_model.get(), &StatsScreenModel::contentChanged);
    m_clock.advance(90s);
    m_model->setShareOptIn(true);
    EXPECT_TRUE(m_store->envelope().shareOptIn);
    // The clock starts at 10:00:00 UTC and was moved by 90 s, which makes 10:01:30.
    EXPECT_EQ(m_store->envelope().shareOptInUpdatedAt, at("2025-06-14T10:01:30Z"));
    // The removed event waits for upload; the sorted one never does.
    EXPECT_TRUE(m_model->shareOptIn());
    EXPECT_EQ(m_model->shareSubtitle(), "Counts, bytes, and day / country / city totals only");
    // At least one, because the upload and the fetched totals may signal further changes of their
    // own.
    EXPECT_GE(changes.count(), 1);
    // The upload and the community totals follow.
    ASSERT_TRUE(test::processEventsUntil([&] { return m_store->communitySummary().has_value(); }));
    EXPECT_EQ(m_model->communityText(), "Pelloquintar users have given back 4 MB — 3 photos off data-center storage.");
    EXPECT_EQ(m_sharing.uploads, 1);

    // Off again: nothing waits, the totals already fetched stay.
    m_model->setShareOptIn(false);
    EXPECT_FALSE(m_store->envelope().shareOptIn);
    EXPECT_TRUE(m_store->envelope().pendingShareEventIds.empty());
    EXPECT_EQ(m_model->shareSubtitle(), "Off — nothing leaves this device");
    EXPECT_TRUE(m_model->communityText().startsWith("Pelloquintar users"));
}

TEST_F(StatsScreenModelTest, WithoutAServerTheSwitchStaysOff)
{
    // Set before the store and the model are built, so both find no server from the start.
    m_sharing.configured = false;
    makeSample();
    EXPECT_FALSE(m_model->shareAvailable());
    EXPECT_FALSE(m_model->shareOptIn());
    EXPECT_TRUE(m_model->shareSubtitle().startsWith("Sharing needs a statistics server, and none is set."));
    EXPECT_TRUE(m_model->shareSubtitle().contains("cleanupStats.serverBaseAddress in "));
    EXPECT_TRUE(m_model->shareSubtitle().endsWith("Pelloquintar.conf."));
    EXPECT_EQ(m_model->shareHint(), m_model->shareSubtitle());

    // The request is refused, not merely hidden: the store's envelope keeps its old choice and no
    // upload is tried.
    m_model->setShareOptIn(true);
    EXPECT_FALSE(m_store->envelope().shareOptIn);
    EXPECT_FALSE(m_model->shareOptIn());
    EXPECT_EQ(m_sharing.uploads, 0);
}

TEST_F(StatsScreenModelTest, AConfirmedResetEmptiesTheScreen)
{
    makeStore({event("A", "2025-06-14T08:00:00Z", pq::stats::CleanupDisposition::deleted, 3, 4'500'000)}, true);
    // As the application does at start.
    QCoro::waitFor(m_store->refreshSharing());
    // Needed for the later check to mean something: the totals must be on screen before the reset
    // can be seen to remove them.
    ASSERT_TRUE(m_model->communityText().startsWith("Pelloquintar users"));
    QSignalSpy confirmations(m_model.get(), &StatsScreenModel::confirmResetChanged);

    m_model->askReset();
    EXPECT_TRUE(m_model->confirmReset());
    // Time passes between asking and confirming, so the new creation date of 10:00:05 shows that
    // the confirmation's time counts.
    m_clock.advance(5s);
    m_model->confirmResetStatistics();
    EXPECT_FALSE(m_model->confirmReset());
    // One change for opening the confirmation and one for closing it.
    EXPECT_EQ(confirmations.count(), 2);

    EXPECT_NE(m_store->envelope().contributorId, "FIRST");
    EXPECT_EQ(m_store->envelope().createdAt, at("2025-06-14T10:00:05Z"));
    EXPECT_FALSE(m_model->hasRemovals());
    EXPECT_FALSE(m_model->showsChart());
    EXPECT_TRUE(m_model->topCountries().isEmpty());
    EXPECT_TRUE(m_model->sources().isEmpty());
    // A reset also drops the fetched totals, whereas switching sharing off keeps them.
    EXPECT_TRUE(m_model->communityText().startsWith("Coming soon — "));
    EXPECT_FALSE(m_model->shareOptIn());
    EXPECT_FALSE(m_model->resetEnabled());

    // Nothing left: the confirmation cannot open.
    m_model->askReset();
    EXPECT_FALSE(m_model->confirmReset());
}

TEST_F(StatsScreenModelTest, CancellingTheResetChangesNothing)
{
    makeSample();
    m_model->askReset();
    m_model->cancelReset();
    EXPECT_FALSE(m_model->confirmReset());
    // A confirmation that is not open does not reset.
    m_model->confirmResetStatistics();
    // The old contributor id and both events together show that neither the cancelled confirmation
    // nor the late confirm touched the store.
    EXPECT_EQ(m_store->envelope().contributorId, "FIRST");
    EXPECT_EQ(m_store->envelope().events.size(), 2u);
    EXPECT_TRUE(m_model->hasRemovals());
}

TEST_F(StatsScreenModelTest, NoEventsDisableTheReset)
{
    makeStore({});
    EXPECT_FALSE(m_model->resetEnabled());
    m_model->askReset();
    EXPECT_FALSE(m_model->confirmReset());
    EXPECT_FALSE(m_model->showsChart());
    // Without data the unit is empty too, not a leftover "MB" beside an empty chart.
    EXPECT_EQ(m_model->chartUnit(), "");
    EXPECT_TRUE(m_model->chartValues().isEmpty());
}

TEST_F(StatsScreenModelTest, TheEmptyStateNamesRecentlyDeletedOnlyWhileTheLibraryIsASource)
{
    makeStore({});
    EXPECT_FALSE(m_model->hasRemovals());
    const QString folders =
        QStringLiteral("When you commit rejected duplicates to Trash, the space you give back shows up here.");
    const QString both = QStringLiteral(
        "When you commit rejected duplicates to Recently Deleted or Trash, the space you give back shows up here.");
    // With no source set yet, the model words the text as if the library were not in use.
    EXPECT_EQ(m_model->emptyText(), folders);

    // The owner is asked each time the screen opens.
    bool libraryInUse = true;
    m_model->setLibraryInUseSource([&] { return libraryInUse; });
    // Created after the source is set, so it counts just the two refreshes: to in use, and back
    // again.
    QSignalSpy changed(m_model.get(), &StatsScreenModel::libraryInUseChanged);
    m_model->refresh();
    EXPECT_EQ(m_model->emptyText(), both);
    libraryInUse = false;
    m_model->refresh();
    EXPECT_EQ(m_model->emptyText(), folders);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(StatsScreenModelTest, TheLinkOpensTheMakersSiteOverHttpsOnlyWhenARealDomainIsSet)
{
    makeSample();
    EXPECT_FALSE(m_model->showsWebLink()) << "a placeholder domain is no link";
    EXPECT_FALSE(m_model->openWebSite());
    EXPECT_TRUE(m_desktop.openedUrls().empty());

    // A second model over the same store and the same recording desktop, so its opened addresses
    // land in the list checked above.
    StatsScreenModel site(*m_store, m_desktop, m_clock, "pelloquintar.net");
    EXPECT_TRUE(site.showsWebLink());
    EXPECT_TRUE(site.openWebSite());
    ASSERT_EQ(m_desktop.openedUrls().size(), 1);
    EXPECT_EQ(m_desktop.openedUrls().front(), QUrl("https://pelloquintar.net"));

    // A domain that makes no address, or none, opens nothing.
    for (const char* none : {"not a domain/", ""}) {
        // The first is not a usable host name and the second is empty; both must hide the link as
        // well as refuse to open it.
        StatsScreenModel broken(*m_store, m_desktop, m_clock, none);
        EXPECT_FALSE(broken.showsWebLink()) << none;
        EXPECT_FALSE(broken.openWebSite()) << none;
    }
    EXPECT_EQ(m_desktop.openedUrls().size(), 1);

    // The build's own domain names no real site.
    EXPECT_TRUE(defaultWebDomain().endsWith(".example") || defaultWebDomain().endsWith(".invalid")
                || defaultWebDomain().endsWith(".test"))
        << defaultWebDomain().toStdString();
}

TEST_F(StatsScreenModelTest, RefreshMovesTheDaysWithTheClock)
{
    makeSample();
    EXPECT_EQ(m_model->chartLabels().back(), "Jun 14");
    // Past midnight in Berlin.
    m_clock.setWallNow(wall("2025-06-14T22:30:00Z"));
    // Moving the clock alone changes nothing on screen: 22:30 UTC is 00:30 on Jun 15 in Berlin,
    // but the days stay until refresh().
    EXPECT_EQ(m_model->chartLabels().back(), "Jun 14");
    m_model->refresh();
    EXPECT_EQ(m_model->chartLabels().back(), "Jun 15");
    EXPECT_EQ(m_model->chartValues().size(), 7);
    // The window now runs from Jun 9 to Jun 15, so Jun 14's value has moved from index 6 to index
    // 5.
    EXPECT_EQ(m_model->chartValues().at(5).toDouble(), 4.5);
}

} // namespace
} // namespace pq::ui::stats
