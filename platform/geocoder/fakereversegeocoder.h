// A reverse geocoder for tests: answers come from a function the test sets;
// every request is recorded, and requests that overlap in time are counted so
// that a test can check its caller sends one at a time.
//
// Threads: may be called from any thread; it does not serialise requests
// itself, which is what lets it see overlapping ones.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/geocoder/reversegeocoder.h"

namespace pq::geocoder {

class FakeReverseGeocoder final : public ReverseGeocoder {
public:
    struct Request {
        double latitude;
        double longitude;
        bool operator==(const Request&) const = default;
    };

    // May throw GeocoderException to act as a failing request.
    using Responder = std::function<std::optional<Place>(double latitude, double longitude)>;

    // Without a responder every valid position gives no place.
    explicit FakeReverseGeocoder(Responder responder = {});

    void setResponder(Responder responder);

    // Checks the coordinate as the offline geocoder does (an invalid one
    // throws and is still recorded), then asks the responder.
    std::optional<Place> reverseGeocode(double latitude, double longitude) override;

    std::vector<Request> requests() const;
    int maxConcurrentRequests() const { return m_maxInFlight.load(); }

private:
    mutable std::mutex m_mutex; // guards the fields below, never held while answering
    Responder m_responder;
    std::vector<Request> m_requests;
    std::atomic<int> m_inFlight = 0;
    std::atomic<int> m_maxInFlight = 0;
};

} // namespace pq::geocoder
