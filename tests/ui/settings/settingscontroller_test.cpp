// The settings screen's controller over real parts: a session with its
// catalog in a temporary folder, the photo library and the local folders as
// photo sources, the browser's Group By choices, removal counts in a file,
// and the scripted folder chooser behind the setup sheets.
#include "session/catalogfront.h"
#include "ui/settings/settingscontroller.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "platform/core/defaultsstore.h"
#include "platform/core/manualclock.h"
#include "platform/core/notificationcenter.h"
#include "session/pelloquintsession.h"
#include "stats/store/deletedpersonstatsstore.h"
#include "storage/librarysqlitestore.h"
#include "support/qtwait.h"
#include "support/taskrun.h"
#include "tests/ui/settings/fixtures/settingsfixture.h"
#include "session/groupbypreferences.h"
#include "sources/contracts/photoauthorizationstate.h"
#include "ui/common/settings.h"
#include "ui/common/firstrunhelp.h"
#include "ui/common/scriptedfolderchooser.h"
#include "ui/settings/settingstexts.h"

namespace pq::ui::settings {
namespace {

using session::ScanPowerPreference;

// The ids under which the rows and the setup requests know the two sources.
const QString photos = QStringLiteral("apple.photos");
// This id is also part of the defaults key written by hand in
// AChoiceStoredElsewhereRedrawsTheRows, so the two have to change together.
const QString folders = QStringLiteral("local.folders");

// Reads one field of a row as text, so a number such as a count of 7 comes back as "7". A misspelt
// field gives an empty string and no error, and the index must be in range, which is why callers
// check the size first.
QString rowValue(const QVariantList& rows, int index, const char* field)
{
    return rows.at(index).toMap().value(QString::fromLatin1(field)).toString();
}

// Each test calls make() first; controller() reads through the fixture pointer, which is null
// until then.
class Settings : public ::testing::Test {
protected:
    SettingsFixture& make(const char* scenario = "sample")
    {
        m_fixture = std::make_unique<SettingsFixture>(QString::fromLatin1(scenario), m_chooser);
        return *m_fixture;
    }
    SettingsController& controller() { return *m_fixture->controller(); }

    // Declared before the fixture, which is handed this chooser, so that the chooser is destroyed
    // after it.
    ui::ScriptedFolderChooser m_chooser{nullptr};
    std::unique_ptr<SettingsFixture> m_fixture;
};

TEST(SettingsTexts, CountsSavedChoicesInWords)
{
    // Zero has its own sentence, one takes the singular, and larger numbers the plural.
    EXPECT_EQ(savedChoicesText(0), u"No saved choices");
    EXPECT_EQ(savedChoicesText(1), u"Forget 1 saved choice");
    EXPECT_EQ(savedChoicesText(5), u"Forget 5 saved choices");
    EXPECT_EQ(savedChoicesText(500), u"Forget 500 saved choices");
}

TEST(SettingsTexts, ReadsAnUnknownStoredAxisAsTheKitDefault)
{
    EXPECT_EQ(defaultAxisFromStored(std::nullopt), kit::BrowserRegroupAxis::kitDefault);
    EXPECT_EQ(defaultAxisFromStored(QStringLiteral("")), kit::BrowserRegroupAxis::kitDefault);
    // The match is exact: "Month" with a capital is as unknown as "decade", and only "month" is
    // read.
    EXPECT_EQ(defaultAxisFromStored(QStringLiteral("Month")), kit::BrowserRegroupAxis::kitDefault);
    EXPECT_EQ(defaultAxisFromStored(QStringLiteral("decade")), kit::BrowserRegroupAxis::kitDefault);
    EXPECT_EQ(defaultAxisFromStored(QStringLiteral("month")), kit::BrowserRegroupAxis::month);
}

TEST_F(Settings, ListsEverySourceWithATrashAndSaysWhichIsNotSetUp)
{
    make("sample");
    const QVariantList rows = controller().library()->destinationRows();
    ASSERT_EQ(rows.size(), 2);
    // The photo library first, then the folders.
    EXPECT_EQ(rowValue(rows, 0, "sourceId"), photos);
    EXPECT_EQ(rowValue(rows, 0, "title"), u"Photo Library");
    EXPECT_EQ(rowValue(rows, 0, "subtitle"), u"Recently Deleted — recoverable in the Photo Library");
    EXPECT_EQ(rowValue(rows, 1, "sourceId"), folders);
    EXPECT_EQ(rowValue(rows, 1, "symbol"), u"folder");
    // In the sample scenario the folders start without a destination; the setup tests below build
    // on that.
    EXPECT_EQ(rowValue(rows, 1, "subtitle"), u"Not set yet");
    // The accessible name joins the title and the subtitle, so the missing setup is also read out.
    EXPECT_EQ(rowValue(rows, 1, "accessibleName"), u"Local Folders, Not set yet");
}

// While the photo library cannot be read the Library section leads to its
// access step, and only then; the row follows the library's access while
// the screen is open.
TEST_F(Settings, TheLibrarysAccessRowShowsWhileTheLibraryCannotBeRead)
{
    // The subtitle is null for the states in which the row is hidden, and its check is then left
    // out.
    struct Case {
        const char* name;
        sources::PhotoAuthorizationState state;
        bool shown;
        const char16_t* subtitle;
    };
    const Case cases[] = {
        {"not asked yet", sources::PhotoAuthorizationState::notDetermined, true,
         u"Not allowed yet — allow access to browse it beside your folders"},
        {"refused", sources::PhotoAuthorizationState::denied, true, u"Its folder cannot be read — see how to allow access"},
        {"restricted", sources::PhotoAuthorizationState::restricted, true,
         u"Its folder cannot be read — see how to allow access"},
        {"allowed", sources::PhotoAuthorizationState::authorized, false, nullptr},
        {"limited", sources::PhotoAuthorizationState::limited, false, nullptr},
    };
    make("sample");
    // The sample starts with a readable library, so the first case is a real change from hidden to
    // shown.
    EXPECT_FALSE(controller().library()->showsPhotoAccess()) << "a readable library needs no access step";
    QSignalSpy changes(controller().library(), &SettingsLibrarySection::photoAccessChanged);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_fixture->setLibraryAccess(static_cast<int>(c.state));
        EXPECT_EQ(controller().library()->showsPhotoAccess(), c.shown);
        // Openings add up over the cases, so each one is measured against the count just before
        // it. While the row is hidden, the call to open must do nothing.
        const int before = m_fixture->photoAccessOpenings();
        controller().library()->openPhotoAccess();
        EXPECT_EQ(m_fixture->photoAccessOpenings(), before + (c.shown ? 1 : 0));
        if (c.subtitle) {
            EXPECT_EQ(controller().library()->photoAccessSubtitle(), QString::fromUtf16(c.subtitle));
        }
        // What only the library does is offered only while it is read.
        EXPECT_EQ(controller().library()->libraryInUse(), !c.shown);
        // The footer mentions the favorite only while the library can be read, because that is
        // when the heart can be written to it.
        EXPECT_EQ(controller().library()->footer().contains(QLatin1String("Favorite")), !c.shown);
        // The destination rows stay, the library's among them.
        const QVariantList rows = controller().library()->destinationRows();
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rowValue(rows, 0, "sourceId"), photos);
    }
    // Four for five cases: the last one goes from one readable state to another, where the row
    // stays hidden and need not announce anything.
    EXPECT_GE(changes.count(), 4) << "the row does not follow the library's access";
}

TEST_F(Settings, ASavedSetupRedrawsTheRowAndClosesTheSheet)
{
    make("sample");
    // Attached before the sheet opens, so it catches a redraw at any point of the setup.
    QSignalSpy rows(controller().library(), &SettingsLibrarySection::destinationRowsChanged);
    controller().openDestinationSetup(folders);
    ASSERT_TRUE(controller().destinationSetupShown());
    ui::destinations::RejectDestinationSetupController* setup = controller().destinationSetup();
    ASSERT_NE(setup, nullptr);

    // The test stands in for the sheet, which has to prepare the setup before a choice is made.
    setup->prepareOnAppear();
    // The choice both saves and closes, so the controller has already let go of this setup when
    // the call returns and the pointer should not be used again.
    setup->chooseRecoverableDelete();

    EXPECT_FALSE(controller().destinationSetupShown());
    EXPECT_EQ(controller().destinationSetup(), nullptr);
    EXPECT_GE(rows.count(), 1);
    // Asks the stored state as well as the row, since a redrawn text alone would not prove that
    // the choice was saved.
    EXPECT_TRUE(m_fixture->isConfigured(folders));
    EXPECT_EQ(rowValue(controller().library()->destinationRows(), 1, "subtitle"), u"Trash — recoverable in the file manager");
}

TEST_F(Settings, ACancelledSetupChangesNothing)
{
    make("sample");
    controller().openDestinationSetup(folders);
    ASSERT_NE(controller().destinationSetup(), nullptr);
    controller().destinationSetup()->prepareOnAppear();
    // "Not Now" on the first step.
    controller().destinationSetup()->goBack();

    EXPECT_FALSE(controller().destinationSetupShown());
    EXPECT_FALSE(m_fixture->isConfigured(folders));
    EXPECT_EQ(rowValue(controller().library()->destinationRows(), 1, "subtitle"), u"Not set yet");
}

TEST_F(Settings, ARequestForNoSourceShowsAnEmptySheetThatCloses)
{
    make("sample");
    controller().openDestinationSetup(QStringLiteral("no.such.source"));
    EXPECT_TRUE(controller().destinationSetupShown());
    // Being shown and having a setup are separate states: an unknown id opens the sheet with
    // nothing in it.
    EXPECT_EQ(controller().destinationSetup(), nullptr);
    // With no setup object there is nothing that could report a cancel, so the sheet itself has to
    // tell the controller.
    controller().destinationSetupCancelled();
    EXPECT_FALSE(controller().destinationSetupShown());
}

TEST_F(Settings, AChoiceStoredElsewhereRedrawsTheRows)
{
    make("sample");
    QSignalSpy rows(controller().library(), &SettingsLibrarySection::destinationRowsChanged);
    // Written straight into the defaults, past the controller, as another part of the app would do
    // it. The rows must follow the store and not only their own sheet.
    m_fixture->defaults().setBool(QStringLiteral("rejectDestination.local.folders.configured"), true);
    EXPECT_EQ(rows.count(), 1);
    // A key that has nothing to do with destinations must leave the count at one, so the section
    // has to look at which key changed.
    m_fixture->defaults().setBool(QStringLiteral("groupByRememberAcrossLaunches"), true);
    EXPECT_EQ(rows.count(), 1);
}

TEST_F(Settings, PreparingAgainDropsAnOpenSetupSheet)
{
    make("sample");
    controller().openDestinationSetup(folders);
    QPointer<ui::destinations::RejectDestinationSetupController> setup = controller().destinationSetup();
    // Preparing stands for the screen being opened again: a sheet left over from before must not
    // reappear.
    controller().prepare();
    EXPECT_FALSE(controller().destinationSetupShown());
    // It goes once the event loop is back.
    EXPECT_FALSE(setup.isNull());
    EXPECT_TRUE(test::processEventsUntil([&] {
        // Sent explicitly, because processing events outside a running event loop does not by
        // itself deliver a deferred delete.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return setup.isNull();
    }));
}

TEST_F(Settings, TheFavoriteSwitchIsOnUntilTurnedOffAndThenSaysSo)
{
    make("sample");
    // Nothing is stored yet, so this is the default.
    EXPECT_TRUE(controller().library()->writeFavoriteToLibrary());
    EXPECT_EQ(controller().library()->favoriteSubtitle(), u"Favorite also sets the Photo Library heart");
    QSignalSpy changed(controller().library(), &SettingsLibrarySection::writeFavoriteToLibraryChanged);

    controller().library()->setWriteFavoriteToLibrary(false);

    EXPECT_EQ(changed.count(), 1);
    // A missing value reads as on, so turning the switch off has to store an explicit false. The
    // optional read tells the two apart.
    EXPECT_EQ(m_fixture->defaults().optionalBoolean(QStringLiteral("libraryFavoriteWriteToLibrary")), false);
    EXPECT_FALSE(controller().library()->writeFavoriteToLibrary());
    EXPECT_EQ(controller().library()->favoriteSubtitle(), u"Favorite stays in Pelloquintar only");
}

TEST_F(Settings, AnUnknownStoredDefaultAxisShowsSmartGroups)
{
    make("sample");
    // Stands for a value the app does not know. It is read as the default axis, whose row is the
    // first, so the menu has a valid selection.
    m_fixture->defaults().setString(QStringLiteral("groupByDefaultAxis"), QStringLiteral("fortnight"));
    EXPECT_EQ(controller().browsing()->defaultGroupBy(), u"kitDefault");
    EXPECT_EQ(controller().browsing()->defaultGroupByIndex(), 0);
    EXPECT_EQ(controller().browsing()->defaultGroupByTitle(), u"Smart groups");
}

TEST_F(Settings, TheDefaultAxisIsChosenFromTheSelectableAxes)
{
    make("sample");
    const QVariantList options = controller().browsing()->groupByOptions();
    // The default axis comes first and the camera last, so valid indexes run from 0 to 6.
    ASSERT_EQ(options.size(), 7);
    EXPECT_EQ(rowValue(options, 0, "title"), u"Smart groups");
    EXPECT_EQ(rowValue(options, 3, "symbol"), u"calendar.day.timeline.left");
    EXPECT_EQ(rowValue(options, 6, "raw"), u"cameraModel");
    EXPECT_EQ(rowValue(options, 6, "title"), u"Camera");

    QSignalSpy changed(controller().browsing(), &SettingsBrowsingSection::defaultGroupByChanged);
    controller().browsing()->chooseDefaultGroupByIndex(6);
    EXPECT_GE(changed.count(), 1);
    // What is stored is the raw name and not the title "Camera", so a change of wording does not
    // lose the choice.
    EXPECT_EQ(m_fixture->defaults().string(QStringLiteral("groupByDefaultAxis")), u"cameraModel");
    EXPECT_EQ(controller().browsing()->defaultGroupByIndex(), 6);
    EXPECT_EQ(controller().browsing()->defaultGroupByTitle(), u"Camera");

    // Out of range, or no axis: nothing is written.
    controller().browsing()->chooseDefaultGroupByIndex(7);
    // The trailing space makes this an unknown axis: names are neither trimmed nor guessed, and
    // the earlier choice stays.
    controller().browsing()->setDefaultGroupBy(QStringLiteral("city "));
    EXPECT_EQ(m_fixture->defaults().string(QStringLiteral("groupByDefaultAxis")), u"cameraModel");
}

TEST_F(Settings, ClearingTheChoicesForgetsThemAndKeepsTheDefaultAndTheSwitch)
{
    make("sample");
    // Has to be on before the clearing, since only then are the choices stored and the key exists
    // to be removed.
    controller().browsing()->setRememberGroupBy(true);
    // Row 2 is the month, which the last check expects to survive the clearing.
    controller().browsing()->chooseDefaultGroupByIndex(2);
    EXPECT_TRUE(m_fixture->defaults().contains(QStringLiteral("groupByStickyAxisByPath")));
    EXPECT_EQ(controller().browsing()->savedChoicesText(), u"Forget 2 saved choices");
    // Reduces the sample's two choices to a single one, to see the singular text on the real
    // section.
    m_fixture->groupBy()->clearStickyAxes();
    m_fixture->groupBy()->rememberAxis(kit::BrowserRegroupAxis::year, "scope:other");
    EXPECT_EQ(controller().browsing()->savedChoicesText(), u"Forget 1 saved choice");
    // Attached after the preparations, which change the choices themselves, so that exactly one
    // signal can be expected from the clearing.
    QSignalSpy changed(controller().browsing(), &SettingsBrowsingSection::savedChoicesChanged);

    controller().browsing()->clearGroupByChoices();

    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(controller().browsing()->savedChoiceCount(), 0);
    EXPECT_EQ(controller().browsing()->savedChoicesText(), u"No saved choices");
    // The key is removed and not left behind with an empty value, although remembering stays on.
    EXPECT_FALSE(m_fixture->defaults().contains(QStringLiteral("groupByStickyAxisByPath")));
    EXPECT_TRUE(controller().browsing()->rememberGroupBy());
    EXPECT_EQ(controller().browsing()->defaultGroupBy(), u"month");
}

TEST_F(Settings, TheRememberSwitchGoesThroughTheChoicesAndSaysWhatItDoes)
{
    make("sample");
    EXPECT_FALSE(controller().browsing()->rememberGroupBy());
    EXPECT_EQ(controller().browsing()->rememberSubtitle(), u"Choices reset when the app quits");
    // The sample already has two choices in memory. With the switch off they must not have reached
    // the defaults.
    EXPECT_FALSE(m_fixture->defaults().contains(QStringLiteral("groupByStickyAxisByPath")));

    controller().browsing()->setRememberGroupBy(true);
    EXPECT_EQ(controller().browsing()->rememberSubtitle(), u"Saved choices survive app relaunch");
    // Turned on, the choices of this launch are stored.
    EXPECT_TRUE(m_fixture->defaults().contains(QStringLiteral("groupByStickyAxisByPath")));

    controller().browsing()->setRememberGroupBy(false);
    // Turning the switch off deletes the stored copy at once and does not wait for the app to
    // quit.
    EXPECT_FALSE(m_fixture->defaults().contains(QStringLiteral("groupByStickyAxisByPath")));
    // This launch keeps them.
    EXPECT_EQ(controller().browsing()->savedChoiceCount(), 2);
}

TEST_F(Settings, ChoosingFullAnalysisChangesTheSymbolAndTheExplanation)
{
    make("sample");
    session::PelloquintSession& session = *m_fixture->session();
    EXPECT_EQ(controller().scanning()->powerMode(), u"conserveBattery");
    EXPECT_EQ(controller().scanning()->powerSymbol(), u"bolt.slash");
    // The text is taken from the session's own function, so the test checks that the section
    // passes it on and not its wording.
    EXPECT_EQ(controller().scanning()->powerDetail(), session::settingsDetail(ScanPowerPreference::conserveBattery));
    const QVariantList options = controller().scanning()->powerOptions();
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(rowValue(options, 0, "title"), u"Battery conservation");
    EXPECT_EQ(rowValue(options, 1, "title"), u"Full analysis");
    QSignalSpy changed(controller().scanning(), &SettingsScanningSection::powerModeChanged);

    controller().scanning()->choosePowerModeIndex(1);

    EXPECT_EQ(changed.count(), 1);
    // The choice has to reach the scan itself as well as the defaults; storing it alone would
    // change nothing until the next launch.
    EXPECT_EQ(session.scan().scanPowerPreference(), ScanPowerPreference::fullAnalysis);
    EXPECT_EQ(m_fixture->defaults().string(QString::fromLatin1(session::scanPowerPreferenceKey)), u"fullAnalysis");
    EXPECT_EQ(controller().scanning()->powerModeIndex(), 1);
    EXPECT_EQ(controller().scanning()->powerTitle(), u"Full analysis");
    EXPECT_EQ(controller().scanning()->powerSymbol(), u"bolt.fill");
    EXPECT_EQ(controller().scanning()->powerDetail(), session::settingsDetail(ScanPowerPreference::fullAnalysis));
}

TEST_F(Settings, ChoosingThePresentPowerValueWritesNothing)
{
    make("sample");
    // Watches every key of the store, so a write under an unexpected name would be counted too.
    QSignalSpy written(&m_fixture->defaults(), &platform::DefaultsStore::valueChanged);
    controller().scanning()->choosePowerModeIndex(0);
    controller().scanning()->setPowerMode(QStringLiteral("conserveBattery"));
    // An unknown mode is ignored and does not fall back to a write of the default.
    controller().scanning()->setPowerMode(QStringLiteral("turbo"));
    EXPECT_EQ(written.count(), 0);
    // Even choosing the default by hand leaves the key absent, so an untouched setting can still
    // be told from a stored one.
    EXPECT_FALSE(m_fixture->defaults().contains(QString::fromLatin1(session::scanPowerPreferenceKey)));
}

TEST_F(Settings, ResettingTheHelpTipsForgetsTheFlagsAndAnnouncesIt)
{
    make("sample");
    platform::DefaultsStore& help = m_fixture->defaults();
    help.setBool(ui::explainerCompletedKey, true);
    help.setBool(ui::coachKey(ui::FirstRunHelpCoach::rank), true);
    // A bystander: the reset must remove the help flags by name and leave other settings in the
    // same store alone.
    help.setBool(QStringLiteral("libraryFavoriteWriteToLibrary"), false);

    controller().help()->resetHelpTips();

    EXPECT_FALSE(help.contains(ui::explainerCompletedKey));
    EXPECT_FALSE(help.contains(ui::coachKey(ui::FirstRunHelpCoach::rank)));
    EXPECT_TRUE(help.contains(QStringLiteral("libraryFavoriteWriteToLibrary")));
    // One reset is announced once, however many flags it removed.
    EXPECT_EQ(m_fixture->helpResets(), 1);
}

TEST_F(Settings, ClearingTheAnalysisCacheEmptiesTheStoredSignals)
{
    make("sample");
    storage::LibrarySQLiteStore* store = m_fixture->session()->catalog().store();
    ASSERT_NE(store, nullptr);
    kit::ImageInfo info;
    info.qualityScore = 0.7;
    info.analysisVersion = kit::ImageInfo::currentAnalysisVersion;
    // Waits for the write, so that the read on the next line cannot run ahead of it.
    store->upsertImageInfo({{"file:///a.jpg", info}, {"file:///b.jpg", info}}).waitForFinished();
    // Proves that the two rows are there first; otherwise an empty result after the clearing would
    // say nothing.
    ASSERT_EQ(store->loadImageInfo({"file:///a.jpg", "file:///b.jpg"}).result().size(), 2u);

    // Runs the task to its end before the store is read again.
    test::run(controller().storage()->clearAnalysisCacheTask());

    EXPECT_TRUE(store->loadImageInfo({"file:///a.jpg", "file:///b.jpg"}).result().empty());
    // The session's own results stay.
    EXPECT_EQ(m_fixture->session()->catalog().store(), store);
}

TEST(SettingsWithoutSession, ShowsNoSourcesAndClearsNothing)
{
    auto defaults = platform::DefaultsStore::inMemory();
    platform::NotificationCenter centre;
    platform::ManualClock clock;
    ui::Settings settings(*defaults, clock);
    SettingsController::Services services;
    services.defaults = defaults.get();
    services.settings = &settings;
    services.centre = &centre;
    // Returns a null session each time it is asked, so every section has to cope without one and
    // not just at construction.
    services.session = [] { return std::shared_ptr<session::PelloquintSession>(); };
    // Declared after the defaults, the settings and the centre, which it uses through pointers and
    // which must outlive it.
    SettingsController controller(std::move(services));
    controller.prepare();

    EXPECT_TRUE(controller.library()->destinationRows().isEmpty());
    EXPECT_FALSE(controller.library()->showsPhotoAccess());
    EXPECT_EQ(controller.scanning()->powerMode(), u"conserveBattery");
    EXPECT_FALSE(controller.people()->hasRemovedPeople());
    EXPECT_TRUE(controller.people()->removedPeople().isEmpty());
    EXPECT_EQ(controller.browsing()->savedChoicesText(), u"No saved choices");
    // Nothing to clear, and nothing to fail.
    test::run(controller.storage()->clearAnalysisCacheTask());
    // There is no session to take the new mode, so nothing may be stored either; the next check
    // would otherwise find the key.
    controller.scanning()->choosePowerModeIndex(1);
    EXPECT_FALSE(defaults->contains(QString::fromLatin1(session::scanPowerPreferenceKey)));
    // This id is valid, but without a session there is no source to find for it, so the sheet
    // opens empty just as it does for an unknown id.
    controller.openDestinationSetup(photos);
    EXPECT_TRUE(controller.destinationSetupShown());
    EXPECT_EQ(controller.destinationSetup(), nullptr);
}

TEST_F(Settings, ListsTheEightMostRemovedPeopleWithTheirNames)
{
    make("sample");
    // The names and counts arrive after the screen is made, so the rows are read only once they
    // are there.
    ASSERT_TRUE(m_fixture->waitForPeople());
    EXPECT_TRUE(controller().people()->hasRemovedPeople());
    const QVariantList rows = controller().people()->removedPeople();
    // The list is cut at eight rows.
    ASSERT_EQ(rows.size(), 8);
    // Equal counts: the later removal first.
    QStringList names;
    for (int i = 0; i < rows.size(); ++i)
        names.append(rowValue(rows, i, "name"));
    EXPECT_EQ(names, (QStringList{u"Anna Lindqvist"_qs, u"Chloé Marchetti"_qs, u"Ben"_qs, u"Unnamed person"_qs,
                                  u"Dario"_qs, u"Elena"_qs, u"Farid"_qs, u"Grace Okafor"_qs}));
    EXPECT_EQ(rowValue(rows, 3, "count"), u"7");
    // The spoken text adds the word "deleted", which the bare count in the row leaves out.
    EXPECT_EQ(rowValue(rows, 3, "accessibleName"), u"Unnamed person, 7 deleted");
    EXPECT_EQ(rowValue(rows, 0, "personLocalID"), u"person-anna");
}

TEST_F(Settings, NineEqualCountsKeepTheLaterRemovalsAndTheStoresOrder)
{
    // Starts without any counts, so the rows below come only from the update in this test.
    make("empty");
    // Counted in this order; the first two share their date.
    std::vector<pq::stats::FaceAlbum> albums;
    std::vector<std::shared_ptr<sources::PhotosDedupAsset>> none;
    pq::stats::DeletedPersonStatsStore& store = *m_fixture->deletedPeople();
    EXPECT_FALSE(controller().people()->hasRemovedPeople());
    // Attached after the empty state was checked and before the update, to show that the section
    // follows the store while it is open.
    QSignalSpy changed(controller().people(), &SettingsPeopleSection::removedPeopleChanged);
    for (int i = 0; i < 9; ++i)
        albums.push_back({"p" + std::to_string(i), {"asset" + std::to_string(i)}});
    // Holds the asset of every album, so each of the nine people is counted once, for one photo.
    std::set<std::string> committed;
    for (int i = 0; i < 9; ++i)
        committed.insert("asset" + std::to_string(i));
    // All nine are counted by one call, which gives them the same date as well as the same count,
    // and only the store's order is left to decide.
    store.updateStats(albums, committed, none);

    ASSERT_TRUE(m_fixture->waitForPeople());
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(controller().people()->hasRemovedPeople());
    const auto& rows = controller().people()->removedPeopleRows();
    ASSERT_EQ(rows.size(), 8u);
    // All at one date: the store's order, the ninth left out; no names.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows 0 to 7 must be p0 to p7 in the order they were counted; a sort that shuffled equal
        // entries would fail here.
        EXPECT_EQ(rows[i].personLocalID, QStringLiteral("p%1").arg(i));
        EXPECT_EQ(rows[i].deletedCount, 1);
    }
}

} // namespace
} // namespace pq::ui::settings
