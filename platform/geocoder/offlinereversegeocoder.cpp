/*
 * Answers a position with the name, country and distance of the locality the index picks. Each
 * request takes the mutex, checks the coordinate, loads the index and country names if that is not
 * yet done, searches, then copies the texts into the returned place.
 */
#include "platform/geocoder/offlinereversegeocoder.h"

#include "platform/geocoder/geocodererror.h"

namespace pq::geocoder {

OfflineReverseGeocoder::OfflineReverseGeocoder(OfflineGeocoderOptions options)
    : m_options(std::move(options))
{
}

// Exceptions of other types, such as a failed allocation, leave m_unusable false, so the next
// request tries again.
void OfflineReverseGeocoder::load()
{
    if (m_loaded)
        return;
    if (m_unusable)
        throw GeocoderException(GeocoderError::indexUnusable);
    try {
        PlaceIndex index(m_options.index);
        // Read before index is moved from; the initializers below run left to right.
        const auto countries = index.countryCount();
        m_loaded.emplace(Loaded{std::move(index), CountryNames(m_options.languages, m_options.localeFolder),
                                std::vector<std::optional<std::string>>(countries)});
    } catch (const GeocoderException&) {
        // A damaged index stays damaged: later requests fail without checking it again.
        m_unusable = true;
        throw;
    }
}

std::optional<Place> OfflineReverseGeocoder::reverseGeocode(double latitude, double longitude)
{
    std::lock_guard lock(m_mutex);
    // Checked before loading, so a bad coordinate is reported as such even when the index is
    // unusable.
    if (!isValidCoordinate(latitude, longitude))
        throw GeocoderException(GeocoderError::invalidCoordinate);
    load();

    auto& loaded = *m_loaded;
    const auto hit = loaded.index.locality(latitude, longitude, m_options.maxDistanceMetres);
    if (!hit)
        return std::nullopt;
    const auto country = loaded.index.countryOf(hit->place);
    auto& countryName = loaded.countryName[country];
    // Localized once per country and kept; later hits reuse the text.
    if (!countryName)
        countryName = loaded.countryNames.localized(loaded.index.countryEnglishName(country));

    Place place;
    place.city = std::string(loaded.index.name(hit->place));
    place.country = *countryName;
    place.countryCode = std::string(loaded.index.countryCode(country));
    place.distanceMetres = hit->metres;
    return place;
}

} // namespace pq::geocoder
