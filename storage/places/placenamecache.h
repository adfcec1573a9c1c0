// Names places by cell: a position is snapped to a grid of 0.25 degrees, the
// geocoder is asked once per cell, the answer is kept in "place-names.json"
// and written into the city and country of the asset records. One request
// runs at a time, 250 ms apart; a cell is asked for at most once per run;
// views learn of new names in batches (every fifth answer, or 1.5 s after the
// last one), and the file is written 2 s after the last answer.
//
// Threads: the cache lives on the main thread, and all its state is read and
// changed there. Work elsewhere gets copies: the geocoding request runs on a
// worker and hands its answer back to the main thread; matching assets to
// cached names and finding new cells run on a worker over a snapshot of the
// map, and the names they find are written into the asset records back on
// the main thread (the views read those fields there); the file is written by
// a serial writer of its own, so two saves never race on one file.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "kit/date.h"
#include "kit/placename.h"
#include "platform/core/clock.h"
#include "platform/core/serialexecutor.h"
#include "sources/contracts/dedupasset.h"

namespace pq::geocoder {
class ReverseGeocoder;
}

namespace pq::storage {

class PlaceNameCache : public QObject {
    Q_OBJECT
    Q_PROPERTY(int displayGeneration READ displayGeneration NOTIFY displayGenerationChanged FINAL)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY pendingCountChanged FINAL)

public:
    static constexpr double cellSize = 0.25;
    static constexpr std::chrono::milliseconds interRequestDelay{250};
    static constexpr std::chrono::milliseconds displayDebounce{1500};
    static constexpr int displayEveryNResolves = 5;
    static constexpr std::chrono::milliseconds saveDelay{2000};

    struct Options {
        // Required.
        std::shared_ptr<geocoder::ReverseGeocoder> geocoder;
        // Required; must outlive the cache.
        platform::Clock* clock = nullptr;
        // defaultFilePath() when empty.
        QString filePath;
    };

    // Creates the file's folder (a failure is ignored) and loads the file; a
    // missing or unusable file leaves the cache empty. An unusable one is set
    // aside as "<name>.damaged" rather than overwritten by the next save.
    explicit PlaceNameCache(Options options, QObject* parent = nullptr);
    // Writes a save that is still waiting for its delay, and waits for it.
    ~PlaceNameCache() override;

    // "place-names.json" in the application-support folder, or in a folder
    // "Pelloquintar" under the temporary folder when there is none.
    static QString defaultFilePath();

    // Each coordinate divided by the cell size, rounded to the nearest whole
    // number (halves away from zero) and multiplied back, written with two
    // decimals: "48.75,2.25". A value just below zero keeps its sign ("-0.00").
    static std::string cellKey(double latitude, double longitude, double cellSize = PlaceNameCache::cellSize);
    static std::string cellKey(const kit::GeoLocation& position, double cellSize = PlaceNameCache::cellSize);

    // For each located asset whose cell is in the map and whose city or
    // country differs from the cached place: sets both fields to the cached
    // ones (an unknown one becomes none). Runs on the calling thread, which
    // must be the one that owns the assets' place fields (the main thread).
    static void applyPlaceNames(const sources::DedupAssetList& assets, const kit::PlacesByCell& placesByCell,
                                double cellSize = PlaceNameCache::cellSize);

    // Applies the cached names: matched on a worker, written here. Sends no
    // request.
    QCoro::Task<> applyCachedNames(sources::DedupAssetList assets);
    // As applyCachedNames, and queues the cells of the assets that are
    // neither answered, failed nor waiting (one position per new cell: the
    // first asset in it).
    QCoro::Task<> requestNamesInBackground(sources::DedupAssetList assets);

    int displayGeneration() const { return m_displayGeneration; }
    int pendingCount() const { return m_pendingCount; }
    const kit::PlacesByCell& placesByCell() const { return m_places; }
    const std::unordered_set<std::string>& failedCells() const { return m_failedCells; }
    bool isGeocoding() const { return m_isGeocoding; }
    const QString& filePath() const { return m_filePath; }

    // Blocks until every save started so far is on disk (for quitting, and
    // for tests).
    void waitForPendingWrites();

Q_SIGNALS:
    void displayGenerationChanged();
    void pendingCountChanged();

private:
    using Snapshot = std::shared_ptr<const kit::PlacesByCell>;

    Snapshot snapshot();
    std::unordered_set<std::string> knownCells() const;
    void enqueue(const std::vector<kit::GeoLocation>& positions);
    void startNextRequest();
    QCoro::Task<> runRequest(std::string key, kit::GeoLocation position);
    void handleResult(const std::string& key, std::optional<kit::PlaceName> answer);
    void updatePendingCount(bool force);
    void bumpDisplayGeneration();
    void finishDisplayDebounce();
    void scheduleSave();
    void save();

    std::shared_ptr<geocoder::ReverseGeocoder> m_geocoder;
    platform::Clock* m_clock;
    QString m_filePath;

    kit::PlacesByCell m_places;
    Snapshot m_snapshot; // of m_places; dropped when the map changes
    std::unordered_set<std::string> m_failedCells;
    std::deque<std::pair<std::string, kit::GeoLocation>> m_pending;
    bool m_isGeocoding = false;
    // The cell of the request in flight: known, so it is not queued again.
    std::string m_inFlightKey;
    int m_displayGeneration = 0;
    int m_pendingCount = 0;
    int m_resolvedSinceLastDisplay = 0;

    std::unique_ptr<platform::ClockTimer> m_requestDelayTimer;
    std::unique_ptr<platform::ClockTimer> m_displayTimer;
    std::unique_ptr<platform::ClockTimer> m_saveTimer;
    platform::SerialExecutor m_writer;
};

} // namespace pq::storage
