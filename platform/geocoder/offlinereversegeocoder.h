// Reverse geocoding without network: the locality a person would name at a
// position, chosen from GeoNames' populated places of at least 500 people
// (and seats of administrative divisions) by weighing each place's
// population against its distance (PlaceIndex::locality). Sections of
// cities are named after their city.
//
// Why 30 km: a place-name cell of a quarter degree is at most about 20 km
// from its centre to a corner, so 30 km names every cell that has a town
// near it; beyond 30 km from any place a position is open sea, ice or
// wilderness, where the nearest town's name would mislead. Only the largest
// cities, whose built-up area reaches farther, answer beyond it, as far as
// that reach.
//
// Threads: one request at a time. A mutex is held for the whole of each
// request, so concurrent callers wait their turn (a request takes a few
// microseconds). The index is checked and the country-name catalogues are
// read at the first request, under the same mutex.
#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/geocoder/countrynames.h"
#include "platform/geocoder/embeddedindex.h"
#include "platform/geocoder/placeindex.h"
#include "platform/geocoder/reversegeocoder.h"

namespace pq::geocoder {

struct OfflineGeocoderOptions {
    // Country names in the first of these languages that iso-codes translates.
    std::vector<std::string> languages = CountryNames::userLanguages();
    std::filesystem::path localeFolder = CountryNames::kSystemLocaleFolder;
    double maxDistanceMetres = 30'000;
    // The place index; must outlive the geocoder.
    std::span<const std::byte> index = embeddedPlaceIndex();
};

class OfflineReverseGeocoder final : public ReverseGeocoder {
public:
    explicit OfflineReverseGeocoder(OfflineGeocoderOptions options = {});

    std::optional<Place> reverseGeocode(double latitude, double longitude) override;

private:
    struct Loaded {
        PlaceIndex index;
        CountryNames countryNames;
        std::vector<std::optional<std::string>> countryName; // by country number, filled on use
    };

    void load();

    std::mutex m_mutex;
    OfflineGeocoderOptions m_options;
    std::optional<Loaded> m_loaded;
    bool m_unusable = false;
};

} // namespace pq::geocoder
