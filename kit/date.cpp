/*
 * Parses and prints ISO 8601 text and measures distances on a sphere. Parsing checks the fixed
 * 19-character date and time by position, then walks an optional fraction and a required zone, and
 * gives nothing at the first mismatch. The checked fields become a day count plus seconds, from
 * which the offset is taken to reach UTC.
 */
#include "kit/date.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace pq::kit {

namespace {

// The bounds test lets callers ask beyond the end of the text, and the digit loop refuses a minus
// sign, which from_chars would accept.
bool readInt(std::string_view text, size_t pos, size_t len, int& out)
{
    if (pos + len > text.size())
        return false;
    for (size_t i = pos; i < pos + len; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    auto [ptr, ec] = std::from_chars(text.data() + pos, text.data() + pos + len, out);
    return ec == std::errc() && ptr == text.data() + pos + len;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    // January and February count as months 10 and 11 of the year before, which puts the leap day
    // last. 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306, and the sum comes to 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

int daysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    // Needs m from 1 to 12; the caller tests the month before it calls.
    return days[m - 1];
}

} // namespace

std::optional<Date> Date::fromIso8601(std::string_view t)
{
    int y, mo, d, h, mi, s;
    // The size test must precede t[4] and the later indexing.
    if (!readInt(t, 0, 4, y) || t.size() < 19 || t[4] != '-' || !readInt(t, 5, 2, mo) || t[7] != '-'
        || !readInt(t, 8, 2, d) || (t[10] != 'T' && t[10] != 't') || !readInt(t, 11, 2, h) || t[13] != ':'
        || !readInt(t, 14, 2, mi) || t[16] != ':' || !readInt(t, 17, 2, s))
        return std::nullopt;
    // Second 60 is let through and counts as second 0 of the next minute.
    if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    size_t pos = 19;
    double fraction = 0.0;
    if (pos < t.size() && t[pos] == '.') {
        size_t start = ++pos;
        while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9')
            ++pos;
        if (pos == start)
            return std::nullopt;
        double scale = 0.1;
        for (size_t i = start; i < pos; ++i, scale /= 10)
            fraction += (t[i] - '0') * scale;
    }
    int offset = 0;
    if (pos < t.size() && (t[pos] == 'Z' || t[pos] == 'z')) {
        ++pos;
    } else if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) {
        const int sign = t[pos] == '-' ? -1 : 1;
        int oh, om;
        if (!readInt(t, pos + 1, 2, oh))
            return std::nullopt;
        size_t mpos = pos + 3;
        if (mpos < t.size() && t[mpos] == ':')
            ++mpos;
        if (!readInt(t, mpos, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        // "+02:00" and "+0200" both give 7200, subtracted below to reach UTC.
        offset = sign * (oh * 3600 + om * 60);
        pos = mpos + 2;
    } else {
        return std::nullopt;
    }
    if (pos != t.size())
        return std::nullopt;
    const double secs = static_cast<double>(daysFromCivil(y, mo, d)) * 86400.0 + h * 3600 + mi * 60 + s;
    return Date{secs - offset + fraction};
}

std::string Date::toIso8601() const
{
    // Rounding down keeps times before 1970 right: -0.5 prints as 23:59:59 of the day before.
    const auto whole = static_cast<std::time_t>(std::floor(seconds));
    std::tm tm{};
    gmtime_r(&whole, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

double GeoLocation::distanceTo(const GeoLocation& other) const
{
    constexpr double earthRadius = 6371008.8; // mean radius, metres
    constexpr double toRad = M_PI / 180.0;
    const double lat1 = latitude * toRad;
    const double lat2 = other.latitude * toRad;
    const double dLat = lat2 - lat1;
    const double dLon = (other.longitude - longitude) * toRad;
    const double sLat = std::sin(dLat / 2);
    const double sLon = std::sin(dLon / 2);
    const double h = sLat * sLat + std::cos(lat1) * std::cos(lat2) * sLon * sLon;
    // Rounding can lift h just above 1, where asin would give NaN.
    return 2.0 * earthRadius * std::asin(std::sqrt(std::min(1.0, h)));
}

} // namespace pq::kit
