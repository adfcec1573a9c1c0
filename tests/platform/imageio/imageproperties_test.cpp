/*
 * Checks what readImageProperties reports about a file, and the CaptureDate parsing it rests on,
 * first on bare strings and then through real files. The fixture writes small pictures to a
 * temporary directory and sets EXIF tags in them with Exiv2; the tests read the files back and
 * compare size, orientation, date, camera and position. Tags that are missing or out of range must
 * lead to a default or an absent value, while a file that cannot be read as an image must raise an
 * ImageIoException. Files are complete before they are read, as the tests that count opens depend
 * on it.
 */
#include <gtest/gtest.h>

#include "platform/imageio/imageioerror.h"
#include "platform/imageio/imageproperties.h"
#include "platform/imageio/support/testimages.h"
#include "support/fileopens.h"

namespace pq::imageio {
namespace {

using test::editExif;
using test::TempDir;

// Validity covers both form and calendar: 29 February passes in 2024, a leap year, and fails in
// 2023. Trailing blanks are accepted, but a date made of blanks is not.
TEST(CaptureDateTest, ParsesOnlyTheExifForm)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"2021:07:04 18:30:00", true},
        {"2024:02:29 23:59:59", true},
        {"2021:07:04 18:30:00   ", true},   // padded by some writers
        {"2023:02:29 10:00:00", false},     // no such day
        {"0000:00:00 00:00:00", false},     // camera without a clock
        {"    :  :     :  :  ", false},
        {"2021-07-04 18:30:00", false},
        {"2021:07:04T18:30:00", false},
        {"2021:07:04 18:30", false},
        {"2021:13:04 18:30:00", false},
        {"2021:07:04 24:00:00", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CaptureDate::parseExif(c.text).has_value(), c.valid);
    }
    const auto date = CaptureDate::parseExif("2021:07:04 18:30:05");
    // Stops the test here, because the lines below dereference the optional.
    ASSERT_TRUE(date);
    EXPECT_EQ(date->year, 2021);
    EXPECT_EQ(date->month, 7);
    EXPECT_EQ(date->day, 4);
    EXPECT_EQ(date->hour, 18);
    EXPECT_EQ(date->minute, 30);
    EXPECT_EQ(date->second, 5);
    // The date text carries no zone; EXIF stores the offset in a tag of its own, so parsing the
    // text alone must leave it unset.
    EXPECT_FALSE(date->utcOffsetMinutes);
}

TEST(CaptureDateTest, OffsetsAndInstants)
{
    // The result is in minutes and the sign covers the whole value: "-05:30" is -(5 * 60 + 30) =
    // -330. A sign and two-digit hours are required, so "02:00" and "+2:00" are rejected rather
    // than guessed at.
    EXPECT_EQ(CaptureDate::parseOffset("+02:00"), 120);
    EXPECT_EQ(CaptureDate::parseOffset("-05:30"), -330);
    EXPECT_EQ(CaptureDate::parseOffset("+00:00"), 0);
    EXPECT_EQ(CaptureDate::parseOffset("02:00"), std::nullopt);
    EXPECT_EQ(CaptureDate::parseOffset("+2:00"), std::nullopt);
    EXPECT_EQ(CaptureDate::parseOffset("+25:00"), std::nullopt);
    EXPECT_EQ(CaptureDate::parseOffset("   :  "), std::nullopt);

    auto date = *CaptureDate::parseExif("2021:07:04 18:30:00");
    // The wall clock is counted as if it were UTC, which gives a number even when the zone is
    // unknown.
    EXPECT_DOUBLE_EQ(date.wallClockSecondsSince1970(), 1625423400.0);
    // Without an offset the moment in time is unknown, and the method says so instead of assuming
    // a zone.
    EXPECT_EQ(date.secondsSince1970(), std::nullopt);
    date.utcOffsetMinutes = 120;
    // Two hours ahead of UTC means the moment came earlier: 1625423400 - 120 * 60 = 1625416200.
    EXPECT_EQ(date.secondsSince1970(), 1625416200.0);
    // A known offset takes precedence over the machine's zone, so this result is the same wherever
    // the test runs.
    EXPECT_EQ(date.secondsSince1970InLocalZone(), 1625416200.0);
    date.fraction = 0.25;
    // The fraction is added to the whole seconds; 0.25 is exact in binary, so an exact comparison
    // holds.
    EXPECT_EQ(date.secondsSince1970(), 1625416200.25);
}

// Gives each test a directory of its own and a way to make JPEGs with chosen tags. GoogleTest
// builds a new fixture for every test, so neither the files nor the counter carry over.
class ImagePropertiesTest : public ::testing::Test {
protected:
    // Writes the marked picture first and then lets the callback change its EXIF on disk, because
    // the metadata is edited in an existing file. The path returned stays valid as long as the
    // fixture lives.
    std::filesystem::path jpegWithExif(const std::function<void(Exiv2::ExifData&)>& edit, int width = 400, int height = 300)
    {
        // The counter gives each call a new name, so a test can make several files without
        // overwriting one that it has already read.
        const auto file = m_dir / ("photo" + std::to_string(m_count++) + ".jpg");
        test::writeImage(test::markedImage(width, height), file);
        editExif(file, edit);
        return file;
    }

    // Removes the directory with all files in it when the fixture is destroyed.
    TempDir m_dir;
    int m_count = 0;
};

TEST_F(ImagePropertiesTest, ReadsEverythingACameraWrites)
{
    const auto file = jpegWithExif([](Exiv2::ExifData& exif) {
        exif["Exif.Image.Orientation"] = std::uint16_t(6);
        exif["Exif.Image.Model"] = "Pelloquintar One";
        exif["Exif.Photo.DateTimeOriginal"] = "2021:07:04 18:30:00";
        exif["Exif.Photo.OffsetTimeOriginal"] = "+02:00";
        exif["Exif.Photo.SubSecTimeOriginal"] = "25";
        // A later date that must lose: the original capture time wins when both are present.
        exif["Exif.Photo.DateTimeDigitized"] = "2022:01:01 00:00:00";
        exif["Exif.GPSInfo.GPSLatitude"] = "48/1 30/1 36/1";
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "S";
        exif["Exif.GPSInfo.GPSLongitude"] = "2/1 15/1 0/1";
        exif["Exif.GPSInfo.GPSLongitudeRef"] = "w";
        exif["Exif.GPSInfo.GPSHPositioningError"] = "15/2";
    });
    // Width and height stay as stored; only the upright pair takes orientation 6 into account and
    // swaps 400 x 300 to 300 x 400.
    const ImageProperties properties = readImageProperties(file);
    EXPECT_EQ(properties.contentType, ContentType::jpeg);
    EXPECT_EQ(properties.width, 400);
    EXPECT_EQ(properties.height, 300);
    EXPECT_EQ(properties.orientation, 6);
    EXPECT_EQ(properties.uprightWidth(), 300);
    EXPECT_EQ(properties.uprightHeight(), 400);
    ASSERT_TRUE(properties.captureDate);
    EXPECT_EQ(properties.captureDate->year, 2021);
    EXPECT_EQ(properties.captureDate->hour, 18);
    EXPECT_EQ(properties.captureDate->utcOffsetMinutes, 120);
    // The sub-second tag holds the digits after the decimal point, so "25" means 0.25 and not 25
    // of some unit.
    EXPECT_DOUBLE_EQ(properties.captureDate->fraction, 0.25);
    EXPECT_EQ(properties.cameraModel, "Pelloquintar One");
    ASSERT_TRUE(properties.gps);
    // Degrees, minutes and seconds are added up as 48 + 30/60 + 36/3600 = 48.51, and the reference
    // S makes the value negative.
    EXPECT_NEAR(properties.gps->latitude, -48.51, 1e-9);
    // 2 + 15/60 = 2.25, negative for west; the lower-case reference counts as well.
    EXPECT_NEAR(properties.gps->longitude, -2.25, 1e-9);
    // The rational 15/2 is divided out.
    EXPECT_EQ(properties.gps->horizontalAccuracy, 7.5);
}

TEST_F(ImagePropertiesTest, CaptureDateFallbacks)
{
    struct Case {
        const char* name;
        std::function<void(Exiv2::ExifData&)> edit;
        std::optional<std::string> expectedDay; // "yyyy-mm-dd hh" or nothing
        // In minutes. It is compared only in rows that expect a date.
        std::optional<int> expectedOffset;
    };
    // Puts the date into one string, so that a mismatch shows both dates in full. The hour is
    // included to catch a time shifted by its offset.
    auto dayOf = [](const CaptureDate& d) {
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d", d.year, d.month, d.day, d.hour);
        return std::string(text);
    };
    // The digitized time steps in when the original tag is missing, and brings its own offset:
    // "-03:00" gives -180. An original tag that is present but empty blocks this fallback, and the
    // file's modification date does not serve as a capture date at all.
    const std::vector<Case> cases = {
        {"digitized only",
         [](Exiv2::ExifData& e) {
             e["Exif.Photo.DateTimeDigitized"] = "2020:05:06 07:08:09";
             e["Exif.Photo.OffsetTimeDigitized"] = "-03:00";
         },
         "2020-05-06 07", -180},
        {"offset of the file's time as fallback",
         [](Exiv2::ExifData& e) {
             e["Exif.Photo.DateTimeOriginal"] = "2020:05:06 07:08:09";
             e["Exif.Photo.OffsetTime"] = "+09:00";
         },
         "2020-05-06 07", 540},
        {"empty capture value hides the digitized one",
         [](Exiv2::ExifData& e) {
             e["Exif.Photo.DateTimeOriginal"] = "";
             e["Exif.Photo.DateTimeDigitized"] = "2020:05:06 07:08:09";
         },
         std::nullopt, std::nullopt},
        {"unparsable offset is no offset",
         [](Exiv2::ExifData& e) {
             e["Exif.Photo.DateTimeOriginal"] = "2020:05:06 07:08:09";
             e["Exif.Photo.OffsetTimeOriginal"] = "   :  ";
         },
         "2020-05-06 07", std::nullopt},
        {"file date alone is no capture date",
         [](Exiv2::ExifData& e) { e["Exif.Image.DateTime"] = "2020:05:06 07:08:09"; }, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto properties = readImageProperties(jpegWithExif(c.edit));
        // Rows without an expected day end here, since there is no date to take an offset from.
        if (!c.expectedDay) {
            EXPECT_FALSE(properties.captureDate);
            continue;
        }
        ASSERT_TRUE(properties.captureDate);
        EXPECT_EQ(dayOf(*properties.captureDate), *c.expectedDay);
        EXPECT_EQ(properties.captureDate->utcOffsetMinutes, c.expectedOffset);
    }
}

TEST_F(ImagePropertiesTest, GpsReferencesAndRanges)
{
    struct Case {
        const char* name;
        const char* latitude;
        const char* latitudeRef; // nullptr: tag left out
        const char* longitude;
        const char* longitudeRef;
        // Latitude and longitude in signed degrees; nothing means that the whole position must be
        // absent.
        std::optional<std::pair<double, double>> expected;
    };
    // Degrees alone are enough, so "10/1" reads as 10, and 20/1 30/1 gives 20 + 30/60 = 20.5. One
    // bad coordinate discards the good one too: 95 degrees of latitude leaves no position although
    // the longitude is valid. The same goes for a denominator of zero.
    const Case cases[] = {
        {"north east", "10/1 0/1 0/1", "N", "20/1 30/1 0/1", "E", std::pair(10.0, 20.5)},
        {"no references read north and east", "10/1 0/1 0/1", nullptr, "20/1 0/1 0/1", nullptr, std::pair(10.0, 20.0)},
        {"lower-case south", "10/1", "s", "20/1", "E", std::pair(-10.0, 20.0)},
        {"latitude out of range", "95/1 0/1 0/1", "N", "20/1 0/1 0/1", "E", std::nullopt},
        {"longitude out of range", "10/1", "N", "181/1", "E", std::nullopt},
        {"zero denominator", "10/0 0/1 0/1", "N", "20/1 0/1 0/1", "E", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto properties = readImageProperties(jpegWithExif([&](Exiv2::ExifData& e) {
            e["Exif.GPSInfo.GPSLatitude"] = c.latitude;
            e["Exif.GPSInfo.GPSLongitude"] = c.longitude;
            // A null reference must skip the assignment altogether, because an empty tag would be
            // a different case from a missing one.
            if (c.latitudeRef)
                e["Exif.GPSInfo.GPSLatitudeRef"] = c.latitudeRef;
            if (c.longitudeRef)
                e["Exif.GPSInfo.GPSLongitudeRef"] = c.longitudeRef;
        }));
        if (!c.expected) {
            EXPECT_FALSE(properties.gps);
            continue;
        }
        ASSERT_TRUE(properties.gps);
        EXPECT_NEAR(properties.gps->latitude, c.expected->first, 1e-9);
        EXPECT_NEAR(properties.gps->longitude, c.expected->second, 1e-9);
        // No accuracy tag was written, so the value must be absent and not zero, which would claim
        // a perfect fix.
        EXPECT_FALSE(properties.gps->horizontalAccuracy);
    }
}

// EXIF defines 1 to 8. Values just outside on either side, 0 and 9, count as 1 (upright), and so
// does a missing tag, so callers need not check the range.
TEST_F(ImagePropertiesTest, OrientationOnlyInItsRange)
{
    EXPECT_EQ(readImageProperties(jpegWithExif([](auto& e) { e["Exif.Image.Orientation"] = std::uint16_t(3); })).orientation, 3);
    EXPECT_EQ(readImageProperties(jpegWithExif([](auto& e) { e["Exif.Image.Orientation"] = std::uint16_t(9); })).orientation, 1);
    EXPECT_EQ(readImageProperties(jpegWithExif([](auto& e) { e["Exif.Image.Orientation"] = std::uint16_t(0); })).orientation, 1);
    EXPECT_EQ(readImageProperties(jpegWithExif([](auto&) {})).orientation, 1);
}

TEST_F(ImagePropertiesTest, EveryFormatGivesItsSize)
{
    // HEIC and AVIF share a container format but must be told apart as two content types.
    const std::pair<const char*, ContentType> formats[] = {
        {"a.jpg", ContentType::jpeg}, {"a.png", ContentType::png},   {"a.tif", ContentType::tiff},
        {"a.webp", ContentType::webp}, {"a.gif", ContentType::gif},  {"a.bmp", ContentType::bmp},
        {"a.heic", ContentType::heif}, {"a.avif", ContentType::avif},
    };
    for (const auto& [name, type] : formats) {
        SCOPED_TRACE(name);
        test::writeImage(test::markedImage(120, 90), m_dir / name);
        const auto properties = readImageProperties(m_dir / name);
        EXPECT_EQ(properties.contentType, type);
        EXPECT_EQ(properties.width, 120);
        EXPECT_EQ(properties.height, 90);
        // The pictures are written without capture tags, so these checks show that defaults are
        // reported and nothing is made up.
        EXPECT_EQ(properties.orientation, 1);
        EXPECT_FALSE(properties.captureDate);
        EXPECT_FALSE(properties.gps);
    }
}

TEST_F(ImagePropertiesTest, EveryFormatIsReadThroughOneOpen)
{
    // The signature, Exiv2's metadata and libvips' header come from one open
    // of the file, for each kind of file: a raw file too.
    for (const char* name : {"o.jpg", "o.png", "o.tif", "o.webp", "o.heic", "o.bmp"})
        test::writeImage(test::markedImage(120, 90), m_dir / name);
    test::writeRawFile(m_dir / "o.dng", test::encode(test::markedImage(160, 120), ".jpg"), 160, 120, {}, 1);
    // Like the other files this one is made before the counter below exists, since writing the
    // picture and editing its EXIF open it as well.
    const auto withExif = jpegWithExif([](Exiv2::ExifData& exif) { exif["Exif.Image.Model"] = "Pelloquintar One"; });
    pq::test::FileOpens opens(m_dir.path());
    for (const std::string& name : std::vector<std::string>{"o.jpg", "o.png", "o.tif", "o.webp", "o.heic", "o.bmp",
                                                            "o.dng", withExif.filename().string()}) {
        SCOPED_TRACE(name);
        // The result is of no interest here, only the opens that reading causes.
        readImageProperties(m_dir / name);
        EXPECT_EQ(opens.of(name), 1);
    }
}

TEST_F(ImagePropertiesTest, ExifOfOtherContainers)
{
    // The same three tags go into each container, to show that EXIF is found wherever PNG, TIFF
    // and WebP keep it.
    auto edit = [](Exiv2::ExifData& e) {
        e["Exif.Image.Orientation"] = std::uint16_t(8);
        e["Exif.Image.Model"] = "Container Camera";
        e["Exif.Photo.DateTimeOriginal"] = "2019:12:31 23:00:00";
    };
    for (const char* name : {"b.png", "b.tif", "b.webp"}) {
        SCOPED_TRACE(name);
        test::writeImage(test::markedImage(120, 90), m_dir / name);
        editExif(m_dir / name, edit);
        const auto properties = readImageProperties(m_dir / name);
        EXPECT_EQ(properties.orientation, 8);
        EXPECT_EQ(properties.cameraModel, "Container Camera");
        ASSERT_TRUE(properties.captureDate);
        EXPECT_EQ(properties.captureDate->year, 2019);
    }
}

TEST_F(ImagePropertiesTest, HeifSizeIsAsDecodedAndItsExifOrientationIsNotApplied)
{
    // libvips carries the JPEG's EXIF (orientation 6 included) into the HEIC
    // without turning the pixels or writing a rotation box.
    const auto jpeg = jpegWithExif([](Exiv2::ExifData& e) {
        e["Exif.Image.Orientation"] = std::uint16_t(6);
        e["Exif.Image.Model"] = "Heif Camera";
        e["Exif.Photo.DateTimeOriginal"] = "2018:03:04 05:06:07";
    });
    // The loaded image takes its metadata along to the saver, which is how the JPEG's tags reach
    // the HEIC.
    vips::VImage::new_from_file(jpeg.c_str()).write_to_file((m_dir / "c.heic").c_str());
    const auto properties = readImageProperties(m_dir / "c.heic");
    EXPECT_EQ(properties.contentType, ContentType::heif);
    // Size and orientation belong together: the pixels are 400 x 300 and need no turn. Reporting
    // the tag's 6 would make a caller turn the picture by 90 degrees.
    EXPECT_EQ(properties.width, 400);
    EXPECT_EQ(properties.height, 300);
    EXPECT_EQ(properties.orientation, 1);
    EXPECT_EQ(properties.cameraModel, "Heif Camera");
    ASSERT_TRUE(properties.captureDate);
    EXPECT_EQ(properties.captureDate->year, 2018);
}

TEST_F(ImagePropertiesTest, RawFileSizeOrientationAndModel)
{
    const auto preview = test::encode(test::markedImage(640, 480), ".jpg");
    // The size expected below is that of the 96 x 64 main image which writeRawFile makes, not of
    // the 640 x 480 preview. It stays unturned although the orientation is 6.
    test::writeRawFile(m_dir / "shot.dng", preview, 640, 480, {}, 6);
    const auto properties = readImageProperties(m_dir / "shot.dng");
    EXPECT_EQ(properties.contentType, ContentType::dng);
    EXPECT_EQ(properties.width, 96);
    EXPECT_EQ(properties.height, 64);
    EXPECT_EQ(properties.orientation, 6);
    EXPECT_EQ(properties.cameraModel, "Raw Test Camera");
}

TEST_F(ImagePropertiesTest, TypedErrors)
{
    std::vector<std::uint8_t> noise(3000);
    // Fixed arithmetic gives the same bytes in each run; the first is 0, so the file does not
    // start like a JPEG.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = std::uint8_t((i * 2654435761u) >> 13);
    test::writeBytes(m_dir / "noise.jpg", noise);
    test::writeBytes(m_dir / "empty.png", {});
    // A JPEG signature and nothing after it.
    test::writeBytes(m_dir / "stub.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10});

    // A directory exists but cannot be read as a file, which is a different error from an absent
    // one. The stub passes as a JPEG by its signature and fails afterwards, so it is corrupt,
    // while noise under the same extension is unsupported.
    const std::pair<std::filesystem::path, ImageIoError> cases[] = {
        {m_dir / "absent.jpg", ImageIoError::fileNotFound},
        {m_dir.path(), ImageIoError::unreadableFile},
        {m_dir / "noise.jpg", ImageIoError::unsupportedFormat},
        {m_dir / "empty.png", ImageIoError::unsupportedFormat},
        {m_dir / "stub.jpg", ImageIoError::corruptImage},
    };
    for (const auto& [file, expected] : cases) {
        SCOPED_TRACE(file.filename().string());
        try {
            readImageProperties(file);
            ADD_FAILURE() << "no error";
        } catch (const ImageIoException& error) {
            // The detail is printed only if the codes differ, to tell which step raised the error.
            EXPECT_EQ(error.error(), expected) << error.detail();
            // what() carries just the fixed message of the code; the particulars stay in detail().
            EXPECT_EQ(std::string(error.what()), std::string(message(expected)));
        }
    }
}

} // namespace
} // namespace pq::imageio
