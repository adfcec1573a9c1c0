// The window (main()'s composition root, offscreen) and pelloquintar-cli over
// one folder of photos in a home of the test's own, one after the other as a
// user would: the window's graph keeps its stores below the home, and the
// command line runs with XDG folders there. Each test starts as a first
// launch, with the help already seen, and the window quits as quitting does.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "app/compositionroot.h"
#include "app/contentcontroller.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/executors.h"
#include "session/pelloquintsession.h"
#include "sources/contracts/folderdedupasset.h"
#include "support/cliprocess.h"
#include "support/qtwait.h"
#include "support/quickobjects.h"
#include "support/windowrig.h"
#include "ui/common/scriptedfolderchooser.h"

namespace pq::test {

inline constexpr int kScanLimitMs = 180000;
inline constexpr int kStepLimitMs = 60000;
inline constexpr long kFirstCapture = 1719835200; // 2024-07-01T12:00:00Z

// A photo's path below the folder added; a photo of no folder by its uri.
inline std::string relativePathOf(const kit::AssetRef& asset)
{
    const auto* file = dynamic_cast<const sources::FolderDedupAsset*>(asset.get());
    return file ? file->relativePath().toStdString() : asset->uri();
}

inline QQuickItem* visibleItemNamed(QQuickWindow& window, const QString& name)
{
    for (QObject* object : everything(window)) {
        auto* item = qobject_cast<QQuickItem*>(object);
        if (item && object->objectName() == name && item->isVisible())
            return item;
    }
    return nullptr;
}

class WindowAndCommandLineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("pq_cli_window_tests"), 0); }

    // A first launch in the test's own home; the photos go in
    // `photosFolder` below it.
    void startFirstLaunch(const char* photosFolder)
    {
        ASSERT_TRUE(m_ownHome.isValid());
        m_home = std::filesystem::path(m_ownHome.path().toStdString());
        m_photos = m_home / photosFolder;
    }

    // The words that start a command line over the home's folders.
    std::string homeEnvironment() const { return environmentWords(WindowRig::homeVariables(m_home)); }

    // The window's rig over the home, the help of a first launch already
    // seen.
    void makeRig()
    {
        m_rig = std::make_unique<WindowRig>(m_home);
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

    bool wait(const std::function<bool()>& condition, int limitMs = kStepLimitMs)
    {
        return processEventsUntil(condition, limitMs);
    }

    void openWindow()
    {
        m_chooser = new ui::ScriptedFolderChooser(nullptr);
        m_window = m_rig->open(m_chooser);
        ASSERT_TRUE(m_window) << "the main window could not be made";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
    }

    // The photos' folder added with the window's Add Folder button.
    void addPhotosInWindow()
    {
        ASSERT_TRUE(wait([&] { return visibleItemNamed(*m_window, QStringLiteral("addFolderButton")) != nullptr; }))
            << "no Add Folder button";
        m_chooser->enqueue(QString::fromStdString(m_photos.string()));
        QQuickItem* add = visibleItemNamed(*m_window, QStringLiteral("addFolderButton"));
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier,
                          add->mapToScene(QPointF(add->width() / 2, add->height() / 2)).toPoint());
    }

    // The scan's stacks of a burst: three photos, one recommended.
    std::vector<kit::DuplicateStack> burstStacks() const
    {
        std::vector<kit::DuplicateStack> stacks;
        for (const auto& [id, snapshot] : session()->scanStorage()) {
            if (!snapshot.plan)
                continue;
            for (const auto& stack : snapshot.plan->allStacks())
                if (stack.members().size() == 3 && stack.recommended().size() == 1)
                    stacks.push_back(stack);
        }
        return stacks;
    }

    QTemporaryDir m_ownHome;
    std::filesystem::path m_home;
    std::filesystem::path m_photos;
    std::vector<std::filesystem::path> m_files;
    std::unique_ptr<WindowRig> m_rig;
    ui::ScriptedFolderChooser* m_chooser = nullptr;
    QQuickWindow* m_window = nullptr;
};

} // namespace pq::test
