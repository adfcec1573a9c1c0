// Flicking a list of 2,000 rows: the list pane over fixture rows (groups,
// stacks with badges, single photos; made-up photos behind the thumbnail
// provider) in an offscreen window, scrolled 40 pixels a frame from top to
// bottom. The intervals between swapped frames are reported as p50, p95
// and max (ms); each iteration is one flick; first_frame_ms is the list's
// first appearance, from the window's creation with its rows to its first
// swapped frame (a screenful of delegates and the cache buffer's at once).
// BM_FillEmptyList times the rows arriving in the list already on screen
// and empty, with delegates made afresh (fill_cpu_p50_ms: the main thread's
// CPU time, steadier than the wall clock on a busy machine).
// The offscreen platform does not pace frames to a display, so an interval
// is the whole work of one frame (scroll, new delegates, covers, drawing):
// at or under 16.7 ms a 60 Hz display drops no frame.
#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include "bench/support/listrows.h"
#include "bench/support/threadtime.h"
#include "platform/core/clock.h"
#include "support/benchmarkmain.h"
#include "tests/ui/common/fixtures/fixturephotos.h"
#include "ui/common/commonservices.h"
#include "ui/common/qmlsetup.h"

namespace {

using namespace pq;
using bench::threadCpuMs;
using bench::percentile;

constexpr int kRows = 2000;
constexpr double kStep = 40;

const QByteArray screen = R"(
import QtQuick
import Pelloquintar.List
import Pelloquintar.ListFixtures
Window {
    width: 480; height: 720
    required property var rows
    property alias pane: pane
    FixtureRowModel { id: fixture; objectName: "fixtureRows" }
    BrowserListPane { id: pane; anchors.fill: parent; model: fixture; sectionTitle: "2000 rows" }
    Component.onCompleted: fixture.rows = rows
}
)";

struct Scene {
    ui::FixturePhotos photos;
    std::unique_ptr<ui::CommonServices> services = ui::CommonServices::inMemory(platform::Clock::system());
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* list = nullptr;

    // From the window's creation to its first swapped frame, in ms.
    double firstFrameMs = 0;

    Scene()
    {
        services->setThumbnailSource(photos.loader(), photos.resolver());
        services->install(engine);
        QStringList uris;
        for (int i = 1; i <= 60; ++i)
            uris.push_back(photos.add(i, i % 3 != 0));
        const QVariantList rows = bench::listRows(uris, kRows);
        QQmlComponent component(&engine);
        component.setData(screen, QUrl(QStringLiteral("qrc:/bench/flick.qml")));
        QElapsedTimer waited;
        waited.start();
        QObject* object = component.createWithInitialProperties({{"rows", rows}});
        if (!object)
            qFatal("%s", qPrintable(component.errorString()));
        window.reset(qobject_cast<QQuickWindow*>(object));
        bool swapped = false;
        const QMetaObject::Connection first = QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [&] {
            if (!swapped)
                firstFrameMs = double(waited.nsecsElapsed()) / 1e6;
            swapped = true;
        });
        window->show();
        while ((!window->isExposed() || !swapped) && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QObject::disconnect(first);
        list = window->property("pane").value<QObject*>()->property("listView").value<QQuickItem*>();
    }
};

std::unique_ptr<Scene> sharedScene;

void BM_FlickTwoThousandRows(benchmark::State& state)
{
    if (!sharedScene)
        sharedScene = std::make_unique<Scene>();
    Scene& scene = *sharedScene;
    std::vector<double> intervals;
    for (auto _ : state) {
        scene.list->setProperty("contentY", 0.0);
        QElapsedTimer clock;
        qint64 last = -1;
        bool done = false;
        const QMetaObject::Connection swapped =
            QObject::connect(scene.window.get(), &QQuickWindow::frameSwapped, scene.window.get(), [&] {
                const qint64 now = clock.nsecsElapsed();
                if (last >= 0)
                    intervals.push_back(double(now - last) / 1e6);
                last = now;
                const double height = scene.list->property("contentHeight").toDouble();
                const double y = scene.list->property("contentY").toDouble() + kStep;
                if (y + scene.list->height() >= height) {
                    done = true;
                    return;
                }
                scene.list->setProperty("contentY", y);
            });
        clock.start();
        scene.window->update();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QObject::disconnect(swapped);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["frames"] = double(intervals.size());
    state.counters["p50_ms"] = percentile(intervals, 0.5);
    state.counters["p95_ms"] = percentile(intervals, 0.95);
    state.counters["max_ms"] = percentile(intervals, 1.0);
    state.counters["first_frame_ms"] = scene.firstFrameMs;
}
BENCHMARK(BM_FlickTwoThousandRows)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The rows arriving in a list already on screen and empty, as a level's
// first groups do: from the model's reset to the next swapped frame.
void BM_FillEmptyList(benchmark::State& state)
{
    if (!sharedScene)
        sharedScene = std::make_unique<Scene>();
    Scene& scene = *sharedScene;
    QObject* fixture = scene.window->findChild<QObject*>(QStringLiteral("fixtureRows"));
    const QVariant rows = scene.window->property("rows");
    std::vector<double> fills;
    std::vector<double> fillCpu;
    // Made afresh each time, as on a level's first appearance.
    scene.list->setProperty("reuseItems", false);
    for (auto _ : state) {
        scene.list->setProperty("contentY", 0.0);
        fixture->setProperty("rows", QVariantList{});
        QCoreApplication::processEvents();
        bool swapped = false;
        const QMetaObject::Connection connection = QObject::connect(scene.window.get(), &QQuickWindow::frameSwapped,
                                                                    scene.window.get(), [&] { swapped = true; });
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = threadCpuMs();
        fixture->setProperty("rows", rows);
        while (!swapped)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QObject::disconnect(connection);
        fillCpu.push_back(threadCpuMs() - cpuBefore);
        fills.push_back(double(clock.nsecsElapsed()) / 1e6);
        state.SetIterationTime(fills.back() / 1e3);
    }
    state.counters["fill_p50_ms"] = percentile(fills, 0.5);
    state.counters["fill_max_ms"] = percentile(fills, 1.0);
    state.counters["fill_cpu_p50_ms"] = percentile(fillCpu, 0.5);
    scene.list->setProperty("reuseItems", true);
}
BENCHMARK(BM_FillEmptyList)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return pq::test::runBenchmarks<QGuiApplication>(
        argc, argv, {.prepare = [] { ui::configureQuickControls(true); }, .release = [] { sharedScene.reset(); }});
}
