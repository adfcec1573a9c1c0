// The window as a user meets it, for the window tests: the window of the
// composition root with its real QML over two folders of real JPEG bursts
// (EXIF capture dates, one camera): "Trip" with a burst of three in July
// and another in August of the next year, "Garden" with a burst of two.
// The folders are added through the scripted folder chooser by clicking
// the window's own "Add Folder" controls; a test then waits for the scan.
//
// Each test runs the window in a home of its own (WindowRig over a temporary
// folder), whatever ran before it in the process. Every QML warning the
// window prints while a test runs fails the test.
// Every wait is on a condition with a generous limit (a hang, not a time
// requirement).
#pragma once

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "app/compositionroot.h"
#include "app/contentcontroller.h"
#include "decisions/reviewdecisionstore.h"
#include "platform/core/defaultsstore.h"
#include "session/pelloquintsession.h"
#include "support/burstphotos.h"
#include "support/cliprocess.h"
#include "support/qtwait.h"
#include "support/quickobjects.h"
#include "support/windowrig.h"
#include "ui/browser/browserwindowcontroller.h"
#include "ui/common/scriptedfolderchooser.h"

namespace pq::test::window {

namespace fs = std::filesystem;

// Long enough for a loaded machine to analyse a handful of photos.
inline constexpr int kScanLimitMs = 180000;
inline constexpr int kStepLimitMs = 30000;

inline bool shownItem(QObject* object)
{
    auto* item = qobject_cast<QQuickItem*>(object);
    return item && item->isVisible() && item->width() > 0 && item->height() > 0;
}

// A warning of the window's QML, as the engine prints it.
inline bool isQmlWarning(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtWarningMsg && type != QtCriticalMsg)
        return false;
    const QString file = QString::fromUtf8(context.file ? context.file : "");
    return file.endsWith(QLatin1String(".qml")) || text.contains(QLatin1String(".qml:"))
        || text.startsWith(QLatin1String("QQmlComponent"));
}

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("pq_window_tests"), 0); }

    void SetUp() override
    {
        ASSERT_TRUE(m_ownHome.isValid());
        m_home = fs::path(m_ownHome.path().toStdString());
        m_rig = std::make_unique<WindowRig>(m_home);
        {
            std::lock_guard lock(warningsMutex());
            warnings().clear();
        }
        s_previousHandler = qInstallMessageHandler(&WindowTest::recordMessage);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_photos = m_home / ("photos-" + name);
        fs::create_directories(m_photos);
        // This user has seen the first-run explainer and the photo library's
        // destination prompt.
        defaults().setBool(QStringLiteral("dedupHelpExplainerCompleted"), true);
        defaults().setBool(QStringLiteral("dedupHelpDestPromptCompleted"), true);
        defaults().sync();
    }

    void TearDown() override
    {
        if (HasFailure() && m_window && qEnvironmentVariableIsSet("PQ_WINDOW_SHOTS")) {
            const QString name = QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name());
            m_window->grabWindow().save(qEnvironmentVariable("PQ_WINDOW_SHOTS") + u'/' + name + QStringLiteral(".png"));
        }
        m_window = nullptr;
        m_rig.reset();
        qInstallMessageHandler(s_previousHandler);
        std::lock_guard lock(warningsMutex());
        for (const QString& warning : warnings())
            ADD_FAILURE() << "QML warning: " << warning.toStdString();
    }

    platform::DefaultsStore& defaults() const { return m_rig->settings(); }

    // The home's folders to a command line or a helper the test starts: the
    // shell's words, or the NAME=value words a child process starts with.
    std::string homeEnvironment() const { return environmentWords(WindowRig::homeVariables(m_home)); }
    QStringList homeEnvironmentWords() const
    {
        QStringList words;
        for (const auto& [name, value] : WindowRig::homeVariables(m_home))
            words << QString::fromStdString(name + "=" + value);
        return words;
    }
    // Where the window's stores and Trash lie below the home.
    fs::path applicationSupport() const { return m_home / "data" / "Pelloquintar"; }
    QString homeTrash() const { return QString::fromStdString((m_home / "data" / "Trash").string()); }

    // Rejects of folder photos go to the Trash without asking.
    void configureFolderRejects()
    {
        defaults().setBool(QStringLiteral("rejectDestination.local.folders.configured"), true);
        defaults().sync();
    }

    // A burst of `frames` near-identical photos of one scene, a second apart
    // from `taken`, below `folder`.
    std::vector<fs::path> writeBurst(const fs::path& folder, const std::string& prefix, int sceneSeed, int frames, long taken)
    {
        fs::create_directories(folder);
        const vips::VImage burst = scene(sceneSeed, {1.0, 0.9, 0.6});
        std::vector<fs::path> files;
        for (int i = 0; i < frames; ++i) {
            const fs::path file = folder / (prefix + "_" + std::to_string(i + 1) + ".jpg");
            writeFrame(burst, 6 * i, 3 * i, sceneSeed * 100 + i, file);
            setCaptureDate(file, taken + i, "Pelloquintar Test Camera");
            setModificationTime(file, taken + i);
            files.push_back(file);
        }
        return files;
    }

    // "Trip": two bursts of three, thirteen months apart; "Garden": a burst
    // of two.
    void writeLibrary()
    {
        m_trip = m_photos / "Trip";
        m_garden = m_photos / "Garden";
        writeBurst(m_trip / "july", "IMG_01", 1, 3, 1719835200);        // 2024-07-01
        writeBurst(m_trip / "august", "IMG_02", 4, 3, 1755000000);      // 2025-08-12
        writeBurst(m_garden, "IMG_03", 7, 2, 1726000000);               // 2024-09-10
    }

    // Starts the window as main() does, with the scripted chooser in place
    // of the folder dialog (the real dialog with `dialog`), over the photo
    // library in `photoLibrary` (none: the home's).
    void openWindow(bool dialog = false, std::optional<fs::path> photoLibrary = std::nullopt)
    {
        m_chooser = dialog ? nullptr : new ui::ScriptedFolderChooser(nullptr);
        m_window = m_rig->open(m_chooser, std::move(photoLibrary));
        ASSERT_TRUE(m_window) << "the main window could not be made";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
        m_window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window));
    }

    app::CompositionRoot& root() const { return *m_rig->root(); }
    ui::browser::BrowserWindowController* browserWindow() const { return root().content().browserWindow(); }
    std::shared_ptr<session::PelloquintSession> session() const { return root().content().session(); }
    decisions::ReviewDecisionStore* decisionStore() const
    {
        const auto s = session();
        return s ? s->decisions().store() : nullptr;
    }

    bool wait(const std::function<bool()>& condition, int limitMs = kStepLimitMs)
    {
        return processEventsUntil(condition, limitMs);
    }

    // Lets queued work and timers of zero delay run.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_window, k, modifiers);
        settle();
    }

    // Types the text key by key (plain ASCII).
    void typeText(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(m_window, c.toLatin1());
        settle();
    }

    // A click in the middle of an item, as the mouse gives it.
    void click(QQuickItem& item)
    {
        const QPointF centre = item.mapToScene(QPointF(item.width() / 2, item.height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        settle();
    }

    // Clicks what `target` finds until `done` holds, three times at most:
    // the sidebar and the list rebuild their rows while counts come in, and
    // a click on a row replaced between press and release is no click.
    // False when `target` finds nothing or no click did it.
    bool clickUntil(const std::function<QQuickItem*()>& target, const std::function<bool()>& done,
                    int limitMs = kStepLimitMs)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            QQuickItem* item = target();
            if (!item)
                return false;
            click(*item);
            if (wait(done, limitMs))
                return true;
        }
        return false;
    }

    QObject* find(const std::function<bool(QObject*)>& wanted, QObject* below = nullptr) const
    {
        std::vector<QObject*> all = everythingBelow(below ? below : m_window->contentItem());
        if (!below) {
            for (QObject* child : m_window->children()) {
                const auto more = everythingBelow(child);
                all.insert(all.end(), more.begin(), more.end());
            }
        }
        for (QObject* object : all) {
            if (wanted(object))
                return object;
        }
        return nullptr;
    }

    QQuickItem* shownByName(const QString& objectName, QObject* below = nullptr) const
    {
        return qobject_cast<QQuickItem*>(
            find([&](QObject* o) { return o->objectName() == objectName && shownItem(o); }, below));
    }

    // Clicks the shown, enabled item of that name once it is there.
    void clickWhenShown(const QString& objectName, QObject* below = nullptr)
    {
        QQuickItem* item = nullptr;
        ASSERT_TRUE(wait([&] {
            item = qobject_cast<QQuickItem*>(find(
                [&](QObject* o) { return o->objectName() == objectName && shownItem(o) && qobject_cast<QQuickItem*>(o)->isEnabled(); },
                below));
            return item != nullptr;
        })) << "\"" << objectName.toStdString() << "\" did not show";
        click(*item);
    }

    // ---- The sidebar.

    // The shown sidebar row of that title ("Add Folder…" for the add row).
    QQuickItem* sidebarRow(const QString& title) const
    {
        return qobject_cast<QQuickItem*>(find([&](QObject* o) {
            return o->objectName().startsWith(QLatin1String("sidebarRow:")) && o->property("title").toString() == title
                && shownItem(o);
        }));
    }

    // Adds a folder with the window's own control: the photo-access view's
    // button while there is no source, else the sidebar's "Add Folder…".
    void addFolder(const fs::path& folder)
    {
        m_chooser->enqueue(QString::fromStdString(folder.string()));
        const qsizetype asked = m_chooser->titles().size();
        const auto control = [&]() -> QQuickItem* {
            if (QQuickItem* button = shownByName(QStringLiteral("addFolderButton")))
                return button;
            QQuickItem* add = nullptr;
            wait([&] { return (add = sidebarRow(QStringLiteral("Add Folder…"))) != nullptr; });
            return add;
        };
        clickUntil(control, [&] { return m_chooser->titles().size() == asked + 1; }, 5000);
        ASSERT_EQ(m_chooser->titles().size(), asked + 1) << "no Add Folder control, or the chooser was not asked";
        const QString title = QString::fromStdString(folder.filename().string());
        ASSERT_TRUE(wait([&] { return sidebarRow(title) != nullptr; }))
            << "the sidebar shows no row " << title.toStdString();
    }

    // Shows the sidebar row `title`'s photos by clicking it.
    void showScope(const QString& title)
    {
        const auto row = [&] {
            QQuickItem* found = nullptr;
            wait([&] { return (found = sidebarRow(title)) != nullptr; });
            return found;
        };
        clickUntil(row, [&] { return browserWindow()->scopeTitle() == title; }, 5000);
        ASSERT_EQ(browserWindow()->scopeTitle(), title)
            << "no sidebar row " << title.toStdString() << ", or clicking it chose no scope";
    }

    // Adds both folders and waits for the scan to have analysed every burst.
    void openLibrary()
    {
        writeLibrary();
        ASSERT_NO_FATAL_FAILURE(openWindow());
        ASSERT_NO_FATAL_FAILURE(addFolder(m_trip));
        ASSERT_NO_FATAL_FAILURE(addFolder(m_garden));
    }

    // Waits for the scan of the scope shown to end with `stacks` groups with
    // stacks.
    void waitForScan(int stacks)
    {
        ASSERT_TRUE(wait(
            [&] {
                const auto s = session();
                return s && !s->scan().isScanning() && s->scan().groupsWithStacksCount() >= stacks
                    && browserWindow()->detailState() == ui::browser::BrowserWindowController::DetailState::List;
            },
            kScanLimitMs))
            << "the scan did not end with " << stacks << " stacks: scanning "
            << (session() && session()->scan().isScanning()) << ", groups with stacks "
            << (session() ? session()->scan().groupsWithStacksCount() : -1) << ", finished "
            << (session() ? session()->scan().scanFinishedCount() : -1) << " of "
            << (session() ? session()->scan().scanTotalCount() : -1) << "; " << scanOrderText();
    }

    // The session's scope and its groups, for a failure's message.
    std::string scanOrderText() const
    {
        const auto s = session();
        if (!s)
            return "no session";
        std::string text = "scope " + s->scopeTitle().toStdString() + ", window scope "
            + browserWindow()->scopeTitle().toStdString() + ", groups:";
        for (const std::string& id : s->workOrder()) {
            const auto it = s->scanStorage().find(id);
            text += " [" + id + ": "
                + (it == s->scanStorage().end() ? std::string("no snapshot")
                                                : std::to_string(it->second.assets.size()) + " photos, phase "
                           + std::to_string(int(it->second.phase.kind())))
                + "]";
        }
        return text;
    }

    // ---- The list.

    QQuickItem* levelPage() const
    {
        return qobject_cast<QQuickItem*>(
            find([](QObject* o) { return typeName(o) == QStringLiteral("BrowserLevelPage") && shownItem(o); }));
    }

    // The level view on top of the page's stack while it shows its list.
    QQuickItem* currentLevelView() const
    {
        QQuickItem* page = levelPage();
        auto* view = page ? page->property("currentView").value<QQuickItem*>() : nullptr;
        return view && typeName(view) == QStringLiteral("BrowserLevelView") && view->isVisible() ? view : nullptr;
    }

    static QObject* levelOf(const QQuickItem* view) { return view ? view->property("level").value<QObject*>() : nullptr; }

    // A property of one of the level's parts ("structure", "pipeline", …).
    static bool partOf(const QObject* level, const char* part, const char* name)
    {
        const QObject* object = level ? level->property(part).value<QObject*>() : nullptr;
        return object && object->property(name).toBool();
    }

    static QAbstractItemModel* rowsOf(const QQuickItem* view)
    {
        auto* pane = view ? view->property("pane").value<QObject*>() : nullptr;
        return pane ? qobject_cast<QAbstractItemModel*>(pane->property("model").value<QObject*>()) : nullptr;
    }

    static QVariant roleAt(const QAbstractItemModel& model, int row, const QByteArray& role)
    {
        const int key = model.roleNames().key(role, -1);
        return key < 0 ? QVariant() : model.data(model.index(row, 0), key);
    }

    static QString firstRowIdOfKind(const QQuickItem* view, const QString& kind)
    {
        const QAbstractItemModel* rows = rowsOf(view);
        for (int row = 0; rows && row < rows->rowCount(); ++row) {
            if (roleAt(*rows, row, "kind").toString() == kind)
                return roleAt(*rows, row, "rowId").toString();
        }
        return {};
    }

    static QStringList rowIdsOfKind(const QQuickItem* view, const QString& kind)
    {
        QStringList ids;
        const QAbstractItemModel* rows = rowsOf(view);
        for (int row = 0; rows && row < rows->rowCount(); ++row) {
            if (roleAt(*rows, row, "kind").toString() == kind)
                ids.append(roleAt(*rows, row, "rowId").toString());
        }
        return ids;
    }

    // The level's rows and structure, for a failure's message.
    std::string levelText(const QQuickItem* view) const
    {
        const QObject* level = levelOf(view);
        const QObject* structure = level ? level->property("structure").value<QObject*>() : nullptr;
        std::string text = "structure groups "
            + std::to_string(structure ? structure->property("structureGroupCount").toInt() : -1) + ", listing rows "
            + std::to_string(level ? level->property("listing").value<QObject*>()->property("allRowCount").toInt() : -1)
            + ", rows:";
        const QAbstractItemModel* rows = rowsOf(view);
        for (int row = 0; rows && row < rows->rowCount(); ++row)
            text += " [" + roleAt(*rows, row, "kind").toString().toStdString() + " "
                + roleAt(*rows, row, "rowId").toString().toStdString() + "]";
        return text + "; " + scanOrderText();
    }

    static QString selectedIn(const QQuickItem* view)
    {
        auto* pane = view ? view->property("pane").value<QObject*>() : nullptr;
        auto* selection = pane ? pane->property("selection").value<QObject*>() : nullptr;
        return selection ? selection->property("selectedId").toString() : QString();
    }

    // The level view on screen once its rows are built.
    QQuickItem* settledLevelView()
    {
        QQuickItem* view = nullptr;
        EXPECT_TRUE(wait([&] {
            view = currentLevelView();
            const QObject* level = levelOf(view);
            const QAbstractItemModel* rows = rowsOf(view);
            return level && rows && rows->rowCount() > 0 && !partOf(level, "structure", "isBuildingStructure")
                && !partOf(level, "pipeline", "waitingForFirstRows");
        })) << "no level with rows showed";
        return view;
    }

    // The row's cell on screen, once the list shows it.
    QQuickItem* rowItem(const QQuickItem* view, const QString& rowId)
    {
        QQuickItem* row = nullptr;
        EXPECT_TRUE(wait([&] {
            row = qobject_cast<QQuickItem*>(find(
                [&](QObject* o) { return o->objectName() == QStringLiteral("row_") + rowId && shownItem(o); },
                const_cast<QQuickItem*>(view)));
            return row != nullptr;
        })) << "the row " << rowId.toStdString() << " is not on screen";
        return row;
    }

    // Clicks group rows from the level on screen down until a level lists a
    // stack; returns that level's view.
    QQuickItem* clickDownToAStack()
    {
        for (int depth = 0; depth < 5; ++depth) {
            QQuickItem* view = settledLevelView();
            if (!view)
                return nullptr;
            // A level's first rows may still change into its stacks.
            if (wait([&] { return !firstRowIdOfKind(currentLevelView(), QStringLiteral("stack")).isEmpty(); }, 5000))
                return currentLevelView();
            const QString group = firstRowIdOfKind(view, QStringLiteral("group"));
            if (group.isEmpty())
                return nullptr;
            if (!clickUntil([&] { return rowItem(view, group); },
                            [&] { return currentLevelView() && currentLevelView() != view; }))
                return nullptr;
        }
        return nullptr;
    }

    // ---- The review.

    QQuickItem* compareScreen() const
    {
        return qobject_cast<QQuickItem*>(
            find([](QObject* o) { return typeName(o) == QStringLiteral("StackCompareScreen") && shownItem(o); }));
    }

    QObject* compareController() const
    {
        QQuickItem* screen = compareScreen();
        return screen ? screen->property("controller").value<QObject*>() : nullptr;
    }

    static QObject* modelOf(const QObject* compare) { return compare ? compare->property("model").value<QObject*>() : nullptr; }

    // The photos of the stack on screen; none without a compare screen.
    std::set<std::string> photosOnScreen() const
    {
        std::set<std::string> uris;
        if (const QObject* model = modelOf(compareController())) {
            for (const QString& uri : model->property("members").toStringList())
                uris.insert(uri.toStdString());
        }
        return uris;
    }

    // Every staged decision: uri → "rejected" or "kept".
    std::map<std::string, std::string> stagedDecisions() const
    {
        std::map<std::string, std::string> staged;
        if (const decisions::ReviewDecisionStore* store = decisionStore()) {
            for (const std::string& uri : store->pendingDeleteOrder())
                staged[uri] = "rejected";
            for (const std::string& uri : store->pendingKeepOrder())
                staged[uri] = "kept";
        }
        return staged;
    }

    // The test's own home: the window's settings, stores, folder list,
    // Trash and photo library lie below it (WindowRig).
    QTemporaryDir m_ownHome;
    fs::path m_home;
    fs::path m_photos;
    fs::path m_trip;
    fs::path m_garden;
    ui::ScriptedFolderChooser* m_chooser = nullptr;
    std::unique_ptr<WindowRig> m_rig;
    QQuickWindow* m_window = nullptr;

private:
    static std::mutex& warningsMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static QStringList& warnings()
    {
        static QStringList list;
        return list;
    }
    static void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (isQmlWarning(type, context, text)) {
            std::lock_guard lock(warningsMutex());
            warnings().append(text);
        }
        if (s_previousHandler)
            s_previousHandler(type, context, text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    }

    static inline QtMessageHandler s_previousHandler = nullptr;
};

} // namespace pq::test::window
