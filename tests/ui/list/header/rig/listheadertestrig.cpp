/*
 * Maps a state name to a fixed set of scan inputs and hands it to header models, both when a model
 * is made and when it is switched later, so a name means the same on either path. The refresh
 * object exists from construction. The options come only in componentComplete, which looks up the
 * QML engine to reach its settings; until then options() is null, and optionsChanged tells
 * bindings when it is set.
 */
#include "listheadertestrig.h"

#include <QQmlEngine>

#include "ui/common/commonservices.h"
#include "ui/common/defaults.h"

namespace pq::ui::list::testing {

namespace {

ScanHeaderInputs inputsFor(const QString& state)
{
    if (state == QLatin1String("scanning"))
        return {.isScanning = true, .total = 45, .finished = 7, .prefixReady = 7, .withStacks = 2};
    if (state == QLatin1String("resumable"))
        return {.canResume = true, .isPaused = true, .total = 25, .finished = 20, .prefixReady = 20, .withStacks = 3};
    if (state == QLatin1String("paused"))
        return {.isPaused = true, .total = 12, .finished = 4, .prefixReady = 4, .withStacks = 1};
    if (state == QLatin1String("intent"))
        return {.isIntentScanning = true, .total = 45, .intentGroupID = QStringLiteral("g1"),
                .intentTitle = QStringLiteral("Beach"),
                .intentProgress = session::PelloquintSession::ScanCounts{30, 120}};
    // "idle" has no branch of its own: it and any unknown name get the default inputs, so a
    // misspelt state does not fail.
    return {};
}

} // namespace

ListHeaderTestRig::ListHeaderTestRig(QObject* parent)
    : QObject(parent)
{
    m_refresh = new LevelRefresh(
        [this]() -> QCoro::Task<> {
            ++m_photoLoads;
            Q_EMIT countsChanged();
            co_return;
        },
        [this]() -> QCoro::Task<> {
            ++m_libraryReloads;
            Q_EMIT countsChanged();
            co_return;
        },
        this);
}

void ListHeaderTestRig::componentComplete()
{
    const QQmlEngine* engine = qmlEngine(this);
    ui::CommonServices* services = engine ? ui::CommonServices::of(engine) : nullptr;
    // Without services the options stay null and optionsChanged is not emitted.
    if (!services) {
        qWarning("ListHeaderTestRig: no services on the engine");
        return;
    }
    m_options = new ListOptions(services->settings(), this);
    Q_EMIT optionsChanged();
}

ScanHeaderModel* ListHeaderTestRig::scanHeader(const QString& state)
{
    // The rig as parent keeps the QML engine from garbage-collecting the returned model.
    auto* model = new ScanHeaderModel(this);
    model->setInputs(inputsFor(state));
    return model;
}

void ListHeaderTestRig::setState(ScanHeaderModel* model, const QString& state)
{
    if (model)
        model->setInputs(inputsFor(state));
}

} // namespace pq::ui::list::testing
