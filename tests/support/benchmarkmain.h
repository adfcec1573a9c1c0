// The body of main() of a benchmark program that needs a Qt event loop: the
// application object over a private home (privatehome.h), the benchmarks the
// command line names, then the work of the pools finished before the
// application goes. A windowing application (a QGuiApplication or one made
// from it) runs offscreen with the software scene graph unless the
// environment names others.
//
//   int main(int argc, char** argv) { return pq::test::runBenchmarks(argc, argv); }
#pragma once

#include <functional>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "platform/core/executors.h"
#include "support/privatehome.h"

namespace pq::test {

struct BenchmarkSteps {
    // Once the application exists, before the first benchmark (data every
    // benchmark shares, settings of the application).
    std::function<void()> prepare = {};
    // After the last benchmark, before the pools finish and the application
    // goes: what the benchmarks kept alive is let go here.
    std::function<void()> release = {};
};

template <class Application = QCoreApplication>
int runBenchmarks(int argc, char** argv, const BenchmarkSteps& steps = {})
{
    // One with screens: a QGuiApplication, without needing its header here.
    constexpr bool windowing = requires { Application::primaryScreen(); };
    const PrivateHome home(windowing ? PrivateHome::Runtime::own : PrivateHome::Runtime::keep);
    if (!home.isValid())
        return 3;
    if constexpr (windowing) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
            qputenv("QT_QUICK_BACKEND", "software");
    }
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (steps.prepare)
        steps.prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (steps.release)
        steps.release();
    platform::finishWorkBeforeExit();
    return 0;
}

} // namespace pq::test
