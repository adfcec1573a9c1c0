// Points in time and positions as the kit sees them: plain values, seconds
// since 1970 in 64-bit floats, positions with a geodesic distance.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace pq::kit {

struct Date {
    double seconds = 0.0; // since 1970-01-01T00:00:00Z

    static constexpr Date epoch() { return Date{0.0}; }
    constexpr auto operator<=>(const Date&) const = default;
    constexpr double operator-(Date other) const { return seconds - other.seconds; }
    constexpr Date operator+(double delta) const { return Date{seconds + delta}; }

    // "2026-12-12T10:20:30Z" (whole seconds) or with a numeric offset and
    // optional fraction; nothing when the text is not such a date.
    static std::optional<Date> fromIso8601(std::string_view text);
    // Whole seconds in UTC with "Z".
    std::string toIso8601() const;
};

struct GeoLocation {
    double latitude = 0.0;
    double longitude = 0.0;
    double horizontalAccuracy = 0.0;

    // Great-circle distance in metres (mean Earth radius); symmetric, 0 for
    // equal positions.
    double distanceTo(const GeoLocation& other) const;
    bool operator==(const GeoLocation&) const = default;
};

struct PixelSize {
    double width = 0.0;
    double height = 0.0;
    bool operator==(const PixelSize&) const = default;
};

} // namespace pq::kit
