// One change of the review decisions reaching both rails of a host: a
// library scope of 100,000 photos with 5,000 staged rejects and 2,000 kept
// photos behind a real session; each iteration stages a photo of the scope
// (or undoes it) and lets the store announce it, and the host's controller
// turns the scope's lists into row changes of both rails and refreshes its
// destination texts. Everything timed is main-thread work.
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "decisions/reviewdecisionstore.h"
#include "platform/core/defaultsstore.h"
#include "platform/core/manualclock.h"
#include "platform/power/fakepowermonitor.h"
#include "session/pelloquintsession.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/folders/folderimagemetadata.h"
#include "storage/cloud/ubiquitouscachemonitor.h"
#include "ui/rails/decisionrailscontroller.h"

namespace {

using namespace pq;

constexpr int kScope = 100000;
constexpr int kStaged = 5000;
constexpr int kKept = 2000;

sources::DedupAssetRef photo(int i)
{
    sources::FolderDedupAsset::Fields fields;
    const QString name = QStringLiteral("IMG_%1.JPG").arg(i);
    fields.rootId = QStringLiteral("root");
    fields.sourceFilePath = QStringLiteral("/photos/2026/") + name;
    fields.fileReferenceURI = "file:///photos/2026/IMG_" + std::to_string(i) + ".JPG";
    fields.relativePath = name;
    fields.fileName = name;
    return sources::FolderDedupAsset::make(fields);
}

struct Host {
    std::unique_ptr<platform::DefaultsStore> defaults = platform::DefaultsStore::inMemory();
    platform::ManualClock clock;
    platform::FakePowerMonitor power;
    storage::UbiquitousCacheMonitor containerMonitor{clock};
    std::shared_ptr<session::PelloquintSession> session;
    std::unique_ptr<ui::rails::DecisionRailsController> controller;
    sources::DedupAssetList photos;

    Host()
    {
        session = session::PelloquintSession::make(
            QStringLiteral("bench.rails"), nullptr,
            session::SessionEnvironment{.defaults = *defaults, .power = power, .clock = clock, .containerMonitor = containerMonitor,
                                        .folderMetadata = sources::FolderMetadataMemo::shared()});
        decisions::ReviewDecisionStore& store = *session->decisions().store();
        photos.reserve(kScope);
        for (int i = 0; i < kScope; ++i)
            photos.push_back(photo(i));
        for (int i = 0; i < kStaged; ++i)
            store.reject(photos[std::size_t(i * 20)]);
        for (int i = 0; i < kKept; ++i)
            store.keep(photos[std::size_t(i * 20 + 7)], i % 2 == 0);
        controller = std::make_unique<ui::rails::DecisionRailsController>(
            ui::rails::DecisionRailsServices{session, defaults.get(), nullptr, nullptr});
        controller->setScopeAssets(photos);
        settle();
    }

    void settle() { QCoreApplication::sendPostedEvents(session->decisions().store(), QEvent::MetaCall); }
};

// Made on first use, gone before the application object.
std::unique_ptr<Host> sharedHost;

void BM_StoreChangeReachesBothRailsOfAHost(benchmark::State& state)
{
    if (!sharedHost)
        sharedHost = std::make_unique<Host>();
    Host& host = *sharedHost;
    decisions::ReviewDecisionStore& store = *host.session->decisions().store();
    const auto& fresh = host.photos[1];
    bool forth = true;
    for (auto _ : state) {
        // Staged, then kept: a row leaves one rail and enters the other.
        if (forth)
            store.reject(fresh);
        else
            store.keep(fresh, false);
        host.settle();
        forth = !forth;
    }
    state.counters["rejected"] = host.controller->rejectedAssets()->count();
    state.counters["kept"] = host.controller->keptAssets()->count();
}
BENCHMARK(BM_StoreChangeReachesBothRailsOfAHost)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The session keeps its files under the data folder: a temporary one.
    QTemporaryDir home;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString path = home.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(path);
        qputenv(name, QFile::encodeName(path));
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sharedHost.reset();
    QCoreApplication::processEvents();
    return 0;
}
