/*
 * Plays a photo source whose answers a test sets beforehand: authorization, album outline, loads
 * and reject destination. Both load methods go through loadAssetsReportingError, which first asks
 * whether the scope is shown and only then takes the next scripted load. Change handlers are kept
 * for the test to call.
 */
#include "support/scriptedsource.h"

#include <stdexcept>

namespace pq::test {

ScriptedSource::ScriptedSource(QString id, QString surface)
    : m_id(id)
    , destination(std::move(id), std::move(surface))
{
}

ScriptedSource::ScriptedSource(QString id, std::shared_ptr<destinations::RejectDestinationControlling> rejects)
    : m_id(id)
    , destination(std::move(id), QString())
    , m_otherRejects(std::move(rejects))
{
}

ScriptedSource::~ScriptedSource() = default;

destinations::RejectDestinationControlling& ScriptedSource::rejectDestination()
{
    // A destination given to the constructor takes precedence; scripting the built-in one then has
    // no effect on callers of this method.
    return m_otherRejects ? *m_otherRejects : destination;
}

void ScriptedSource::refreshAuthorizationState()
{
    // The state stays as it was both without a callback and when the callback gives back none.
    if (!refreshedAuthorization)
        return;
    if (const auto state = refreshedAuthorization())
        setAuthorizationState(*state);
}

QCoro::Task<sources::PhotoAuthorizationState> ScriptedSource::requestAuthorization()
{
    // Only the answer is scripted; the stored state is not set here.
    co_return grants.value_or(authorizationState());
}

QCoro::Task<QList<sources::PhotoAlbumSummary>> ScriptedSource::loadAlbums()
{
    co_return {};
}

QCoro::Task<std::vector<sources::AlbumOutlineNode>> ScriptedSource::loadAlbumOutline()
{
    if (outlineFailure)
        throw std::runtime_error(outlineFailure->toStdString());
    co_return outline;
}

QCoro::Task<> ScriptedSource::loadAssets(sources::PhotoLibraryScope scope, sources::AssetBatchHandler onBatch)
{
    // The error text the load gives back is dropped, so this caller sees a failed load simply end.
    auto loading = loadAssetsReportingError(std::move(scope), std::move(onBatch));
    co_await std::move(loading);
}

QCoro::Task<std::optional<QString>> ScriptedSource::loadAssetsReportingError(sources::PhotoLibraryScope scope,
                                                                             sources::AssetBatchHandler onBatch)
{
    // A scope that is not shown gets one empty final batch and uses up no scripted load, so the
    // script's order holds for the scopes that are.
    if (shows && !shows(scope)) {
        auto handing = onBatch({}, true);
        co_await std::move(handing);
        co_return std::nullopt;
    }
    auto loading = loads.next(std::move(onBatch));
    co_return co_await std::move(loading);
}

void ScriptedSource::startWatching(const sources::PhotoLibraryScope&, sources::SourceChangeHandler onChange)
{
    // The scope is ignored and a new handler replaces the old: after two starts the count is 2 and
    // only the second handler is left.
    ++watchStarts;
    changeHandler = std::move(onChange);
}

} // namespace pq::test
