// The application window as it opens, with its Help menu open, and the help
// explainer over it at each of its pages; and the window over a small photo
// library, its root level analysed.
#include "app/contentcontroller.h"
#include "tests/ui/common/fixtures/shotregistry.h"
#include "tools/shot/screens/app/librarywindow.h"

namespace pq::app {

namespace {

std::function<QVariantMap(ui::ShotContext&)> window(QVariantMap extra)
{
    return [extra](ui::ShotContext& context) {
        // No browser model: the window's chrome and menus without content.
        QVariantMap properties = extra;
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
    shots.add({QStringLiteral("browser.list"), size, windowSource, [](ui::ShotContext& context) {
                   auto* fixture = new LibraryWindowFixture(context);
                   return QVariantMap{{QStringLiteral("content"), QVariant::fromValue(fixture->content())},
                                      {QStringLiteral("openHelpMenu"), false}};
               }});
    for (int page = 0; page < 4; ++page)
        shots.add({QStringLiteral("app.explainer-%1").arg(page + 1), size, explainerSource,
                   window({{QStringLiteral("startPage"), page}})});
}

} // namespace pq::app
