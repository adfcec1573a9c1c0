// The test double that the place-name cache's tests use.
#include <cmath>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "platform/geocoder/fakereversegeocoder.h"
#include "platform/geocoder/geocodererror.h"

namespace pq::geocoder {
namespace {

TEST(FakeReverseGeocoder, AnswersFromTheResponderAndRecordsEveryRequest)
{
    // The latitude picks the outcome: above 0 a place, below -10 an exception, and from -10 to 0
    // no place.
    FakeReverseGeocoder fake([](double latitude, double) -> std::optional<Place> {
        if (latitude > 0)
            return Place{"Oslo", "Norway", "NO", 12};
        if (latitude < -10)
            throw GeocoderException(GeocoderError::indexUnusable);
        return std::nullopt;
    });

    EXPECT_EQ(fake.reverseGeocode(59.9, 10.7), (Place{"Oslo", "Norway", "NO", 12}));
    EXPECT_EQ(fake.reverseGeocode(-5, 1), std::nullopt);
    try {
        fake.reverseGeocode(-20, 1);
        // Reached only if the call returns normally; without it a swallowed exception would pass
        // unnoticed.
        FAIL() << "a failing responder must fail the request";
    } catch (const GeocoderException& error) {
        EXPECT_EQ(error.error(), GeocoderError::indexUnusable);
    }
    using R = FakeReverseGeocoder::Request;
    // The request whose responder threw is in the list too, so recording does not depend on the
    // outcome.
    EXPECT_EQ(fake.requests(), (std::vector<R>{{59.9, 10.7}, {-5, 1}, {-20, 1}}));
    EXPECT_EQ(fake.maxConcurrentRequests(), 1);
}

TEST(FakeReverseGeocoder, WithoutResponderFindsNoPlaceAndRejectsInvalidCoordinates)
{
    FakeReverseGeocoder fake;
    EXPECT_EQ(fake.reverseGeocode(48.85, 2.35), std::nullopt);
    EXPECT_THROW(fake.reverseGeocode(91, 0), GeocoderException);
    EXPECT_THROW(fake.reverseGeocode(0, std::nan("")), GeocoderException);
    // The two rejected positions count as well: one answered plus two refused makes three.
    EXPECT_EQ(fake.requests().size(), 3u);

    fake.setResponder([](double, double) { return Place{"Lyon", "France", "FR", 0}; });
    EXPECT_EQ(fake.reverseGeocode(45.76, 4.84)->city, "Lyon");
}

TEST(FakeReverseGeocoder, SeesRequestsThatOverlap)
{
    // Each responder call waits until the other has arrived, so the overlap is certain and does
    // not hang on timing. A fake that ran requests one at a time would block here for good.
    std::latch bothInside(2);
    FakeReverseGeocoder fake([&](double, double) -> std::optional<Place> {
        bothInside.arrive_and_wait();
        return std::nullopt;
    });
    std::thread other([&] { fake.reverseGeocode(1, 1); });
    fake.reverseGeocode(2, 2);
    // Joining first makes sure the other request has finished before the counters are read.
    other.join();
    EXPECT_EQ(fake.maxConcurrentRequests(), 2);
    EXPECT_EQ(fake.requests().size(), 2u);
}

} // namespace
} // namespace pq::geocoder
