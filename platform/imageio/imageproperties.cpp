/*
 * Turns an open image file into an ImageProperties value and does the date arithmetic that goes
 * with it. readProperties settles the content type from the leading bytes and the extension, and
 * that type decides whether size and orientation come from Exiv2 or from the libvips header. The
 * EXIF helpers then fill in date, camera and position. A missing type or pixel size ends in an
 * ImageIoException, while unusable EXIF values are left empty or, for the orientation, set to 1.
 */
#include "platform/imageio/imageproperties.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "platform/imageio/backends.h"
#include "platform/imageio/imageioerror.h"
#include "platform/imageio/libraries.h"

namespace pq::imageio {

namespace {

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month indexes the table unchecked and must be 1 to 12; parseExif tests that before it calls.
int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to a proleptic Gregorian date.
long long daysFromCivil(int year, int month, int day)
{
    // Starting the year in March puts the leap day at its end, so month lengths need no leap test.
    // 1970-01-01 becomes year 369 of era 4, day 306: 4 * 146097 + 135080 - 719468 = 0.
    year -= month <= 2;
    // Integer division truncates towards zero, so a negative year is shifted first to round down
    // and keep yearOfEra within 0 to 399.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Does no bounds check: callers test the text's length first. On failure value holds the digits
// read so far and must be dropped.
bool readDigits(const std::string& text, std::size_t at, std::size_t count, int& value)
{
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

std::string trimTrailing(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return text;
}

// The pointer refers into exif, so it is good only while exif exists and is not altered.
const Exiv2::Exifdatum* find(const Exiv2::ExifData& exif, const char* key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? nullptr : &*it;
}

std::optional<std::string> asciiValue(const Exiv2::ExifData& exif, const char* key)
{
    const auto* datum = find(exif, key);
    if (!datum || datum->typeId() != Exiv2::asciiString)
        return std::nullopt;
    return datum->toString();
}

int orientationFrom(const Exiv2::ExifData& exif)
{
    // Panasonic's raw files keep the standard tag in a group of their own.
    try {
        for (const char* key : {"Exif.Image.Orientation", "Exif.PanasonicRaw.Orientation"}) {
            const auto* datum = find(exif, key);
            if (datum && datum->count() > 0) {
                const long value = datum->toLong(0);
                // The first key that holds a value decides, even a bad one: a standard tag of 9
                // gives 1 without a look at the Panasonic group.
                return value >= 1 && value <= 8 ? int(value) : 1;
            }
        }
    } catch (const std::exception&) {
    }
    return 1;
}

// The moment of capture, or only when the file has none, of digitising.
// A capture value that is present but unusable gives no date.
std::optional<CaptureDate> captureDateFrom(const Exiv2::ExifData& exif)
{
    struct Source {
        const char* dateKey;
        const char* offsetKey;
        const char* subSecondKey;
    };
    static constexpr Source sources[] = {
        {"Exif.Photo.DateTimeOriginal", "Exif.Photo.OffsetTimeOriginal", "Exif.Photo.SubSecTimeOriginal"},
        {"Exif.Photo.DateTimeDigitized", "Exif.Photo.OffsetTimeDigitized", "Exif.Photo.SubSecTimeDigitized"},
    };
    for (const auto& source : sources) {
        if (!find(exif, source.dateKey))
            continue;
        const auto text = asciiValue(exif, source.dateKey);
        auto date = text ? CaptureDate::parseExif(*text) : std::nullopt;
        if (!date)
            return std::nullopt;
        // The offset that belongs to the chosen date comes first; the general one is tried when
        // that is absent or does not parse. parseOffset wants exactly six characters, hence the
        // trimming.
        for (const char* offsetKey : {source.offsetKey, "Exif.Photo.OffsetTime"}) {
            if (const auto offsetText = asciiValue(exif, offsetKey)) {
                date->utcOffsetMinutes = CaptureDate::parseOffset(trimTrailing(*offsetText));
                if (date->utcOffsetMinutes)
                    break;
            }
        }
        if (const auto subSeconds = asciiValue(exif, source.subSecondKey)) {
            double fraction = 0.0;
            double scale = 0.1;
            // The digits are decimal places: "25" adds 0.2 and 0.05 to give 0.25. Reading stops at
            // the first other character, such as padding.
            for (char c : *subSeconds) {
                if (c < '0' || c > '9')
                    break;
                fraction += (c - '0') * scale;
                scale /= 10.0;
            }
            // A long run of nines can round up to 1.0, outside the field's range, so the fraction
            // is dropped then.
            date->fraction = fraction < 1.0 ? fraction : 0.0;
        }
        return date;
    }
    return std::nullopt;
}

// Degrees from one to three rationals (degrees, minutes, seconds).
std::optional<double> degreesFrom(const Exiv2::Exifdatum* datum)
{
    if (!datum || datum->count() < 1)
        return std::nullopt;
    const auto type = datum->typeId();
    if (type != Exiv2::unsignedRational && type != Exiv2::signedRational)
        return std::nullopt;
    double degrees = 0.0;
    double unit = 1.0;
    // Each part is worth a sixtieth of the one before: 48/1, 51/1, 30/1 gives 48 + 0.85 + 0.00833
    // = 48.85833. A single rational comes back unscaled, which lets gpsFrom read the accuracy in
    // metres through the same function.
    for (long i = 0; i < std::min<long>(3, long(datum->count())); ++i) {
        const auto part = datum->toRational(i);
        if (part.second == 0)
            return std::nullopt;
        degrees += double(part.first) / double(part.second) * unit;
        unit /= 60.0;
    }
    return std::isfinite(degrees) ? std::optional(degrees) : std::nullopt;
}

std::optional<GpsPosition> gpsFrom(const Exiv2::ExifData& exif)
{
    auto latitude = degreesFrom(find(exif, "Exif.GPSInfo.GPSLatitude"));
    auto longitude = degreesFrom(find(exif, "Exif.GPSInfo.GPSLongitude"));
    if (!latitude || !longitude)
        return std::nullopt;
    // Accepts the letter in upper or lower case. A missing reference leaves the coordinate's sign
    // as it was read.
    auto isRef = [&](const char* key, char letter) {
        const auto ref = asciiValue(exif, key);
        return ref && !ref->empty() && (ref->front() == letter || ref->front() == letter - 'A' + 'a');
    };
    if (isRef("Exif.GPSInfo.GPSLatitudeRef", 'S'))
        *latitude = -*latitude;
    if (isRef("Exif.GPSInfo.GPSLongitudeRef", 'W'))
        *longitude = -*longitude;
    if (std::abs(*latitude) > 90.0 || std::abs(*longitude) > 180.0)
        return std::nullopt;
    GpsPosition position{*latitude, *longitude, std::nullopt};
    // A missing or negative accuracy leaves the position itself in place.
    if (const auto accuracy = degreesFrom(find(exif, "Exif.GPSInfo.GPSHPositioningError")); accuracy && *accuracy >= 0.0)
        position.horizontalAccuracy = accuracy;
    return position;
}

// A value of an unexpected form costs only the values read from it.
void fillFromExif(const Exiv2::ExifData& exif, ImageProperties& properties)
{
    // Each reader gets its own try, so a throw while reading the date still leaves camera and
    // position to be read. The explicit return type lets nullopt stand for each reader's own
    // optional.
    auto read = [](auto reader) -> decltype(reader()) {
        try {
            return reader();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    properties.captureDate = read([&] { return captureDateFrom(exif); });
    properties.cameraModel = read([&] { return asciiValue(exif, "Exif.Image.Model"); });
    properties.cameraMake = read([&] { return asciiValue(exif, "Exif.Image.Make"); });
    properties.gps = read([&] { return gpsFrom(exif); });
}

// Sensor size of a raw file, from its main image, its EXIF dimensions or, as
// a last resort, its largest preview.
void rawSizeFrom(Exiv2::Image& image, ImageProperties& properties)
{
    properties.width = image.pixelWidth();
    properties.height = image.pixelHeight();
    // Width and height must come from the same source, so a lone positive side is not enough. If
    // no source has a usable pair, readProperties rejects the file at its end.
    if (properties.width > 0 && properties.height > 0)
        return;
    const auto& exif = image.exifData();
    const auto* x = find(exif, "Exif.Photo.PixelXDimension");
    const auto* y = find(exif, "Exif.Photo.PixelYDimension");
    if (x && y && x->count() > 0 && y->count() > 0 && x->toLong(0) > 0 && y->toLong(0) > 0) {
        properties.width = int(x->toLong(0));
        properties.height = int(y->toLong(0));
        return;
    }
    Exiv2::PreviewManager previews(image);
    const auto list = previews.getPreviewProperties();
    // Exiv2 lists previews from smallest to largest, so the last one is wanted.
    if (!list.empty()) {
        properties.width = int(list.back().width_);
        properties.height = int(list.back().height_);
    }
}

} // namespace

double CaptureDate::wallClockSecondsSince1970() const
{
    return double(daysFromCivil(year, month, day)) * 86400.0 + hour * 3600.0 + minute * 60.0 + second + fraction;
}

std::optional<double> CaptureDate::secondsSince1970() const
{
    if (!utcOffsetMinutes)
        return std::nullopt;
    // East is positive, so the offset is subtracted: 12:00 with an offset of 120 minutes is 10:00
    // UTC.
    return wallClockSecondsSince1970() - *utcOffsetMinutes * 60.0;
}

double CaptureDate::secondsSince1970InLocalZone() const
{
    if (const auto instant = secondsSince1970())
        return *instant;
    // A separate structure, because mktime() may rewrite the fields it is given. The negative
    // tm_isdst makes it work out whether summer time applied on that date.
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    const std::time_t moment = std::mktime(&local);
    // When mktime() reports failure, the clock reading is taken as UTC so that the caller still
    // gets a number.
    if (moment == std::time_t(-1))
        return wallClockSecondsSince1970();
    return double(moment) + fraction;
}

std::optional<CaptureDate> CaptureDate::parseExif(const std::string& text)
{
    const std::string trimmed = trimTrailing(text);
    // The length test comes first because it makes the fixed positions used here and by readDigits
    // valid.
    if (trimmed.size() != 19 || trimmed[4] != ':' || trimmed[7] != ':' || trimmed[10] != ' ' || trimmed[13] != ':'
        || trimmed[16] != ':')
        return std::nullopt;
    CaptureDate date;
    if (!readDigits(trimmed, 0, 4, date.year) || !readDigits(trimmed, 5, 2, date.month)
        || !readDigits(trimmed, 8, 2, date.day) || !readDigits(trimmed, 11, 2, date.hour)
        || !readDigits(trimmed, 14, 2, date.minute) || !readDigits(trimmed, 17, 2, date.second))
        return std::nullopt;
    // The month is tested before daysInMonth uses it as an index. "2023:02:29 10:00:00" fails
    // here, as that February has 28 days, while a second of 60 passes as a leap second.
    if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1 || date.day > daysInMonth(date.year, date.month)
        || date.hour > 23 || date.minute > 59 || date.second > 60)
        return std::nullopt;
    return date;
}

std::optional<int> CaptureDate::parseOffset(const std::string& text)
{
    int hours = 0;
    int minutes = 0;
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':' || !readDigits(text, 1, 2, hours)
        || !readDigits(text, 4, 2, minutes) || hours > 18 || minutes > 59)
        return std::nullopt;
    const int total = hours * 60 + minutes;
    // The sign covers hours and minutes together: "-05:30" is 5 * 60 + 30 = 330, returned as -330.
    return text[0] == '-' ? -total : total;
}

ImageProperties readImageProperties(const std::filesystem::path& file)
{
    startLibraries();
    const detail::OpenedFile opened(file);
    return detail::readProperties(opened);
}

namespace detail {

ImageProperties readProperties(const OpenedFile& opened)
{
    startLibraries();
    const std::filesystem::path& file = opened.path();
    std::array<std::uint8_t, kSignatureLength> head{};
    // A file shorter than the signature yields fewer bytes; the span below is cut to that length
    // so the zero filling is not taken for content.
    const std::size_t headLength = opened.readAt(0, head);
    const auto type = contentTypeFromSignature(std::span(head.data(), headLength), file.extension().string());
    if (!type)
        throw ImageIoException(ImageIoError::unsupportedFormat, file.string());

    ImageProperties properties;
    properties.contentType = *type;
    std::string failure;
    bool unknownToExiv2 = false;
    // No image is not yet an error: raw files need one, but other types can fall back to libvips,
    // so the failure text matters in the raw branch alone.
    const auto image = readMetadata(opened, failure, &unknownToExiv2);

    if (isRawImage(*type)) {
        if (!image)
            throw ImageIoException(unknownToExiv2 ? ImageIoError::unsupportedFormat : ImageIoError::corruptImage, failure);
        try {
            rawSizeFrom(*image, properties);
        } catch (const std::exception& error) {
            throw ImageIoException(ImageIoError::corruptImage, error.what());
        }
        properties.orientation = orientationFrom(image->exifData());
    } else if (*type == ContentType::heif || *type == ContentType::avif || !image || image->pixelWidth() <= 0
               || image->pixelHeight() <= 0) {
        // HEIF and AVIF come here even when Exiv2 has a size, so that width and height agree with
        // the fixed orientation of 1. Other types come here when Exiv2 gave no image or no
        // positive size.
        const auto header = readVipsHeader(opened, *type);
        properties.width = header.width;
        properties.height = header.height;
        const bool appliesOwnTransforms = *type == ContentType::heif || *type == ContentType::avif;
        if (image) {
            properties.orientation = appliesOwnTransforms ? 1 : orientationFrom(image->exifData());
        } else {
            properties.orientation = !appliesOwnTransforms && header.orientation >= 1 && header.orientation <= 8 ? header.orientation : 1;
            // With no Exiv2 image, the EXIF block from the libvips header is the remaining source
            // for date, camera and position.
            if (!header.exif.empty()) {
                Exiv2::ExifData exif;
                try {
                    Exiv2::ExifParser::decode(exif, header.exif.data(), uint32_t(header.exif.size()));
                    fillFromExif(exif, properties);
                } catch (const std::exception&) {
                    // A damaged EXIF block only costs its values.
                }
            }
        }
    } else {
        properties.width = image->pixelWidth();
        properties.height = image->pixelHeight();
        properties.orientation = orientationFrom(image->exifData());
    }
    // Excludes the other fillFromExif call, which runs only when image is null, so neither
    // overwrites the other's values.
    if (image)
        fillFromExif(image->exifData(), properties);
    // Keeps the promise of a positive size whichever branch set it.
    if (properties.width <= 0 || properties.height <= 0)
        throw ImageIoException(ImageIoError::corruptImage, file.string() + ": no pixel size");
    return properties;
}

} // namespace detail

} // namespace pq::imageio
