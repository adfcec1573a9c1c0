// The folder chooser and the alert presenter: their request protocol, their
// scripted stand-ins, and the real dialogs in a window.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSignalSpy>

#include "quicktestwindow.h"
#include "support/eventually.h"
#include "support/taskrun.h"
#include "ui/common/alertpresenter.h"
#include "ui/common/folderchooser.h"
#include "ui/common/scriptedalertpresenter.h"
#include "ui/common/scriptedfolderchooser.h"

using pq::ui::AlertPresenter;
using pq::ui::FolderChooser;

// Follows one request through the protocol: chooseFolder emits requested with an id, and answer
// with that id completes the task with a local path.
TEST(FolderChooser, AnswersTheRequestWithTheChosenFolder)
{
    FolderChooser chooser(nullptr);
    QList<QVariantList> requests;
    QObject::connect(&chooser, &FolderChooser::requested, &chooser,
                     [&](int id, const QString& title, const QString& start, const QString& acceptLabel) {
                         requests.append({id, title, start, acceptLabel});
                     });
    // A QCoro task starts running when it is called, so the request has already been emitted
    // before anything awaits the result.
    auto chosen = chooser.chooseFolder(QStringLiteral("Add Folder"), QStringLiteral("/home/me/Pictures"), QStringLiteral("Choose"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0][1].toString(), QStringLiteral("Add Folder"));
    // The start folder goes in as a path but reaches the dialog as a file URL.
    EXPECT_EQ(requests[0][2].toString(), QStringLiteral("file:///home/me/Pictures"));
    EXPECT_EQ(requests[0][3].toString(), QStringLiteral("Choose"));
    // An answer with an unknown id must leave the request open. If it were accepted, the task
    // would finish with /elsewhere.
    chooser.answer(requests[0][0].toInt() + 1, QUrl::fromLocalFile(QStringLiteral("/elsewhere")));
    chooser.answer(requests[0][0].toInt(), QUrl::fromLocalFile(QStringLiteral("/home/me/Pictures/Trip")));
    EXPECT_EQ(pq::test::run(std::move(chosen)), QStringLiteral("/home/me/Pictures/Trip"));
}

TEST(FolderChooser, CancellingAnswersNothing)
{
    FolderChooser chooser(nullptr);
    int id = 0;
    QObject::connect(&chooser, &FolderChooser::requested, &chooser, [&](int requestId, const QString&, const QString&) { id = requestId; });
    auto chosen = chooser.chooseFolder(QStringLiteral("Add Folder"), {});
    // An empty URL is how the dialog reports cancelling; the task then yields nullopt rather than
    // an empty path.
    chooser.answer(id, QUrl());
    EXPECT_EQ(pq::test::run(std::move(chosen)), std::nullopt);
}

TEST(FolderChooser, WithoutADialogOrWithOneOpenNothingIsChosen)
{
    FolderChooser chooser(nullptr);
    // Nothing is connected to requested yet, so no answer could ever come. The call has to finish
    // by itself instead of waiting.
    EXPECT_EQ(pq::test::run(chooser.chooseFolder(QStringLiteral("Add Folder"), {})), std::nullopt);

    int requests = 0;
    QObject::connect(&chooser, &FolderChooser::requested, &chooser, [&](int, const QString&, const QString&) { ++requests; });
    auto first = chooser.chooseFolder(QStringLiteral("Add Folder"), {});
    // A second call while the first is open is turned down at once: it emits no request and leaves
    // the first one waiting.
    EXPECT_EQ(pq::test::run(chooser.chooseFolder(QStringLiteral("Again"), {})), std::nullopt);
    EXPECT_EQ(requests, 1);
    // The literal 1 is the id of the first request emitted; the earlier call without a listener
    // used up no id.
    chooser.answer(1, QUrl::fromLocalFile(QStringLiteral("/a")));
    EXPECT_EQ(pq::test::run(std::move(first)), QStringLiteral("/a"));
}

TEST(FolderChooser, ATypedPathNamesAFolderOnlyWhenThereIsOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Trip/day 1")));
    // A path that exists but is a file, to tell "exists" from "is a folder".
    QFile file(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString trip = QDir(dir.path()).absoluteFilePath(QStringLiteral("Trip"));
    const QString day = trip + QStringLiteral("/day 1");
    // current is the folder a relative entry is resolved against. An empty expected means that the
    // typed text names no folder.
    struct Case {
        QString typed;
        QString current;
        QString expected;
    };
    // Surrounding spaces, a trailing slash and ".." are cleaned away, so "Trip/day 1/.." gives
    // Trip. The entry "day 1" resolves to Trip/day 1 when current is Trip, but yields nothing when
    // current is empty. File URLs and "~" are accepted; a file, a missing path and empty text are
    // not, the last even with a current folder.
    const Case cases[] = {
        {trip, {}, trip},
        {QStringLiteral("  ") + trip + QStringLiteral("/ "), {}, trip},
        {trip + QStringLiteral("/day 1/.."), {}, trip},
        {QStringLiteral("day 1"), trip, day},
        {QUrl::fromLocalFile(day).toString(), {}, day},
        {QStringLiteral("~"), {}, QDir::homePath()},
        {dir.filePath(QStringLiteral("notes.txt")), {}, {}},
        {dir.filePath(QStringLiteral("missing")), {}, {}},
        {QStringLiteral("day 1"), {}, {}},
        {QString(), trip, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FolderChooser::typedFolder(c.typed, c.current), c.expected) << c.typed.toStdString();
    EXPECT_EQ(FolderChooser::parentFolder(day), trip);
    // The root is its own parent, so going up repeatedly stops there.
    EXPECT_EQ(FolderChooser::parentFolder(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(FolderChooser::folderName(day), QStringLiteral("day 1"));
    // The space in "day 1" makes this round trip check that URL encoding is undone.
    EXPECT_EQ(FolderChooser::localPath(FolderChooser::folderUrl(day)), day);
}

TEST(FolderChooser, TheScriptedChooserAnswersInOrder)
{
    pq::ui::ScriptedFolderChooser chooser(nullptr);
    chooser.enqueue(QStringLiteral("/photos/one"));
    // A queued nullopt plays the user cancelling.
    chooser.enqueue(std::nullopt);
    EXPECT_EQ(pq::test::run(chooser.chooseFolder(QStringLiteral("Add Folder"), {})), QStringLiteral("/photos/one"));
    EXPECT_EQ(pq::test::run(chooser.chooseFolder(QStringLiteral("Add Folder"), {})), std::nullopt);
    EXPECT_EQ(pq::test::run(chooser.chooseFolder(QStringLiteral("Add Folder"), {})), std::nullopt) << "an empty script cancels";
    // Titles are recorded for the call that found the script empty as well.
    EXPECT_EQ(chooser.titles().size(), 3);
}

TEST(AlertPresenter, AlertsShowOneAfterTheOtherAndReturnWhenDismissed)
{
    AlertPresenter presenter(nullptr);
    // This connection also plays the part of the dialog. With nothing connected, present returns
    // at once, as the next test shows, and no alert would stay up to be checked.
    QSignalSpy current(&presenter, &AlertPresenter::currentChanged);
    bool firstDone = false;
    bool secondDone = false;
    // Named: a coroutine lambda's captures live in the lambda object.
    auto presentFirst = [&]() -> QCoro::Task<void> {
        co_await presenter.present(QStringLiteral("Folder not added"), QStringLiteral("That folder is your home folder."));
        firstDone = true;
    };
    auto presentSecond = [&]() -> QCoro::Task<void> {
        co_await presenter.present(QStringLiteral("Commit failed"), QStringLiteral("The Trash is not available."));
        secondDone = true;
    };
    // Both coroutines run up to their co_await when called, so the order of these two lines is the
    // order of the queue.
    auto first = presentFirst();
    auto second = presentSecond();
    EXPECT_TRUE(presenter.showing());
    EXPECT_EQ(presenter.title(), QStringLiteral("Folder not added"));
    EXPECT_EQ(presenter.message(), QStringLiteral("That folder is your home folder."));

    // Dismissing brings up the next alert within the call, so its title can be read before the
    // first task is run to its end.
    presenter.dismiss();
    EXPECT_EQ(presenter.title(), QStringLiteral("Commit failed"));
    pq::test::run(std::move(first));
    EXPECT_TRUE(firstDone);
    // Only the dismissed alert's caller resumes; the second keeps waiting until its own alert is
    // dismissed.
    EXPECT_FALSE(secondDone);

    presenter.dismiss();
    EXPECT_FALSE(presenter.showing());
    pq::test::run(std::move(second));
    EXPECT_TRUE(secondDone);
    // Dismissing with nothing showing has no effect.
    presenter.dismiss();
    EXPECT_FALSE(presenter.showing());
}

TEST(AlertPresenter, WithoutADialogItReturnsAtOnce)
{
    AlertPresenter presenter(nullptr);
    pq::test::run(presenter.present(QStringLiteral("Title"), QStringLiteral("Message")));
    EXPECT_FALSE(presenter.showing());

    // The scripted presenter shows nothing: it records the alert and lets the caller go on.
    pq::ui::ScriptedAlertPresenter scripted(nullptr);
    pq::test::run(scripted.present(QStringLiteral("Title"), QStringLiteral("Message")));
    ASSERT_EQ(scripted.alerts().size(), 1);
    EXPECT_EQ(scripted.alerts()[0].message, QStringLiteral("Message"));
}

namespace {

// Searches depth first and returns the first visible button with this text, or null. A hidden item
// ends the search of its whole subtree. The class check is needed because a button's inner label
// can carry the same text, and the caller wants the button itself for its size and focus. The item
// stays owned by the scene.
QQuickItem* visibleItemWithText(QQuickItem* root, const QString& text)
{
    if (!root->isVisible())
        return nullptr;
    if (root->property("text").toString() == text && root->inherits("QQuickAbstractButton"))
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = visibleItemWithText(child, text))
            return found;
    }
    return nullptr;
}

// Builds a second CommonServices around a real presenter and chooser, and installs it on an engine
// of its own. The other parts are borrowed from the base fixture, so that one must be set up first
// and torn down last.
class DialogsInWindow : public pq::test::QmlFixture {
protected:
    void SetUp() override
    {
        QmlFixture::SetUp();
        // The real presenter and chooser, not the scripted ones.
        m_presenter = new AlertPresenter(&engine());
        // Like the presenter, the chooser gets the base fixture's engine as parent. The raw
        // pointers in this class do not own them.
        m_chooser = new FolderChooser(&engine());
        pq::ui::CommonServices::Parts parts{&services().theme(), &services().defaults(), &services().notifications(), m_chooser, m_presenter};
        parts.helpState = &services().helpState();
        parts.symbols = &services().symbols();
        parts.keyMonitor = &services().keyMonitor();
        parts.settings = &services().settings();
        m_real = std::make_unique<pq::ui::CommonServices>(parts);
        m_engine = std::make_unique<QQmlEngine>();
        m_real->install(*m_engine);
    }
    void TearDown() override
    {
        // The reverse of the order in which they were made: the window's items need their engine,
        // the engine's QML uses the services, and the services point into the base fixture.
        m_window.reset();
        m_engine.reset();
        m_real.reset();
        QmlFixture::TearDown();
    }

    // Loads a window holding both dialogs and waits until it is on screen. Returns null after
    // recording a failure if the QML does not load, so callers assert on the result. The fixture
    // keeps ownership.
    QQuickWindow* open()
    {
        QQmlComponent component(m_engine.get());
        component.setData(R"(
import QtQuick
import QtQuick.Controls
import Pelloquintar.Common
ApplicationWindow {
    width: 640; height: 480
    AlertDialog {}
    FolderChooserDialog { objectName: "chooser" }
}
)", QUrl(QStringLiteral("qrc:/test/dialogs.qml")));
        m_window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!m_window) {
            // ADD_FAILURE rather than an ASSERT macro, because those return void and cannot be
            // used in a function that returns a pointer.
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        m_window->show();
        // Simulated clicks, keys and focus depend on a window that is really exposed.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        return m_window.get();
    }

    AlertPresenter* m_presenter = nullptr;
    FolderChooser* m_chooser = nullptr;
    // Declared in the order of creation, so that destruction by the members alone would also take
    // the window first and the services last.
    std::unique_ptr<pq::ui::CommonServices> m_real;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

} // namespace

TEST_F(DialogsInWindow, TheAlertShowsItsTextsAndOkDismissesIt)
{
    QQuickWindow* window = open();
    ASSERT_TRUE(window);
    bool done = false;
    auto present = [&]() -> QCoro::Task<void> {
        co_await m_presenter->present(QStringLiteral("Folder not added"), QStringLiteral("That folder holds no photos."));
        done = true;
    };
    auto shown = present();
    QQuickItem* ok = nullptr;
    // The dialog may take a few turns of the event loop to appear, so the search is repeated until
    // it finds the button. The same expression stores it for the click below.
    PQ_ASSERT_EVENTUALLY((ok = visibleItemWithText(window->contentItem(), QStringLiteral("OK"))));
    // The click position is in window coordinates, hence the button's centre is mapped to the
    // scene.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2)).toPoint());
    PQ_ASSERT_EVENTUALLY(done);
    EXPECT_FALSE(m_presenter->showing());
}

TEST_F(DialogsInWindow, ReturnDismissesTheAlertWhoseOkHasTheFocusRing)
{
    QQuickWindow* window = open();
    ASSERT_TRUE(window);
    int done = 0;
    // title is taken by value so that the coroutine keeps its own copy. A reference would dangle
    // once the caller's temporary string is gone.
    auto present = [&](QString title) -> QCoro::Task<void> {
        co_await m_presenter->present(title, QStringLiteral("That folder holds no photos."));
        ++done;
    };
    auto first = present(QStringLiteral("Folder not added"));
    // Queued behind the first, so the loop also checks that focus comes back to OK for an alert
    // that follows another.
    auto second = present(QStringLiteral("Folder not read"));
    for (int shown = 0; shown < 2; ++shown) {
        SCOPED_TRACE(shown);
        QQuickItem* ok = nullptr;
        // Finding the button is not enough: Return goes to the item with active focus, so the wait
        // covers that as well.
        PQ_ASSERT_EVENTUALLY((ok = visibleItemWithText(window->contentItem(), QStringLiteral("OK"))) && ok->hasActiveFocus());
        EXPECT_TRUE(ok->property("visualFocus").toBool()) << "OK shows no focus ring";
        QTest::keyClick(window, Qt::Key_Tab);
        EXPECT_TRUE(ok->hasActiveFocus()) << "Tab left the one button";
        QTest::keyClick(window, Qt::Key_Return);
        // One Return ends one alert: done is 1 after the first pass and 2 after the second. A key
        // press that dismissed both would break the first count.
        PQ_ASSERT_EVENTUALLY(done == shown + 1);
    }
    PQ_ASSERT_EVENTUALLY(!m_presenter->showing());
}

TEST_F(DialogsInWindow, AFolderRequestOpensTheFolderDialogAndItsRejectionAnswersNothing)
{
    QQuickWindow* window = open();
    ASSERT_TRUE(window);
    // The outer optional says whether the call has returned, the inner one whether a folder was
    // chosen. Cancelling therefore gives a set outer value that holds nullopt.
    std::optional<std::optional<QString>> answer;
    auto choose = [&]() -> QCoro::Task<void> {
        answer = co_await m_chooser->chooseFolder(QStringLiteral("Add Folder"), {}, QStringLiteral("Choose"));
    };
    auto chosen = choose();
    QObject* dialog = nullptr;
    for (QObject* object : window->findChildren<QObject*>()) {
        if (object->objectName() == QStringLiteral("folderDialog"))
            dialog = object;
    }
    ASSERT_TRUE(dialog);
    PQ_ASSERT_EVENTUALLY(dialog->property("visible").toBool());
    EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Add Folder"));
    EXPECT_EQ(dialog->property("acceptLabel").toString(), QStringLiteral("Choose"));
    // Stands for the user cancelling, and must finish the waiting coroutine rather than leave it
    // suspended.
    QMetaObject::invokeMethod(dialog, "reject");
    PQ_ASSERT_EVENTUALLY(answer.has_value());
    EXPECT_EQ(*answer, std::nullopt);
}

// Return has two meanings, decided by the selection. The test starts in Trip, enters its only
// subfolder with the first Return and accepts that folder with the second.
TEST_F(DialogsInWindow, ReturnInTheFolderDialogGoesIntoTheSelectedFolderElseChoosesTheOneShown)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Trip/day 1")));
    const QString trip = QDir(dir.path()).absoluteFilePath(QStringLiteral("Trip"));
    QQuickWindow* window = open();
    ASSERT_TRUE(window);
    std::optional<std::optional<QString>> answer;
    auto choose = [&]() -> QCoro::Task<void> {
        answer = co_await m_chooser->chooseFolder(QStringLiteral("Add Folder"), trip,
                                                  QStringLiteral("Add Folder"));
    };
    auto chosen = choose();
    QObject* dialog = nullptr;
    for (QObject* object : window->findChildren<QObject*>()) {
        if (object->objectName() == QStringLiteral("folderDialog"))
            dialog = object;
    }
    ASSERT_TRUE(dialog);
    PQ_ASSERT_EVENTUALLY(dialog->property("opened").toBool());
    // Puts the dialog in Trip explicitly, so the key presses start from a known folder.
    QMetaObject::invokeMethod(dialog, "show", Q_ARG(QString, trip));
    ASSERT_EQ(dialog->property("folderPath").toString(), trip);
    // The list keeps the focus; its one row selected, Return goes in.
    auto* list = window->findChild<QQuickItem*>(QStringLiteral("folderList"));
    ASSERT_TRUE(list);
    // The rows may arrive after the folder is shown. Pressing Down on a list that is still empty
    // would select nothing.
    PQ_ASSERT_EVENTUALLY(list->property("count").toInt() == 1);
    QTest::keyClick(window, Qt::Key_Down);
    PQ_ASSERT_EVENTUALLY(dialog->property("selectedPath").toString() == trip + QStringLiteral("/day 1"));
    QTest::keyClick(window, Qt::Key_Return);
    PQ_ASSERT_EVENTUALLY(dialog->property("folderPath").toString() == trip + QStringLiteral("/day 1"));
    // Going into a folder must leave the request open.
    EXPECT_FALSE(answer.has_value());
    // Nothing selected in it: Return chooses the folder shown.
    QTest::keyClick(window, Qt::Key_Return);
    PQ_ASSERT_EVENTUALLY(answer.has_value());
    // The answer is the folder reached by navigating, not the start folder passed to chooseFolder.
    EXPECT_EQ(*answer, trip + QStringLiteral("/day 1"));
}

