// A browser level over a real session on the manual clock: the library is a
// stand-in whose photos, root groups, axes and flags the test sets
// (fakelevelsource.h), the options and the help live in in-memory defaults
// stores.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QSignalSpy>

#include "platform/core/manualclock.h"
#include "platform/core/notificationcenter.h"
#include "session/support/browsergroups.h"
#include "ui/common/helpstate.h"
#include "ui/common/settings.h"
#include "ui/list/browserlevelactivation.h"
#include "ui/list/browserlevellisting.h"
#include "ui/list/browserlevelmodel.h"
#include "ui/list/browserlevelsource.h"
#include "ui/list/browserlevelpipeline.h"
#include "ui/list/browserlevelstructure.h"
#include "ui/list/listoptions.h"
#include "ui/list/support/fakelevelsource.h"

namespace pq::ui::list::test {

using session::test::photo;

// Levels built here hold raw pointers to the fixture's own members, so the fixture must outlive
// them. Tests make levels with makeRoot() or makeChild(), drive them through m_library, m_options
// and m_clock, and wait with patched() or settle() before checking.
class LevelFixture : public session::test::BrowserGroupFixture {
protected:
    void SetUp() override
    {
        BrowserGroupFixture::SetUp();
        makeSession();
        // The library gets its session once makeSession() has run, so a level made in a test body
        // finds it already in place.
        m_library.m_session = m_session;
    }

    void TearDown() override
    {
        // Levels go first, while the library, options and help they point to still stand. Then the
        // library lets go of the session, before the base fixture tears down its own side.
        m_levels.clear();
        m_library.m_session.reset();
        BrowserGroupFixture::TearDown();
    }

    // All levels of a test share these same objects, so one changed option or library answer
    // reaches each of them. The pointers are borrowed, not owned.
    BrowserLevelEnvironment environment()
    {
        BrowserLevelEnvironment env;
        env.library = &m_library;
        env.options = &m_options;
        env.clock = &m_clock;
        env.helpDefaults = m_helpDefaults.get();
        env.help = &m_help;
        // The count runs over all levels of the test, since each environment adds to the same
        // member.
        env.purgeThumbnailMemory = [this] { ++m_thumbnailPurges; };
        return env;
    }

    BrowserLevelModel& makeRoot(const std::string& title = "Library")
    {
        // The vector holds pointers, so a returned reference stays good when later levels make the
        // vector grow. It ends when m_levels is cleared.
        m_levels.push_back(BrowserLevelModel::makeRoot(environment(), title));
        return *m_levels.back();
    }

    BrowserLevelModel& makeChild(sources::DedupAssetList pool, std::optional<kit::BrowserRegroupAxis> axis,
                                 std::optional<std::string> pathKey, bool cascade = false,
                                 const std::string& title = "Group")
    {
        // The library must learn the photos before the pool is moved into the inputs below, as the
        // moved-from list can no longer be relied on.
        m_library.addKnown(pool);
        BrowserLevelModel::Inputs inputs;
        inputs.poolAssets = std::move(pool);
        inputs.title = title;
        inputs.initialAxis = axis;
        inputs.pathKey = std::move(pathKey);
        inputs.allowsCascade = cascade;
        m_levels.push_back(std::make_unique<BrowserLevelModel>(environment(), std::move(inputs)));
        return *m_levels.back();
    }

    // Waits until the level has applied `count` patches in all.
    bool patched(const BrowserLevelModel& level, std::int64_t count = 1)
    {
        // The count is a total since the level was made, not since the last wait: after waiting
        // for 1, the next patch is awaited with 2.
        return runUntil([&] { return level.pipeline()->appliedPatchCount() >= count; });
    }
    // Lets every queued turn of the event loop and worker result run.
    void settle()
    {
        // Rows judged in slices take a turn each.
        const auto judging = [this] {
            return std::any_of(m_levels.begin(), m_levels.end(),
                               [](const auto& level) { return level->listing()->isJudging(); });
        };
        // A worker result can queue a turn and a turn can start new work, so both are drained 20
        // times before asking whether a level still judges. After 100 rounds it returns
        // regardless, so the test's own checks must show whether the work finished.
        for (int round = 0; round < 100; ++round) {
            for (int i = 0; i < 20; ++i) {
                platform::waitForWorkerPools();
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            }
            if (!judging())
                return;
        }
    }

    // The order of these members matters: the settings take references to the store and clock
    // above them, the options to the settings, and the help to the centre.
    std::unique_ptr<platform::DefaultsStore> m_listDefaults = platform::DefaultsStore::inMemory();
    std::unique_ptr<platform::DefaultsStore> m_helpDefaults = platform::DefaultsStore::inMemory();
    platform::ManualClock m_settingsClock;
    ui::Settings m_settings{*m_listDefaults, m_settingsClock};
    ListOptions m_options{m_settings};
    platform::NotificationCenter m_centre;
    ui::HelpState m_help{m_centre};
    FakeLevelSource m_library;
    int m_thumbnailPurges = 0;
    // Declared last, so the levels would also be destroyed first if TearDown() had not cleared
    // them.
    std::vector<std::unique_ptr<BrowserLevelModel>> m_levels;
};

// `count` photos a second apart from `start`, ids "<prefix>-<i>".
inline sources::DedupAssetList photos(const std::string& prefix, int count, double start = 1.7e9,
                                      std::optional<kit::GeoLocation> where = std::nullopt)
{
    // For prefix "p" and count 3 this gives p-0, p-1 and p-2 at start, start + 1 and start + 2,
    // oldest first. A count of zero gives an empty list.
    sources::DedupAssetList out;
    for (int i = 0; i < count; ++i) {
        sources::PhotoLibraryAsset a;
        a.localIdentifier = prefix + "-" + std::to_string(i);
        a.creationDate = kit::Date{start + double(i)};
        a.location = where;
        a.pixelWidth = 4032;
        a.pixelHeight = 3024;
        out.push_back(sources::PhotosDedupAsset::make(std::move(a)));
    }
    return out;
}

inline std::vector<std::string> urisOf(const sources::DedupAssetList& assets)
{
    return session::test::urisOf(assets);
}

} // namespace pq::ui::list::test
