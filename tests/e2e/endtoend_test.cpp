// The finished window from end to end, as a user meets it: the window of the
// composition root with its real QML, a folder of real JPEG bursts (EXIF
// capture dates a second apart, one camera) added through the folder
// chooser, the scan, a group opened, a stack opened and rated with the keys
// 1, 2 and 3, the rejects committed to the Trash; then the Trash holds each
// rejected file with its .trashinfo and review-decisions.json no longer
// stages it; last the toolbar's statistics and settings screens. Everything
// runs inside the temporary home of tests/support/window_main.cpp, and a
// warning of the window's QML fails the test.
//
// Every wait is on a condition with a generous limit (a hang, not a time
// requirement).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QUrl>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vips/vips8>

#include "app/compositionroot.h"
#include "app/contentcontroller.h"
#include "decisions/rating.h"
#include "decisions/reviewdecisionstore.h"
#include "platform/core/defaultsstore.h"
#include "session/pelloquintsession.h"
#include "sources/contracts/filereference.h"
#include "support/burstphotos.h"
#include "support/windowrig.h"
#include "support/qtwait.h"
#include "support/quickobjects.h"
#include "ui/browser/browserwindowcontroller.h"
#include "ui/common/qmlwarnings.h"
#include "ui/common/scriptedfolderchooser.h"
#include "ui/settings/settingscontroller.h"

namespace fs = std::filesystem;

namespace {

using pq::test::everything;
using pq::test::typeName;

// Long enough for a loaded machine to analyse a handful of photos.
constexpr int kScanLimitMs = 180000;
constexpr int kStepLimitMs = 30000;

constexpr long kFirstCapture = 1719835200; // 2024-07-01T12:00:00Z
const std::string kCamera = "Pelloquintar Test Camera";

QObject* findObject(QQuickWindow& window, const std::function<bool(QObject*)>& wanted)
{
    for (QObject* object : everything(window)) {
        if (wanted(object))
            return object;
    }
    return nullptr;
}

QObject* findByName(QQuickWindow& window, const QString& objectName, bool visibleOnly = true)
{
    return findObject(window, [&](QObject* object) {
        if (object->objectName() != objectName)
            return false;
        auto* item = qobject_cast<QQuickItem*>(object);
        return !visibleOnly || !item || item->isVisible();
    });
}

QObject* findByType(QQuickWindow& window, const QString& type)
{
    return findObject(window, [&](QObject* object) { return typeName(object) == type; });
}

// A click in the middle of a visible item, as the mouse gives it.
void click(QQuickWindow& window, QQuickItem& item)
{
    const QPointF centre = item.mapToScene(QPointF(item.width() / 2, item.height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The value of a role, by the role's name, at a row of a list model.
QVariant roleAt(const QAbstractItemModel& model, int row, const QByteArray& role)
{
    const QHash<int, QByteArray> names = model.roleNames();
    const int key = names.key(role, -1);
    return key < 0 ? QVariant() : model.data(model.index(row, 0), key);
}

// The first row of that kind ("group", "stack", "singleton"), or -1.
int firstRowOfKind(const QAbstractItemModel& model, const QString& kind)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        if (roleAt(model, row, "kind").toString() == kind)
            return row;
    }
    return -1;
}

QQuickItem* visibleItem(QObject* object)
{
    auto* item = qobject_cast<QQuickItem*>(object);
    return item && item->isVisible() ? item : nullptr;
}

// What a .trashinfo says the trashed file's path was.
std::optional<std::string> trashedPath(const fs::path& info)
{
    std::istringstream lines(readText(info));
    std::string line;
    bool inSection = false;
    while (std::getline(lines, line)) {
        if (line == "[Trash Info]")
            inSection = true;
        else if (inSection && line.rfind("Path=", 0) == 0)
            return QUrl::fromPercentEncoding(QByteArray::fromStdString(line.substr(5))).toStdString();
    }
    return std::nullopt;
}

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("pq_e2e_tests"), 0); }

    void SetUp() override
    {
        m_rig = std::make_unique<pq::test::WindowRig>();
        // On the file system of the home, whose Trash is $XDG_DATA_HOME/Trash.
        m_home = fs::path(qgetenv("HOME").toStdString());
        m_dataHome = fs::path(qgetenv("XDG_DATA_HOME").toStdString());
        m_photos = m_home / "Bursts";
        fs::create_directories(m_photos / "trip" / "day1");
        writeBursts();

        // The first-run explainer and the photo library's destination prompt
        // come up as sheets over the window on a first start; this user has
        // seen both.
        platform().setBool(QStringLiteral("dedupHelpExplainerCompleted"), true);
        platform().setBool(QStringLiteral("dedupHelpDestPromptCompleted"), true);
        platform().sync();
    }

    pq::platform::DefaultsStore& platform() const { return m_rig->settings(); }

    // A burst of three near-identical frames a second apart, and two
    // photos of other scenes ten and twenty minutes later; one camera.
    void writeBursts()
    {
        m_files = pq::test::writeBurstAndOthers(m_photos);
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            const long taken = kFirstCapture + pq::test::kBurstAndOtherOffsets[i];
            pq::test::setCaptureDate(m_files[i], taken, kCamera);
            pq::test::setModificationTime(m_files[i], taken);
        }
    }

    // Starts the window as main() does, with the scripted chooser in place
    // of the folder dialog.
    void openWindow()
    {
        m_chooser = new pq::ui::ScriptedFolderChooser(nullptr);
        m_window = m_rig->open(m_chooser);
        ASSERT_TRUE(m_window) << "the main window could not be made";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
        m_window->requestActivate();
    }

    void TearDown() override
    {
        // What the window showed when a step failed, where PQ_E2E_SHOTS says.
        if (HasFailure() && m_window && qEnvironmentVariableIsSet("PQ_E2E_SHOTS"))
            m_window->grabWindow().save(qEnvironmentVariable("PQ_E2E_SHOTS") + QStringLiteral("/endtoend-failure.png"));
        m_window = nullptr;
        m_rig.reset();
        // A warning of the window's QML is a fault of a screen, also one
        // printed while the window closes.
        const QStringList printed = m_qmlWarnings.take();
        EXPECT_TRUE(printed.isEmpty()) << "the window's QML printed " << printed.size() << " warning(s):\n  "
                                       << printed.join(QStringLiteral("\n  ")).toStdString();
    }

    pq::app::CompositionRoot& root() const { return *m_rig->root(); }
    pq::ui::browser::BrowserWindowController* browserWindow() const { return root().content().browserWindow(); }
    std::shared_ptr<pq::session::PelloquintSession> session() const { return root().content().session(); }

    bool wait(const std::function<bool()>& condition, int limitMs = kStepLimitMs)
    {
        return pq::test::processEventsUntil(condition, limitMs);
    }

    void key(Qt::Key k) { QTest::keyClick(m_window, k); }

    // What the scan has reached, for failure messages.
    std::string scanState() const
    {
        const auto s = session();
        if (!s)
            return "no session";
        return "scanning " + std::to_string(s->scan().isScanning()) + ", finished " + std::to_string(s->scan().scanFinishedCount())
             + " of " + std::to_string(s->scan().scanTotalCount()) + ", groups with stacks " + std::to_string(s->scan().groupsWithStacksCount());
    }

    // The Trash of the temporary home.
    fs::path trashFiles() const { return m_dataHome / "Trash" / "files"; }
    fs::path trashInfo() const { return m_dataHome / "Trash" / "info"; }

    // Every review-decisions.json below the application's folder (one per
    // source whose decisions were saved), merged into one "assets" list.
    std::optional<nlohmann::json> storedDecisions() const
    {
        const fs::path base = m_dataHome / "Pelloquintar";
        if (!fs::exists(base))
            return std::nullopt;
        nlohmann::json merged = {{"assets", nlohmann::json::array()}};
        bool found = false;
        for (const auto& entry : fs::recursive_directory_iterator(base)) {
            if (entry.path().filename() != "review-decisions.json")
                continue;
            const nlohmann::json file = nlohmann::json::parse(readText(entry.path()), nullptr, false);
            if (file.is_discarded())
                return std::nullopt;
            for (const auto& asset : file.value("assets", nlohmann::json::array()))
                merged["assets"].push_back(asset);
            found = true;
        }
        return found ? std::optional(merged) : std::nullopt;
    }

    // The list's level page, once the detail column shows it.
    QQuickItem* levelPage() const { return visibleItem(findByType(*m_window, QStringLiteral("BrowserLevelPage"))); }

    // The level view on top of the page's stack while it shows its list.
    QQuickItem* currentLevelView() const
    {
        QQuickItem* page = levelPage();
        auto* view = page ? page->property("currentView").value<QQuickItem*>() : nullptr;
        return view && typeName(view) == QStringLiteral("BrowserLevelView") && view->isVisible() ? view : nullptr;
    }

    static QAbstractItemModel* rowsOf(const QQuickItem* view)
    {
        auto* pane = view ? view->property("pane").value<QObject*>() : nullptr;
        return pane ? qobject_cast<QAbstractItemModel*>(pane->property("model").value<QObject*>()) : nullptr;
    }

    static std::string rowsText(const QQuickItem* view)
    {
        const QAbstractItemModel* rows = rowsOf(view);
        if (!rows)
            return "no rows";
        std::string text;
        for (int row = 0; row < rows->rowCount(); ++row)
            text += "[" + roleAt(*rows, row, "kind").toString().toStdString() + " "
                  + roleAt(*rows, row, "title").toString().toStdString() + " ("
                  + std::to_string(roleAt(*rows, row, "memberCount").toInt()) + ")] ";
        return text;
    }

    // Moves the list's selection to the row with the arrow keys.
    void selectRow(const QQuickItem* view, int row)
    {
        auto* pane = view->property("pane").value<QObject*>();
        auto* selection = pane ? pane->property("selection").value<QObject*>() : nullptr;
        const QAbstractItemModel* rows = rowsOf(view);
        ASSERT_TRUE(selection && rows);
        const QString wanted = roleAt(*rows, row, "rowId").toString();
        ASSERT_FALSE(wanted.isEmpty());
        for (int presses = 0; presses <= rows->rowCount() + 1; ++presses) {
            const QString selected = selection->property("selectedId").toString();
            if (selected == wanted)
                return;
            int index = -1;
            QMetaObject::invokeMethod(selection, "selectedIndex", Q_RETURN_ARG(int, index));
            const QString before = selected;
            key(index >= 0 && index > row ? Qt::Key_Up : Qt::Key_Down);
            ASSERT_TRUE(wait([&] { return selection->property("selectedId").toString() != before; }))
                << "an arrow key moved no selection";
        }
        FAIL() << "the arrow keys never selected row " << row;
    }

    // The compare screen's controller while the review shows one.
    QObject* compareController() const
    {
        QQuickItem* screen = visibleItem(findByType(*m_window, QStringLiteral("StackCompareScreen")));
        return screen ? screen->property("controller").value<QObject*>() : nullptr;
    }

    // Whether an item or popup of that name is on screen.
    bool shown(const QString& objectName) const
    {
        return findObject(*m_window, [&](QObject* object) {
                   return object->objectName() == objectName && object->property("visible").toBool();
               })
            != nullptr;
    }

    // Whether a sheet of that QML type is open over the window.
    bool sheetOpen(const QString& type) const
    {
        return findObject(*m_window, [&](QObject* object) {
                   return typeName(object) == type && object->property("opened").toBool();
               })
            != nullptr;
    }

    // Clicks the enabled item of that name once it is on screen.
    void clickWhenShown(const QString& objectName)
    {
        QQuickItem* item = nullptr;
        ASSERT_TRUE(wait([&] {
            item = visibleItem(findObject(*m_window, [&](QObject* object) {
                auto* candidate = qobject_cast<QQuickItem*>(object);
                return object->objectName() == objectName && candidate && candidate->isVisible() && candidate->isEnabled()
                    && candidate->width() > 0 && candidate->height() > 0;
            }));
            return item != nullptr;
        })) << "\"" << objectName.toStdString() << "\" did not show";
        click(*m_window, *item);
    }

    // The written photos by the uri their folder assets carry.
    std::map<QString, fs::path> filesByURI() const
    {
        std::map<QString, fs::path> files;
        for (const fs::path& file : m_files) {
            if (const auto uri = pq::sources::fileReferenceURI(QString::fromStdString(file.string())))
                files[QString::fromStdString(*uri)] = file;
        }
        return files;
    }

    pq::ui::QmlWarnings m_qmlWarnings;
    fs::path m_home;
    fs::path m_dataHome;
    fs::path m_photos;
    std::vector<fs::path> m_files;
    pq::ui::ScriptedFolderChooser* m_chooser = nullptr;
    std::unique_ptr<pq::test::WindowRig> m_rig;
    QQuickWindow* m_window = nullptr;
};

TEST_F(EndToEnd, AddedBurstsAreScannedReviewedWithKeysAndTheirRejectsGoToTheTrash)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());

    // ---- Add the folder: no photo source yet, so the window asks for
    // access and offers "Add a Folder…".
    ASSERT_TRUE(browserWindow()) << "the content made no browser window";
    ASSERT_TRUE(wait([&] { return findByName(*m_window, QStringLiteral("addFolderButton")) != nullptr; }))
        << "the photo-access prompt with its Add Folder button did not show";
    auto* addFolder = qobject_cast<QQuickItem*>(findByName(*m_window, QStringLiteral("addFolderButton")));
    ASSERT_TRUE(addFolder);
    m_chooser->enqueue(QString::fromStdString(m_photos.string()));
    click(*m_window, *addFolder);
    ASSERT_TRUE(wait([&] { return m_chooser->titles().size() == 1; })) << "the chooser was not asked";
    ASSERT_TRUE(wait([&] { return browserWindow()->hasAnySource(); })) << "the folder did not become a source";

    // ---- The scan: every photo analysed, the burst gathered into a stack.
    ASSERT_TRUE(wait(
        [&] {
            const auto s = session();
            return s && !s->scan().isScanning() && s->scan().groupsWithStacksCount() >= 1
                && browserWindow()->detailState() == pq::ui::browser::BrowserWindowController::DetailState::List;
        },
        kScanLimitMs))
        << "the scan did not end with a stack: " << scanState();
    auto* decisions = session()->decisions().store();
    ASSERT_TRUE(decisions);

    // ---- Open the group: down the levels until one lists the stack.
    m_window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window)) << "focus window: " << (QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->objectName().toStdString() + " " + QGuiApplication::focusWindow()->metaObject()->className() : std::string("none"));
    ASSERT_TRUE(wait([&] { return levelPage() != nullptr; })) << "the detail column shows no root level";
    ASSERT_TRUE(levelPage()) << "the detail column shows no level page of the group list";
    int groupsOpened = 0;
    QQuickItem* view = nullptr;
    for (;;) {
        ASSERT_TRUE(wait([&] {
            view = currentLevelView();
            const QAbstractItemModel* rows = rowsOf(view);
            const QObject* level = view ? view->property("level").value<QObject*>() : nullptr;
            const QObject* structure = level ? level->property("structure").value<QObject*>() : nullptr;
            const QObject* pipeline = level ? level->property("pipeline").value<QObject*>() : nullptr;
            return rows && structure && pipeline && !structure->property("isBuildingStructure").toBool()
                && !pipeline->property("waitingForFirstRows").toBool() && (firstRowOfKind(*rows, QStringLiteral("stack")) >= 0 || firstRowOfKind(*rows, QStringLiteral("group")) >= 0);
        })) << "the level shows neither a group nor a stack: " << rowsText(view);
        // A level's first rows may still change into its stacks.
        if (wait([&] {
                view = currentLevelView();
                return rowsOf(view) && firstRowOfKind(*rowsOf(view), QStringLiteral("stack")) >= 0;
            }, 5000))
            break;
        const QAbstractItemModel& rows = *rowsOf(view);
        ASSERT_LT(groupsOpened, 4) << "no stack below four levels of groups";
        ASSERT_NO_FATAL_FAILURE(selectRow(view, firstRowOfKind(rows, QStringLiteral("group"))));
        key(Qt::Key_Return);
        const QQuickItem* parentView = view;
        ASSERT_TRUE(wait([&] { return currentLevelView() && currentLevelView() != parentView; }))
            << "Return on a group row opened no level";
        ++groupsOpened;
    }
    // One day of photos is one group: the root level is that group's pool
    // and lists the stack itself, so no group level is opened here.

    // ---- Open the stack: its review screen.
    {
        const QAbstractItemModel& rows = *rowsOf(view);
        const int stackRow = firstRowOfKind(rows, QStringLiteral("stack"));
        EXPECT_EQ(roleAt(rows, stackRow, "memberCount").toInt(), 3) << rowsText(view);
        ASSERT_NO_FATAL_FAILURE(selectRow(view, stackRow));
        key(Qt::Key_Return);
    }
    QObject* compare = nullptr;
    ASSERT_TRUE(wait([&] { return (compare = compareController()) != nullptr; }))
        << "Return on the stack row showed no compare screen";
    auto* model = compare->property("model").value<QObject*>();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->property("members").toStringList().size(), 3);

    // ---- Rate with the keys: 1 rejects, 2 keeps, 3 keeps as a favourite,
    // each the photo in focus.
    std::map<int, QString> rated;
    for (const auto& [pressed, rating] : {std::pair{Qt::Key_1, -1}, std::pair{Qt::Key_2, 0}, std::pair{Qt::Key_3, 1}}) {
        ASSERT_TRUE(wait([&] {
            return !model->property("rail").value<QObject*>()->property("focusedMember").toString().isEmpty() && !compare->property("presentation").value<QObject*>()->property("decisionSlideActive").toBool()
                && !compare->property("prompt").value<QObject*>()->property("destinationSetupShown").toBool();
        })) << "no photo in focus for the rating " << rating;
        const QString uri = model->property("rail").value<QObject*>()->property("focusedMember").toString();
        key(pressed);
        ASSERT_TRUE(wait([&] {
            // The model publishes the Rating; the files keep -1, 0 and 1.
            const QVariant given = model->property("ratings").toMap().value(uri);
            return given.isValid() && given.toInt() == static_cast<int>(*pq::decisions::ratingFromStored(rating));
        })) << "the key gave " << uri.toStdString() << " no rating " << rating;
        rated[rating] = uri;
        if (rating == -1) {
            // The first reject of a folder photo asks where the folders'
            // rejects go: the Trash.
            ASSERT_TRUE(wait([&] { return compare->property("prompt").value<QObject*>()->property("destinationSetupShown").toBool(); }))
                << "the first reject asked for no destination";
            ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("recoverableDeleteCard")));
            ASSERT_TRUE(wait([&] { return !compare->property("prompt").value<QObject*>()->property("destinationSetupShown").toBool(); }));
            EXPECT_TRUE(platform().boolean(QStringLiteral("rejectDestination.local.folders.configured")));
        }
    }
    EXPECT_EQ(decisions->pendingDeleteOrder(), std::vector<std::string>{rated[-1].toStdString()});
    EXPECT_EQ(decisions->pendingKeepOrder().size(), 2u);

    // A finished stack moves on; the queue of one ends on the list.
    ASSERT_TRUE(wait([&] { return compareController() == nullptr && currentLevelView() == view; }))
        << "the finished stack did not return to its list";

    // ---- Commit the rejects from the list's Rejected rail.
    const std::map<QString, fs::path> fileOf = filesByURI();
    ASSERT_EQ(fileOf.count(rated[-1]), 1u) << "the rejected photo is none of the written files";
    const fs::path rejected = fileOf.at(rated[-1]);
    const auto rejectedSize = fs::file_size(rejected);
    ASSERT_TRUE(findByName(*m_window, QStringLiteral("rejectedRail"))) << "the list's level shows no Rejected rail";
    ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("commitButton")));
    ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("confirmCommit")));
    ASSERT_TRUE(wait([&] { return shown(QStringLiteral("commitSummary")) || session()->commits().commitError().has_value(); }))
        << "the commit ended in neither a summary nor an error";
    ASSERT_FALSE(session()->commits().commitError().has_value()) << session()->commits().commitError()->toStdString();
    ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("summaryOk")));

    // ---- The rejected file is in the Trash, with its .trashinfo.
    EXPECT_FALSE(fs::exists(rejected));
    std::optional<fs::path> trashed;
    if (fs::exists(trashInfo())) {
        for (const auto& entry : fs::directory_iterator(trashInfo())) {
            if (entry.path().extension() == ".trashinfo" && trashedPath(entry.path()) == rejected.string())
                trashed = trashFiles() / entry.path().stem();
        }
    }
    ASSERT_TRUE(trashed) << "no .trashinfo names " << rejected;
    ASSERT_TRUE(fs::exists(*trashed));
    EXPECT_EQ(fs::file_size(*trashed), rejectedSize);
    // The kept photos stay where they were.
    EXPECT_TRUE(fs::exists(fileOf.at(rated[0])));
    EXPECT_TRUE(fs::exists(fileOf.at(rated[1])));

    // ---- The decisions no longer stage it; the keeps stay.
    EXPECT_TRUE(decisions->pendingDeleteOrder().empty());
    const std::string rejectedName = rejected.filename().string();
    const auto liveRatingsNaming = [](const nlohmann::json& file, const std::string& name) {
        std::vector<int> ratings;
        for (const auto& asset : file.value("assets", nlohmann::json::array())) {
            if (!asset.value("tombstone", false) && asset.at("identity").dump().find(name) != std::string::npos)
                ratings.push_back(asset.value("rating", 0));
        }
        return ratings;
    };
    nlohmann::json stored;
    ASSERT_TRUE(wait([&] {
        const auto files = storedDecisions();
        if (!files)
            return false;
        stored = *files;
        return liveRatingsNaming(stored, rejectedName).empty();
    })) << "review-decisions.json still stages " << rejectedName << ": " << stored.dump();
    EXPECT_EQ(liveRatingsNaming(stored, fileOf.at(rated[0]).filename().string()), std::vector<int>{0});
    EXPECT_EQ(liveRatingsNaming(stored, fileOf.at(rated[1]).filename().string()), std::vector<int>{1});

    // ---- The list's toolbar opens the application's statistics and
    // settings screens, the ones the composition root hands in.
    ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("cleanupStatsButton")));
    ASSERT_TRUE(wait([&] { return sheetOpen(QStringLiteral("CleanupStatsSheet")); }))
        << "Cleanup Stats opened no statistics screen";
    key(Qt::Key_Escape);
    ASSERT_TRUE(wait([&] { return !sheetOpen(QStringLiteral("CleanupStatsSheet")); }));
    ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("viewOptionsButton")));
    ASSERT_NO_FATAL_FAILURE(clickWhenShown(QStringLiteral("settings")));
    ASSERT_TRUE(wait([&] { return sheetOpen(QStringLiteral("AppSettingsSheet")); })) << "Settings… opened no settings screen";
    // The window's session made the settings' list of sources.
    EXPECT_FALSE(root().settings().library()->destinationRows().isEmpty());
    key(Qt::Key_Escape);
    ASSERT_TRUE(wait([&] { return !sheetOpen(QStringLiteral("AppSettingsSheet")); }));
}

} // namespace
