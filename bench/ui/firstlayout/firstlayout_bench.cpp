// A level's first layout with decisions: the list pane's rows and the cells
// of both decision rails (100 kept photos, a third of them favourites, and
// 500 staged rejects) arriving at once in a window 1280 by 800 already on
// screen and empty, as a level's first groups and decisions do. Each
// iteration times the arrival to the next swapped frame; made afresh each
// time. cpu_p50_ms is the main thread's CPU time, steadier than the wall
// clock on a busy machine. The argument picks what arrives: 0 the rows and
// both rails, 1 the rows alone, 2 the rails alone.
//
// For instruction counts, which a shared machine does not disturb:
//   valgrind --tool=callgrind --toggle-collect='*arriveAndDraw*' \
//       firstlayout_bench --benchmark_filter=BM_FirstLayout/0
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

constexpr int kRows = 200;
constexpr int kKept = 100;
constexpr int kRejected = 500;

const QByteArray screen = R"(
import QtQuick
import Pelloquintar.List
import Pelloquintar.ListFixtures
import Pelloquintar.Rails
Window {
    width: 1280; height: 800
    FixtureRowModel { id: fixture; objectName: "fixtureRows" }
    DecisionAssetListModel { id: kept; objectName: "kept" }
    DecisionAssetListModel { id: rejected; objectName: "rejected" }
    RejectDestinationTexts { id: texts; assets: rejected }
    KeptPhotosRail { id: keptRail; anchors.top: parent.top; width: parent.width; assets: kept }
    BrowserListPane {
        anchors.top: keptRail.bottom; anchors.bottom: rejectedRail.top; width: parent.width
        model: fixture; sectionTitle: "200 rows"
    }
    RejectedPhotosRail {
        id: rejectedRail; anchors.bottom: parent.bottom; width: parent.width
        assets: rejected; destinationTexts: texts
    }
}
)";

struct Scene {
    ui::FixturePhotos photos;
    std::unique_ptr<ui::CommonServices> services = ui::CommonServices::inMemory(platform::Clock::system());
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QObject* fixture = nullptr;
    QObject* kept = nullptr;
    QObject* rejected = nullptr;
    QVariantList rows;
    QStringList keptUris;
    QVariantMap keptRatings;
    QStringList rejectedUris;

    Scene()
    {
        services->setThumbnailSource(photos.loader(), photos.resolver());
        services->install(engine);
        QStringList uris;
        for (int i = 1; i <= 60; ++i)
            uris.push_back(photos.add(i, i % 3 != 0));
        rows = bench::listRows(uris, kRows);
        for (int i = 0; i < kKept; ++i) {
            keptUris.push_back(uris[i % 60]);
            keptRatings.insert(keptUris.back(), i % 3 == 0 ? 1 : 0);
        }
        for (int i = 0; i < kRejected; ++i)
            rejectedUris.push_back(uris[(i * 7) % 60]);

        QQmlComponent component(&engine);
        component.setData(screen, QUrl(QStringLiteral("qrc:/bench/firstlayout.qml")));
        QObject* object = component.create();
        if (!object)
            qFatal("%s", qPrintable(component.errorString()));
        window.reset(qobject_cast<QQuickWindow*>(object));
        fixture = window->findChild<QObject*>(QStringLiteral("fixtureRows"));
        kept = window->findChild<QObject*>(QStringLiteral("kept"));
        rejected = window->findChild<QObject*>(QStringLiteral("rejected"));
        window->show();
        drawn();
    }

    // Until the next swapped frame.
    void drawn()
    {
        bool swapped = false;
        const QMetaObject::Connection connection =
            QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [&] { swapped = true; });
        window->update();
        QElapsedTimer waited;
        waited.start();
        while ((!window->isExposed() || !swapped) && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QObject::disconnect(connection);
    }

    void empty()
    {
        fixture->setProperty("rows", QVariantList{});
        QMetaObject::invokeMethod(kept, "setUris", Q_ARG(QStringList, {}), Q_ARG(QVariantMap, {}));
        QMetaObject::invokeMethod(rejected, "setUris", Q_ARG(QStringList, {}), Q_ARG(QVariantMap, {}));
        drawn();
        // The rows and cells let go of go now, not in the next arrival.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

std::unique_ptr<Scene> sharedScene;

// What arrives, to the frame that shows it; named for callgrind's toggle.
[[gnu::noinline]] void arriveAndDraw(Scene& scene, bool rows, bool rails)
{
    if (rows)
        scene.fixture->setProperty("rows", scene.rows);
    if (rails) {
        QMetaObject::invokeMethod(scene.kept, "setUris", Q_ARG(QStringList, scene.keptUris),
                                  Q_ARG(QVariantMap, scene.keptRatings));
        QMetaObject::invokeMethod(scene.rejected, "setUris", Q_ARG(QStringList, scene.rejectedUris),
                                  Q_ARG(QVariantMap, {}));
    }
    scene.drawn();
}

void BM_FirstLayout(benchmark::State& state)
{
    if (!sharedScene)
        sharedScene = std::make_unique<Scene>();
    Scene& scene = *sharedScene;
    const bool rows = state.range(0) != 2;
    const bool rails = state.range(0) != 1;
    std::vector<double> cpu;
    for (auto _ : state) {
        scene.empty();
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = threadCpuMs();
        arriveAndDraw(scene, rows, rails);
        cpu.push_back(threadCpuMs() - cpuBefore);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["cpu_p50_ms"] = percentile(cpu, 0.5);
    state.counters["cpu_max_ms"] = percentile(cpu, 1.0);
}
BENCHMARK(BM_FirstLayout)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return pq::test::runBenchmarks<QGuiApplication>(
        argc, argv, {.prepare = [] { ui::configureQuickControls(true); }, .release = [] { sharedScene.reset(); }});
}
