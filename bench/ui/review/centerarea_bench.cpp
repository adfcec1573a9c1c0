// The compare screen's centre area for a stack of 50 photos, offscreen with
// the software scene graph: from making the screen's controller to its first
// frame (thumbnails may still be loading), and one rating in the grid
// followed by its undo, each with the frame after it. Everything timed is
// main-thread work.
#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include "decisions/reviewdecisionstore.h"
#include "platform/core/manualclock.h"
#include "support/benchmarkmain.h"
#include "tests/ui/common/fixtures/fixturephotos.h"
#include "ui/common/commonservices.h"
#include "ui/common/defaults.h"
#include "ui/review/stackreviewcontroller.h"

namespace {

using namespace pq;

constexpr int kPhotos = 50;

const char* const kScreen = R"(
import QtQuick
import Pelloquintar.Review

Item {
    id: root
    required property StackCompareController controller
    MagnifiedContent {
        anchors.fill: parent
        model: root.controller.model
        allowsPan: root.controller.model.centerMode === "flip"
        imageSize: area.focusedPictureSize
        CompareCenterArea {
            id: area
            anchors.fill: parent
            controller: root.controller
        }
    }
    StackNavigationButtons {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        controller: root.controller
    }
}
)";

struct Bench {
    std::unique_ptr<ui::CommonServices> services = ui::CommonServices::inMemory(platform::Clock::system());
    ui::FixturePhotos photos;
    QQmlEngine engine;
    std::unique_ptr<QQmlComponent> component;
    ui::review::StackQueueItem item{"stack", {}, false, std::nullopt};
    sources::DedupAssetList assets;
    platform::ManualClock clock;
    decisions::ReviewDecisionStore decisions{"bench", clock};

    Bench()
    {
        services->setThumbnailSource(photos.loader(), photos.resolver());
        services->install(engine);
        for (int i = 1; i <= kPhotos; ++i) {
            const QString uri = photos.add(i);
            assets.push_back(photos.asset(uri));
            item.memberURIs.push_back(uri.toStdString());
        }
        component = std::make_unique<QQmlComponent>(&engine);
        component->setData(kScreen, QUrl::fromLocalFile(QStringLiteral("/bench/CenterArea.qml")));
        if (!component->isReady())
            qFatal("centerarea_bench: the screen does not load (%d): %s", int(component->status()),
                   qPrintable(component->errorString()));
    }

    std::unique_ptr<ui::review::StackReviewController> review()
    {
        ui::review::ReviewServices s;
        s.defaults = &services->defaults().store();
        s.clock = &clock;
        s.decisions = &decisions;
        auto stack = kit::DuplicateStack(kit::AssetList(assets.begin(), assets.end()), {assets.front()},
                                         kit::DuplicateStackKind::burstIdentifier);
        return std::make_unique<ui::review::StackReviewController>(
            std::make_unique<ui::review::StackReviewQueue>(std::vector<ui::review::StackQueueItem>{item}), std::move(s),
            [stack](const ui::review::StackQueueItem&) { return std::optional<kit::DuplicateStack>(stack); }, [] {},
            kit::BrowserListFilter::everything);
    }

    // The screen in a window of its own, shown.
    std::pair<std::unique_ptr<QQuickWindow>, std::unique_ptr<QObject>> open(ui::review::StackCompareController* compare)
    {
        auto window = std::make_unique<QQuickWindow>();
        std::unique_ptr<QObject> object(component->createWithInitialProperties(
            QVariantMap{{QStringLiteral("controller"), QVariant::fromValue(compare)}}));
        auto* root = qobject_cast<QQuickItem*>(object.get());
        root->setParentItem(window->contentItem());
        root->setSize(QSizeF(1100, 720));
        window->resize(1100, 720);
        window->show();
        return {std::move(window), std::move(object)};
    }
};

// Made on first use, gone before the application object: its engine's
// image reader thread cannot finish once the application is gone.
std::unique_ptr<Bench> sharedBench;

Bench& bench()
{
    if (!sharedBench)
        sharedBench = std::make_unique<Bench>();
    return *sharedBench;
}

void BM_OpenToFirstFrame(benchmark::State& state)
{
    Bench& b = bench();
    for (auto _ : state) {
        auto review = b.review();
        review->compare()->model().setCenterMode(ui::review::StackCenterMode::grid);
        auto [window, object] = b.open(review->compare());
        const QImage frame = window->grabWindow();
        benchmark::DoNotOptimize(frame.width());
        state.PauseTiming();
        object.reset();
        window.reset();
        review.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenToFirstFrame)->Unit(benchmark::kMillisecond);

// mode 0: the grid (a rating changes the grid at once); 1: one photo at a
// time with reduced motion (the next photo takes the pane).
void BM_RatingChangeAndFrame(benchmark::State& state)
{
    Bench& b = bench();
    auto review = b.review();
    ui::review::StackCompareController* compare = review->compare();
    compare->presentation()->setReduceMotion(true);
    compare->model().setCenterMode(state.range(0) == 0 ? ui::review::StackCenterMode::grid
                                                       : ui::review::StackCenterMode::flip);
    auto [window, object] = b.open(compare);
    window->grabWindow();
    for (auto _ : state) {
        compare->rateFocusedPhoto(decisions::Rating::Keep);
        benchmark::DoNotOptimize(window->grabWindow().width());
        compare->undoLastRating();
        benchmark::DoNotOptimize(window->grabWindow().width());
    }
    // Two model changes, each with its frame.
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_RatingChangeAndFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The frame alone, nothing changed: what the two above pay for drawing.
void BM_FrameOnly(benchmark::State& state)
{
    Bench& b = bench();
    auto review = b.review();
    ui::review::StackCompareController* compare = review->compare();
    compare->model().setCenterMode(state.range(0) == 0 ? ui::review::StackCenterMode::grid
                                                       : ui::review::StackCenterMode::flip);
    auto [window, object] = b.open(compare);
    window->grabWindow();
    for (auto _ : state)
        benchmark::DoNotOptimize(window->grabWindow().width());
}
BENCHMARK(BM_FrameOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The model change alone, with the bindings and delegates it touches, and
// the polish the next frame would run; no drawing.
void BM_GridRatingChangeWithoutFrame(benchmark::State& state)
{
    Bench& b = bench();
    auto review = b.review();
    ui::review::StackCompareController* compare = review->compare();
    compare->presentation()->setReduceMotion(true);
    compare->model().setCenterMode(ui::review::StackCenterMode::grid);
    auto [window, object] = b.open(compare);
    window->grabWindow();
    auto* root = qobject_cast<QQuickItem*>(object.get());
    for (auto _ : state) {
        compare->rateFocusedPhoto(decisions::Rating::Keep);
        root->polish();
        QCoreApplication::sendPostedEvents();
        compare->undoLastRating();
        QCoreApplication::sendPostedEvents();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_GridRatingChangeWithoutFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return pq::test::runBenchmarks<QApplication>(argc, argv, {.release = [] { sharedBench.reset(); }});
}
