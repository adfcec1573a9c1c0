// A Group By choice the product does not have: the weekday a photo was taken
// (in UTC), for tests that everything reading the choices' table takes a new
// row as it takes the product's.
#pragma once

#include <array>
#include <cmath>
#include <string>

#include "kit/browsergrouping.h"

namespace pq::kit::test {

// Past the product's ids.
inline constexpr BrowserRegroupAxis kWeekdayAxis = static_cast<BrowserRegroupAxis>(40);

// "weekday:0" (Monday) to "weekday:6" (Sunday).
inline BrowserAxisBucket weekdayBucket(const DedupableAsset& asset)
{
    static constexpr std::array<const char*, 7> names{"Monday", "Tuesday", "Wednesday", "Thursday",
                                                      "Friday", "Saturday", "Sunday"};
    // 1970-01-01 was a Thursday.
    const auto days = static_cast<long long>(std::floor(asset.creationDate().seconds / 86400));
    const auto weekday = static_cast<std::size_t>(((days + 3) % 7 + 7) % 7);
    return {"weekday:" + std::to_string(weekday), names[weekday]};
}

inline BrowserRegroupChoice weekdayChoice()
{
    return {.id = kWeekdayAxis,
            .storedKey = "weekday",
            .title = "Weekday",
            .symbol = "calendar.day.timeline.right",
            .help = "the weekday taken",
            .keyPrefix = "weekday:",
            .drillDown = std::nullopt,
            .expandsSingleBucket = false,
            .offeredAtRoot = true,
            .key = weekdayBucket};
}

} // namespace pq::kit::test
