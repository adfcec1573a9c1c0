// What an image file says about its picture, read from the file's metadata
// (Exiv2) without decoding pixels: pixel size and orientation, capture date
// with its offset, camera model, GPS position. Values are reported as the
// file holds them; turning them into asset fields is the caller's business.
// Safe to call from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/imageio/contenttype.h"

namespace pq::imageio {

// A capture moment as the camera's clock showed it, with the UTC offset
// when the file records one.
struct CaptureDate {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    double fraction = 0.0;                 // sub-second part, [0, 1)
    std::optional<int> utcOffsetMinutes;   // east of UTC

    // The clock reading taken as if it were UTC.
    double wallClockSecondsSince1970() const;
    // The moment itself, when the offset is known.
    std::optional<double> secondsSince1970() const;
    // The moment, reading a date without offset in the process's time zone.
    double secondsSince1970InLocalZone() const;

    // "yyyy:MM:dd HH:mm:ss" exactly (EXIF's form); nothing for any other text
    // and for impossible or all-zero dates.
    static std::optional<CaptureDate> parseExif(const std::string& text);
    // "+HH:MM" / "-HH:MM"; nothing otherwise.
    static std::optional<int> parseOffset(const std::string& text);

    bool operator==(const CaptureDate&) const = default;
};

struct GpsPosition {
    double latitude = 0.0;   // degrees, north positive
    double longitude = 0.0;  // degrees, east positive
    std::optional<double> horizontalAccuracy; // metres, when the file records it
    bool operator==(const GpsPosition&) const = default;
};

struct ImageProperties {
    ContentType contentType = ContentType::jpeg;
    // Pixel size as stored, before the orientation is applied; always > 0.
    int width = 0;
    int height = 0;
    // EXIF orientation 1 to 8 that turns the stored pixels upright. HEIF and
    // AVIF apply their own transforms in decoding, so theirs is always 1 and
    // their size is already upright.
    int orientation = 1;
    std::optional<CaptureDate> captureDate;
    std::optional<std::string> cameraModel;
    std::optional<std::string> cameraMake;
    std::optional<GpsPosition> gps;

    bool swapsAxes() const { return orientation >= 5 && orientation <= 8; }
    int uprightWidth() const { return swapsAxes() ? height : width; }
    int uprightHeight() const { return swapsAxes() ? width : height; }
};

// Reads the properties of an image file. Throws ImageIoException: the file
// is missing or unreadable, not an image of a supported type, or so damaged
// that not even its pixel size can be read.
ImageProperties readImageProperties(const std::filesystem::path& file);

} // namespace pq::imageio
