/*
 * Names photos by city and country through a grid: a position is rounded to a cell key, and photos
 * in the same cell share one geocoder answer. The two coroutines match assets on a worker against
 * an immutable snapshot, then write the names after resuming. Unknown cells queue in m_pending and
 * are asked one at a time with a pause between, ending in m_places or m_failedCells. An answer
 * schedules a save and a display update. The maps and the queue have no lock and belong to the
 * main thread.
 */
#include "storage/places/placenamecache.h"

#include <array>
#include <charconv>
#include <cmath>
#include <exception>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QtDebug>

#include <qcoro/qcorofuture.h>

#include "platform/core/apppaths.h"
#include "platform/core/atomicfile.h"
#include "platform/core/executors.h"
#include "platform/core/mainthread.h"
#include "platform/geocoder/offlinereversegeocoder.h"
#include "platform/geocoder/reversegeocoder.h"
#include "storage/places/placenamesfile.h"

namespace pq::storage {

namespace {

using platform::TaskPriority;

// What the matching on a worker found for one asset.
struct PlaceUpdate {
    // Position in the asset list that was searched; it is valid only for that same list.
    size_t index;
    kit::PlaceName name;
};

// Reads the assets without changing them, so it can run on a worker. Null assets, assets without a
// location, cells without a name and names already in place yield no update. The cell size must be
// the one the keys in places were made with, or the lookups miss.
std::vector<PlaceUpdate> findPlaceUpdates(const sources::DedupAssetList& assets, const kit::PlacesByCell& places,
                                          double cellSize)
{
    std::vector<PlaceUpdate> updates;
    if (places.empty())
        return updates;
    for (size_t i = 0; i < assets.size(); ++i) {
        const auto& asset = assets[i];
        if (!asset)
            continue;
        const auto location = asset->location();
        if (!location)
            continue;
        const auto it = places.find(PlaceNameCache::cellKey(*location, cellSize));
        if (it == places.end())
            continue;
        if (asset->locationCity() != it->second.city || asset->locationCountry() != it->second.country)
            updates.push_back({i, it->second});
    }
    return updates;
}

// Writes what a worker found, on the thread that owns the place fields.
void applyPlaceUpdates(const sources::DedupAssetList& assets, const std::vector<PlaceUpdate>& updates)
{
    for (const PlaceUpdate& update : updates) {
        const auto& asset = assets[update.index];
        // Compared again because the fields may have changed since the worker looked. No null
        // check is needed, as the search skipped null assets.
        if (asset->locationCity() == update.name.city && asset->locationCountry() == update.name.country)
            continue;
        asset->setLocationCity(update.name.city);
        asset->setLocationCountry(update.name.country);
    }
}

// Returns the new end of the text, or first when the number did not fit. std::to_chars ignores the
// locale, so keys saved under one locale match under another.
char* formatCoordinate(char* first, char* last, double value)
{
    const auto [end, error] = std::to_chars(first, last, value, std::chars_format::fixed, 2);
    return error == std::errc() ? end : first;
}

} // namespace

PlaceNameCache::PlaceNameCache(Options options, QObject* parent)
    : QObject(parent)
    , m_geocoder(std::move(options.geocoder))
    , m_clock(options.clock)
    , m_filePath(options.filePath.isEmpty() ? defaultFilePath() : options.filePath)
    , m_writer(QStringLiteral("place-names writer"))
{
    Q_ASSERT(m_geocoder && m_clock);

    m_requestDelayTimer = m_clock->createTimer();
    m_requestDelayTimer->setSingleShot(true);
    connect(m_requestDelayTimer.get(), &platform::ClockTimer::timeout, this, [this] { startNextRequest(); });
    m_displayTimer = m_clock->createTimer();
    m_displayTimer->setSingleShot(true);
    connect(m_displayTimer.get(), &platform::ClockTimer::timeout, this, [this] { finishDisplayDebounce(); });
    m_saveTimer = m_clock->createTimer();
    m_saveTimer->setSingleShot(true);
    connect(m_saveTimer.get(), &platform::ClockTimer::timeout, this, [this] { save(); });

    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    PlaceNamesFileRead read = readPlaceNamesFile(m_filePath);
    // A missing and a damaged file both leave the cache empty. The damaged one is set aside first,
    // as the next save writes to the same path.
    switch (read.status) {
    case PlaceNamesFileRead::Status::ok:
        m_places = std::move(read.places);
        break;
    case PlaceNamesFileRead::Status::missing:
        break;
    case PlaceNamesFileRead::Status::damaged:
        platform::setAsideDamagedFile(m_filePath);
        break;
    }
}

PlaceNameCache::~PlaceNameCache()
{
    // Answers of the last two seconds would otherwise be asked for again at
    // the next start.
    if (m_saveTimer->isActive()) {
        // save() only queues the write; the wait below is what gets it to disk before the writer
        // goes away.
        m_saveTimer->stop();
        save();
    }
    m_writer.waitForDone();
}

QString PlaceNameCache::defaultFilePath()
{
    QString folder;
    try {
        folder = platform::applicationSupportDirectory();
    } catch (const platform::AppPathError&) {
        // Without an application folder the names go to the temporary directory, so the cache
        // still works.
        folder = QDir(QDir::tempPath()).filePath(QStringLiteral("Pelloquintar"));
    }
    return QDir(folder).filePath(QStringLiteral("place-names.json"));
}

// Rounds each coordinate to the nearest multiple of the cell size and joins them with two
// decimals. With a cell size of 0.1, 48.8566 and 2.3522 become 489 and 24 steps, giving
// "48.90,2.40". Cell sizes below 0.01 would let neighbouring cells share a key.
std::string PlaceNameCache::cellKey(double latitude, double longitude, double cellSize)
{
    // Room for any double in fixed notation, twice.
    std::array<char, 700> buffer;
    // The longest coordinate takes 313 characters (sign, 309 digits, point, two decimals), so two
    // and the comma need 627.
    char* const last = buffer.data() + buffer.size();
    char* end = formatCoordinate(buffer.data(), last, std::round(latitude / cellSize) * cellSize);
    *end++ = ',';
    end = formatCoordinate(end, last, std::round(longitude / cellSize) * cellSize);
    return std::string(buffer.data(), end);
}

std::string PlaceNameCache::cellKey(const kit::GeoLocation& position, double cellSize)
{
    return cellKey(position.latitude, position.longitude, cellSize);
}

void PlaceNameCache::applyPlaceNames(const sources::DedupAssetList& assets, const kit::PlacesByCell& placesByCell,
                                     double cellSize)
{
    applyPlaceUpdates(assets, findPlaceUpdates(assets, placesByCell, cellSize));
}

// The map is copied once and shared until a new answer resets the pointer. Workers that hold an
// older snapshot go on reading it unchanged.
PlaceNameCache::Snapshot PlaceNameCache::snapshot()
{
    if (!m_snapshot)
        m_snapshot = std::make_shared<const kit::PlacesByCell>(m_places);
    return m_snapshot;
}

// Cells that need no new request: answered, failed, queued, and the one being asked, which is no
// longer in m_pending.
std::unordered_set<std::string> PlaceNameCache::knownCells() const
{
    std::unordered_set<std::string> known;
    known.reserve(m_places.size() + m_failedCells.size() + m_pending.size());
    for (const auto& [key, name] : m_places)
        known.insert(key);
    known.insert(m_failedCells.begin(), m_failedCells.end());
    for (const auto& [key, position] : m_pending)
        known.insert(key);
    if (m_isGeocoding)
        known.insert(m_inFlightKey);
    return known;
}

QCoro::Task<> PlaceNameCache::applyCachedNames(sources::DedupAssetList assets)
{
    // This only warns and the call goes on; snapshot() reads and fills members without a lock.
    if (!platform::isMainThread())
        qWarning("PlaceNameCache::applyCachedNames called off the main thread");
    const Snapshot places = snapshot();
    // The future is made in a statement of its own: g++ 12 destroys
    // temporaries with non-trivial destructors inside a co_await twice.
    auto matching = platform::runDetached(TaskPriority::userInitiated, [assets, places] {
        return findPlaceUpdates(assets, *places, cellSize);
    });
    // Nothing after this point uses a member, so the cache may be destroyed while the worker runs.
    // The by-value parameter keeps the assets alive.
    const auto updates = co_await matching;
    applyPlaceUpdates(assets, updates);
}

QCoro::Task<> PlaceNameCache::requestNamesInBackground(sources::DedupAssetList assets)
{
    if (!platform::isMainThread())
        qWarning("PlaceNameCache::requestNamesInBackground called off the main thread");
    struct Found {
        std::vector<PlaceUpdate> updates;
        std::vector<kit::GeoLocation> newCells;
    };
    const Snapshot places = snapshot();
    auto known = knownCells();
    const QPointer<PlaceNameCache> self(this);
    auto collecting = platform::runDetached(
        TaskPriority::userInitiated, [assets, places, known = std::move(known)]() mutable {
            Found result;
            result.updates = findPlaceUpdates(assets, *places, cellSize);
            for (const auto& asset : assets) {
                if (!asset)
                    continue;
                // insert() also removes duplicates within the list: three photos in one unknown
                // cell add a single position.
                if (const auto location = asset->location(); location && known.insert(cellKey(*location)).second)
                    result.newCells.push_back(*location);
            }
            return result;
        });
    const Found found = co_await collecting;
    // The names are written even if the cache has gone meanwhile; only queuing the new cells needs
    // it.
    applyPlaceUpdates(assets, found.updates);
    if (self)
        self->enqueue(found.newCells);
}

void PlaceNameCache::enqueue(const std::vector<kit::GeoLocation>& positions)
{
    // Checked again because another call may have queued the same cells while the worker was
    // collecting.
    auto known = knownCells();
    bool appended = false;
    for (const kit::GeoLocation& position : positions) {
        std::string key = cellKey(position);
        if (known.insert(key).second) {
            m_pending.emplace_back(std::move(key), position);
            appended = true;
        }
    }
    if (!appended)
        return;
    updatePendingCount(m_pendingCount == 0);
    startNextRequest();
}

void PlaceNameCache::startNextRequest()
{
    // The pause after an answer belongs to the request loop as much as the
    // request itself: cells queued during it wait for its end.
    if (m_isGeocoding || m_requestDelayTimer->isActive())
        return;
    // The queue has run dry, so the final count is published regardless of the step limit.
    if (m_pending.empty()) {
        updatePendingCount(true);
        return;
    }
    auto [key, position] = std::move(m_pending.front());
    m_pending.pop_front();
    updatePendingCount(false);
    m_isGeocoding = true;
    // The key is copied here because the next line moves it. The flag and key are set before the
    // request starts, so knownCells() covers the cell while its answer is out.
    m_inFlightKey = key;
    platform::spawn(runRequest(std::move(key), position), "place-name request");
}

QCoro::Task<> PlaceNameCache::runRequest(std::string key, kit::GeoLocation position)
{
    // The cache can be destroyed during the request, so the result is delivered only if it still
    // exists. The worker holds its own share of the geocoder and never touches the cache.
    const QPointer<PlaceNameCache> self(this);
    std::shared_ptr<geocoder::ReverseGeocoder> geocoder = m_geocoder;
    auto asking =
        platform::runDetached(TaskPriority::utility, [geocoder, position]() -> std::optional<kit::PlaceName> {
            try {
                const auto place = geocoder->reverseGeocode(position.latitude, position.longitude);
                if (!place)
                    return std::nullopt;
                return kit::PlaceName{kit::trimmedPlaceName(std::string_view(place->city)),
                                      kit::trimmedPlaceName(std::string_view(place->country))};
            } catch (const std::exception&) {
                // A failed request fails the cell for this run, as "no place" does.
                return std::nullopt;
            }
        });
    std::optional<kit::PlaceName> answer = co_await asking;
    if (self)
        self->handleResult(key, std::move(answer));
}

void PlaceNameCache::handleResult(const std::string& key, std::optional<kit::PlaceName> answer)
{
    // Cleared first, because the count and startNextRequest() below both depend on the request
    // being over.
    m_isGeocoding = false;
    m_inFlightKey.clear();
    if (answer) {
        m_places.insert_or_assign(key, std::move(*answer));
        // The old snapshot lacks this name; the next snapshot() call copies the map anew.
        m_snapshot.reset();
        scheduleSave();
        bumpDisplayGeneration();
    } else {
        // Failed cells stay in memory and are not saved, so they are skipped in this run and asked
        // again in the next.
        m_failedCells.insert(key);
    }
    updatePendingCount(false);
    // The pause is only needed between two requests. With an empty queue, startNextRequest() just
    // publishes the final count.
    if (!m_pending.empty())
        m_requestDelayTimer->start(interRequestDelay);
    else
        startNextRequest();
}

// Limits how often the count is signalled. It is published when forced, when it leaves zero, when
// it reaches zero with no request running, or when it has moved by at least 5: after 12, the
// values 11 to 8 stay silent and 7 is signalled. An unchanged value is not signalled even when
// forced.
void PlaceNameCache::updatePendingCount(bool force)
{
    const int value = static_cast<int>(m_pending.size()) + (m_isGeocoding ? 1 : 0);
    const bool publish = force || (!m_isGeocoding && value == 0) || m_pendingCount == 0
                         || std::abs(value - m_pendingCount) >= 5;
    if (!publish || value == m_pendingCount)
        return;
    // Stored before the signal, so that slots reading the count see the new value.
    m_pendingCount = value;
    Q_EMIT pendingCountChanged();
}

// Groups answers so that views do not refresh for each one: a full batch is shown at once, and a
// smaller one when the timer fires.
void PlaceNameCache::bumpDisplayGeneration()
{
    ++m_resolvedSinceLastDisplay;
    if (m_resolvedSinceLastDisplay >= displayEveryNResolves) {
        m_resolvedSinceLastDisplay = 0;
        m_displayTimer->stop();
        ++m_displayGeneration;
        Q_EMIT displayGenerationChanged();
        return;
    }
    m_displayTimer->start(displayDebounce);
}

void PlaceNameCache::finishDisplayDebounce()
{
    // Without new answers since the last update there is nothing to show.
    if (m_resolvedSinceLastDisplay < 1)
        return;
    m_resolvedSinceLastDisplay = 0;
    ++m_displayGeneration;
    Q_EMIT displayGenerationChanged();
}

// Each save writes the whole map, so answers arriving before the timer fires share one write.
void PlaceNameCache::scheduleSave()
{
    m_saveTimer->start(saveDelay);
}

void PlaceNameCache::save()
{
    // The map and path are copied into the task, so the writer thread never reads members that the
    // main thread may be changing.
    m_writer.submit([places = m_places, path = m_filePath] {
        try {
            writePlaceNamesFile(path, places);
        } catch (const std::exception& e) {
            // The next answer schedules another save.
            qWarning("Could not save place names: %s", e.what());
        }
    });
}

// Covers saves already handed to the writer; one still waiting for m_saveTimer is not started by
// this.
void PlaceNameCache::waitForPendingWrites()
{
    m_writer.waitForDone();
}

} // namespace pq::storage
