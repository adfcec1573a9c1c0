// The window (main()'s composition root, offscreen) and pelloquintar-cli over
// one folder of photos in the process's home, one after the other as a user
// would: each test starts as a first launch, with the help already seen, and
// the window quits as quitting does.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include <QQuickWindow>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "app/compositionroot.h"
#include "app/contentcontroller.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/executors.h"
#include "session/pelloquintsession.h"
#include "support/privatehome.h"
#include "support/qtwait.h"
#include "support/windowrig.h"

namespace pq::test {

inline constexpr int kScanLimitMs = 180000;
inline constexpr long kFirstCapture = 1719835200; // 2024-07-01T12:00:00Z

class WindowAndCommandLineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("pq_cli_window_tests"), 0); }

    // A first launch; the photos go in `photosFolder` below the home, made
    // empty.
    void startFirstLaunch(const char* photosFolder)
    {
        m_home = std::filesystem::path(qgetenv("HOME").toStdString());
        emptyHomeFolders();
        m_photos = m_home / photosFolder;
        std::filesystem::remove_all(m_photos);
    }

    // The window's rig, the help of a first launch already seen.
    void makeRig()
    {
        m_rig = std::make_unique<WindowRig>();
        auto& defaults = m_rig->settings();
        defaults.setBool(QStringLiteral("dedupHelpExplainerCompleted"), true);
        defaults.setBool(QStringLiteral("dedupHelpDestPromptCompleted"), true);
        defaults.sync();
    }

    void TearDown() override { closeWindow(); }

    // As quitting does: the decisions are written before the window goes.
    // The analyses the scan started finish first; they use the process's
    // statics, which must not be torn down under them.
    void closeWindow()
    {
        if (!m_rig || !m_rig->root())
            return;
        if (const auto s = session()) {
            processEventsUntil([&] { return !s->scan().isScanning() && !s->scan().isIntentScanning(); },
                               kScanLimitMs);
            s->resetScan();
            s->decisions().finishBeforeExit();
        }
        m_rig->close();
        m_window = nullptr;
        platform::waitForWorkerPools();
    }

    std::shared_ptr<session::PelloquintSession> session() const { return m_rig->root()->content().session(); }

    std::filesystem::path m_home;
    std::filesystem::path m_photos;
    std::vector<std::filesystem::path> m_files;
    std::unique_ptr<WindowRig> m_rig;
    QQuickWindow* m_window = nullptr;
};

} // namespace pq::test
