// pelloquintar-shot: renders a named screen of the window into a PNG file,
// offscreen with the software scene graph, over fixtures (in-memory
// defaults, scripted dialogs, made-up photos) instead of the user's data.
//
//   pelloquintar-shot --list
//       every screen, one a line: "<name> <width>x<height>"
//   pelloquintar-shot --screen NAME --out FILE.png [--dark]
//       the screen at its size, light or dark; exits 1 when it cannot be
//       made, 3 when its QML warned (the picture is still written)
//
// A UI library adds screens with pq_add_shots (cmake/Pelloquintar.cmake) and
// a function that fills the ShotRegistry (tests/ui/common/fixtures/shotregistry.h).
// Screens render with motion reduced, so that they show their final state.
#include <cstdio>
#include <functional>
#include <memory>

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include "platform/core/clock.h"
#include "platform/core/executors.h"
#include "sources/thumbnails/photothumbnailloader.h"
#include "tests/ui/common/fixtures/fixturephotos.h"
#include "tests/ui/common/fixtures/shotregistry.h"
#include "ui/common/commonservices.h"
#include "ui/common/qmlsetup.h"
#include "ui/common/theme.h"

namespace pq::shot {
void addAllShots(ui::ShotRegistry& shots);
}

namespace {

using namespace pq;

bool anyImageLoading(QQuickItem* item)
{
    // QQuickImageBase's status: Loading is 2.
    if (item->inherits("QQuickImageBase") && item->property("status").toInt() == 2)
        return true;
    const auto children = item->childItems();
    return std::any_of(children.begin(), children.end(), anyImageLoading);
}

// Lets the window settle: the fixture's screen ready, pictures loaded,
// layouts and bindings done.
void settle(QQuickWindow& window, const std::function<bool()>& ready)
{
    if (ready) {
        QDeadlineTimer readyBy(60000);
        while (!ready() && !readyBy.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (readyBy.hasExpired())
            std::fprintf(stderr, "pelloquintar-shot: the screen never became ready; taking the picture anyway\n");
    }
    QDeadlineTimer deadline(15000);
    int quietRounds = 0;
    while (quietRounds < 5 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        quietRounds = anyImageLoading(window.contentItem()) ? 0 : quietRounds + 1;
    }
    if (deadline.hasExpired())
        std::fprintf(stderr, "pelloquintar-shot: pictures still loading; taking the picture anyway\n");
}

int render(const ui::ShotScreen& screen, const QString& out, bool dark)
{
    auto services = ui::CommonServices::inMemory(platform::Clock::system());
    services->theme().setDark(dark);
    services->theme().setReduceMotion(true);
    ui::FixturePhotos photos;
    services->setThumbnailSource(photos.loader(), photos.resolver());

    int warnings = 0;
    int status = 0;
    {
        QQmlEngine engine;
        QObject::connect(&engine, &QQmlEngine::warnings, [&warnings](const QList<QQmlError>& list) { warnings += list.size(); });
        services->install(engine);
        QObject owner;
        ui::ShotContext context{engine, *services, photos, owner, dark, {}};
        const QVariantMap initial = screen.fixture ? screen.fixture(context) : QVariantMap();

        QQmlComponent component(&engine, screen.source);
        // Qt 6.4 crashes when a component that failed to compile is given
        // initial properties: report the errors instead.
        std::unique_ptr<QObject> object(component.isError() ? nullptr : component.createWithInitialProperties(initial));
        if (!object) {
            for (const QQmlError& error : component.errors())
                std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
            return 1;
        }
        std::unique_ptr<QQuickWindow> host;
        QQuickWindow* window = qobject_cast<QQuickWindow*>(object.get());
        if (!window) {
            auto* item = qobject_cast<QQuickItem*>(object.get());
            if (!item) {
                std::fprintf(stderr, "pelloquintar-shot: %s is neither an Item nor a Window\n", qPrintable(screen.source.toString()));
                return 1;
            }
            host = std::make_unique<QQuickWindow>();
            host->setColor(services->theme().windowBackground());
            item->setParentItem(host->contentItem());
            item->setSize(screen.size);
            window = host.get();
        }
        services->theme().applyPalette(window);
        window->resize(screen.size);
        window->show();
        settle(*window, context.ready);

        const QImage picture = window->grabWindow();
        if (picture.isNull() || !picture.save(out, "PNG")) {
            std::fprintf(stderr, "pelloquintar-shot: cannot write %s\n", qPrintable(out));
            status = 1;
        }
        window->hide();
        object.reset();
        host.reset();
    }
    // Thumbnails may still be painted for pictures nobody waits for.
    photos.loader().finishLoadsBeforeExit();
    platform::finishWorkBeforeExit();
    if (status == 0 && warnings > 0) {
        std::fprintf(stderr, "pelloquintar-shot: %s: %d QML warning(s)\n", qPrintable(screen.name), warnings);
        status = 3;
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // Fixtures may write through the application's standard stores (its
    // settings, its data folder): keep those in a folder of this run, never
    // the user's.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "pelloquintar-shot: cannot make a temporary folder\n");
        return 1;
    }
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
        const QString path = home.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(path);
        qputenv(name, QFile::encodeName(path));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::configureQuickControls(true);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pelloquintar-shot"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders a named screen of Pelloquintar into a PNG file."));
    parser.addHelpOption();
    const QCommandLineOption list(QStringLiteral("list"), QStringLiteral("List the screens with their sizes."));
    const QCommandLineOption screenOption(QStringLiteral("screen"), QStringLiteral("The screen to render."), QStringLiteral("name"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("The PNG file to write."), QStringLiteral("file"));
    const QCommandLineOption darkOption(QStringLiteral("dark"), QStringLiteral("Render in dark mode."));
    parser.addOptions({list, screenOption, outOption, darkOption});
    parser.process(app);

    ui::ShotRegistry shots;
    shot::addAllShots(shots);

    if (parser.isSet(list)) {
        for (const ui::ShotScreen& screen : shots.screens())
            std::printf("%s %dx%d\n", qPrintable(screen.name), screen.size.width(), screen.size.height());
        return 0;
    }
    if (!parser.isSet(screenOption) || !parser.isSet(outOption)) {
        std::fprintf(stderr, "pelloquintar-shot: give --list, or --screen NAME --out FILE.png [--dark]\n");
        return 2;
    }
    const ui::ShotScreen* screen = shots.find(parser.value(screenOption));
    if (!screen) {
        std::fprintf(stderr, "pelloquintar-shot: no screen named %s (see --list)\n", qPrintable(parser.value(screenOption)));
        return 2;
    }
    return render(*screen, parser.value(outOption), parser.isSet(darkOption));
}
