/*
 * Answers requests from a replaceable function while recording their coordinates and the peak
 * number of overlapping calls.
 */
#include "platform/geocoder/fakereversegeocoder.h"

#include "platform/geocoder/geocodererror.h"

namespace pq::geocoder {

FakeReverseGeocoder::FakeReverseGeocoder(Responder responder)
    : m_responder(std::move(responder))
{
}

void FakeReverseGeocoder::setResponder(Responder responder)
{
    std::lock_guard lock(m_mutex);
    m_responder = std::move(responder);
}

std::optional<Place> FakeReverseGeocoder::reverseGeocode(double latitude, double longitude)
{
    const int inFlight = ++m_inFlight;
    // A failed exchange reloads max, so the loop ends once this count is stored or another thread
    // has stored one as high.
    int max = m_maxInFlight.load();
    while (inFlight > max && !m_maxInFlight.compare_exchange_weak(max, inFlight)) {
    }
    // Leaves the count on the throwing paths too.
    struct Leave {
        std::atomic<int>& count;
        ~Leave() { --count; }
    } leave{m_inFlight};

    // Copied under the lock and called after it, so a responder may itself call setResponder.
    Responder responder;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back({latitude, longitude});
        responder = m_responder;
    }
    if (!isValidCoordinate(latitude, longitude))
        throw GeocoderException(GeocoderError::invalidCoordinate);
    if (!responder)
        return std::nullopt;
    return responder(latitude, longitude);
}

std::vector<FakeReverseGeocoder::Request> FakeReverseGeocoder::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

} // namespace pq::geocoder
