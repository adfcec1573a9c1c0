// The application window as it opens, with its Help menu open, and the help
// explainer over it at each of its pages (for the library and for a
// folder); the window over a small photo library, its root level analysed,
// and the same with the line of a wait for another process; and the alert
// of a damaged decisions file.
#include "app/contentcontroller.h"
#include "app/storeproblemalert.h"
#include "app/storewaitnotice.h"
#include "storage/stores/storeproblems.h"
#include "tests/ui/common/fixtures/shotregistry.h"
#include "tools/shot/screens/app/librarywindow.h"

namespace pq::app {

namespace {

// Wraps a fixed set of initial properties into the fixture callback a screen is registered with.
// Nothing is built here: render calls the callback later, and only for the one screen asked for.
// The map is captured by value because the temporary that addAppShots passes in is gone by then.
std::function<QVariantMap(ui::ShotContext&)> window(QVariantMap extra)
{
    return [extra](ui::ShotContext& context) {
        // No browser model: the window's chrome and menus without content.
        QVariantMap properties = extra;
        // The content controller goes to QML as a bare pointer, so its lifetime rests on
        // context.owner, which render destroys only after the window object. Inserting after the
        // copy of extra means that a "content" entry in extra would be replaced.
        properties.insert(QStringLiteral("content"),
                          QVariant::fromValue(new ContentController(ContentController::ModelFactory(), &context.owner)));
        return properties;
    };
}

} // namespace

void addAppShots(ui::ShotRegistry& shots)
{
    const QSize size(1100, 720);
    const QUrl windowSource(QStringLiteral("qrc:/shots/app_shots/Window.qml"));
    shots.add({QStringLiteral("app.window"), size, windowSource, window({{QStringLiteral("openHelpMenu"), false}})});
    shots.add({QStringLiteral("app.help-menu"), size, windowSource, window({{QStringLiteral("openHelpMenu"), true}})});
    const QUrl explainerSource(QStringLiteral("qrc:/shots/app_shots/Explainer.qml"));
    // The fixture is not leaked: its constructor makes it a child of context.owner, so it outlives
    // the window. It also sets context.ready, which makes the shot wait (up to a minute) for the
    // library to be scanned before the picture is taken.
    shots.add({QStringLiteral("browser.list"), size, windowSource, [](ui::ShotContext& context) {
                   auto* fixture = new LibraryWindowFixture(context);
                   return QVariantMap{{QStringLiteral("content"), QVariant::fromValue(fixture->content())},
                                      {QStringLiteral("openHelpMenu"), false}};
               }});
    // Builds a library of its own rather than sharing that of browser.list, since one run renders
    // one screen. The notice is filled before the QML exists, so the window finds the waiting line
    // already set when it is created.
    shots.add({QStringLiteral("app.storeWait"), size, windowSource, [](ui::ShotContext& context) {
                   auto* fixture = new LibraryWindowFixture(context);
                   auto* notice = new StoreWaitNotice(&context.owner);
                   notice->showWaitingFor(QStringLiteral("another Pelloquintar process (process 48213)"));
                   return QVariantMap{{QStringLiteral("content"), QVariant::fromValue(fixture->content())},
                                      {QStringLiteral("openHelpMenu"), false},
                                      {QStringLiteral("storeWait"), QVariant::fromValue(notice)}};
               }});
    // startPage counts from 0 and the screen names from 1: page 0 is app.explainer-1 and page 3 is
    // app.explainer-4. Each page is registered twice, without and with forFolder, which gives
    // eight screens.
    for (int page = 0; page < 4; ++page) {
        shots.add({QStringLiteral("app.explainer-%1").arg(page + 1), size, explainerSource,
                   window({{QStringLiteral("startPage"), page}})});
        shots.add({QStringLiteral("app.explainer-folder-%1").arg(page + 1), size, explainerSource,
                   window({{QStringLiteral("startPage"), page}, {QStringLiteral("forFolder"), true}})});
    }
    shots.add({QStringLiteral("app.storeProblem"), size, windowSource, [](ui::ShotContext& context) {
                   auto* board = new storage::StoreProblems(&context.owner);
                   storage::StoreProblems::Problem damaged;
                   damaged.kind = storage::StoreProblems::Kind::setAside;
                   damaged.file = QStringLiteral("/home/ana/.local/share/Pelloquintar/Cache/apple.photos/review-decisions.json");
                   damaged.title = QStringLiteral("Your review decisions were damaged");
                   damaged.message = QStringLiteral("Your review decisions were damaged.");
                   // A callback that does nothing, so that marking the problem as seen has no
                   // effect beyond the picture.
                   damaged.onSeen = [] {};
                   board->report(damaged);
                   // No handle comes back from report, so the file and kind given here must be the
                   // reported ones: they tie the long text and the button's label to that problem.
                   board->describe(damaged.file, damaged.kind,
                                   QStringLiteral("Your review decisions file was damaged. 252 photo decisions and 55 "
                                                  "stack decisions could be read and are in use; the damaged file was "
                                                  "set aside as it was. No photos are committed until you go ahead "
                                                  "with the decisions that were read."),
                                   QStringLiteral("File: ") + damaged.file, QStringLiteral("Use the Decisions Read"));
                   auto* alert = new StoreProblemAlert(*board, &context.owner);
                   // Calls the factory and then at once the callback it returns, to start from the
                   // same content and closed Help menu as app.window; the alert is added to that
                   // map.
                   QVariantMap properties = window({{QStringLiteral("openHelpMenu"), false}})(context);
                   properties.insert(QStringLiteral("storeProblems"), QVariant::fromValue(alert));
                   return properties;
               }});
}

} // namespace pq::app
