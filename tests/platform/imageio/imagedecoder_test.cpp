/*
 * Exercises decodeImage and decodeImageRegion end to end on image files made afresh in a temporary
 * directory. A test writes a picture whose look is known, often a grey one with a red block in its
 * stored top-left corner, decodes it, then checks the size, sampled colours and the corner where
 * the red shows, which reveals a wrong turn or mirroring. Damaged, missing and special files go
 * through the same calls and must end in an ImageIoException with a fitting code. A file must be
 * written, and its EXIF edited, before it is decoded.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/imageio/imagedecoder.h"
#include "platform/imageio/imageioerror.h"
#include "platform/imageio/libraries.h"
#include "platform/imageio/support/testimages.h"
#include "support/fileopens.h"

namespace pq::imageio {
namespace {

using test::TempDir;

// Turns the exception of a failed decode into its error code, so that a test can compare it in one
// line. If nothing is thrown the test is marked as failed here and goes on; the code returned then
// is a filler, and even a caller that expects unsupportedFormat still fails.
ImageIoError decodeError(const std::filesystem::path& file, int size = 512)
{
    try {
        decodeImage(file, size);
    } catch (const ImageIoException& error) {
        return error.error();
    }
    ADD_FAILURE() << file << " decoded";
    return ImageIoError::unsupportedFormat;
}

// 800 x 600 bounded by 200 is a scale of 1/4, hence 200 x 150.
TEST(ImageDecoderTest, EveryFormatDecodesToRgbWithinTheSize)
{
    TempDir dir;
    for (const char* name : {"a.jpg", "a.png", "a.tif", "a.webp", "a.gif", "a.bmp", "a.heic", "a.avif"}) {
        SCOPED_TRACE(name);
        test::writeImage(test::markedImage(800, 600), dir / name);
        const auto bitmap = decodeImage(dir / name, 200);
        EXPECT_EQ(bitmap.width, 200);
        EXPECT_EQ(bitmap.height, 150);
        // The rows are packed without padding, three bytes a pixel. This has to be an ASSERT
        // because the colour helpers below index into rgb without checking its length.
        ASSERT_EQ(bitmap.rgb.size(), 200u * 150 * 3);
        EXPECT_EQ(test::redCorner(bitmap), "top-left");
        // The point (0.7, 0.7) lies well outside the red block, which ends at a quarter of each
        // side. The tolerance of 12 leaves room for the lossy formats.
        EXPECT_TRUE(test::isNear(test::pixelAt(bitmap, 0.7, 0.7), {128, 128, 128}, 12));
    }
}

TEST(ImageDecoderTest, APhotoIsDecodedThroughOneOpen)
{
    // Its properties and its pixels come from one open of the file.
    TempDir dir;
    for (const char* name : {"a.jpg", "a.png", "a.webp", "a.heic", "a.bmp"})
        test::writeImage(test::markedImage(800, 600), dir / name);
    // Created after the images are written, so that the opens made by writing them are not
    // counted.
    pq::test::FileOpens opens(dir.path());
    for (const std::string name : {"a.jpg", "a.png", "a.webp", "a.heic", "a.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(decodeImage(dir / name, 200).width, 200);
        EXPECT_EQ(opens.of(name), 1);
    }
}

// The red block sits in the stored top-left corner, so the corner where it shows up identifies
// each of the eight orientations. Size alone would not: it only tells 1 to 4 from 5 to 8.
TEST(ImageDecoderTest, AppliesEveryExifOrientation)
{
    // Where the stored top-left corner is shown for each orientation.
    const std::pair<int, const char*> cases[] = {
        {1, "top-left"},    {2, "top-right"},    {3, "bottom-right"}, {4, "bottom-left"},
        {5, "top-left"},    {6, "top-right"},    {7, "bottom-right"}, {8, "bottom-left"},
    };
    TempDir dir;
    for (const char* extension : {".jpg", ".png", ".webp", ".tif"}) {
        for (const auto& [orientation, corner] : cases) {
            SCOPED_TRACE(std::string(extension) + " orientation " + std::to_string(orientation));
            const auto file = dir / ("o" + std::to_string(orientation) + extension);
            test::writeImage(test::markedImage(400, 300), file);
            // The cast matters: Exiv2 picks the stored value type from the C++ type, and EXIF
            // keeps Orientation as an unsigned short.
            test::editExif(file, [&](Exiv2::ExifData& e) { e["Exif.Image.Orientation"] = std::uint16_t(orientation); });
            const auto bitmap = decodeImage(file, 100);
            // Orientations 5 to 8 swap the axes: 400 x 300 is shown as 300 x 400 and comes out as
            // 75 x 100 instead of 100 x 75.
            const bool turned = orientation >= 5;
            EXPECT_EQ(bitmap.width, turned ? 75 : 100);
            EXPECT_EQ(bitmap.height, turned ? 100 : 75);
            EXPECT_EQ(test::redCorner(bitmap), corner);
        }
    }
}

TEST(ImageDecoderTest, LongSideBoundNeverUpscales)
{
    TempDir dir;
    struct Case {
        const char* name;
        int width, height, maxSize, expectedWidth, expectedHeight;
    };
    // 90 % of 512 is 460.8. 4000 / 8 = 500 passes and is left as it is, while 3600 / 8 = 450 does
    // not, so 900 x 600 is decoded and resampled to 512 x 341. The short side loses its fraction,
    // as in 600 * 512 / 900 = 341.3, but a side does not drop below one pixel, even for a bound of
    // 0.
    const Case cases[] = {
        // JPEG stops at the decoder's 1/8 scale: 500 is within 90 % of 512.
        {"size.jpg", 4000, 3000, 512, 500, 375},
        {"size.jpg", 3000, 4000, 512, 375, 500},
        // 1/8 of 3600 falls short of 90 %: decoded at 1/4, then resampled.
        {"size.jpg", 3600, 2400, 512, 512, 341},
        {"size.jpg", 6000, 4000, 512, 512, 341},
        {"size.jpg", 1000, 10, 512, 500, 5},
        {"size.jpg", 600, 600, 512, 512, 512},
        {"size.jpg", 100, 80, 512, 100, 80},
        {"size.jpg", 100, 80, 0, 1, 1},
        // The other formats come out at the requested size exactly.
        {"size.png", 4000, 3000, 512, 512, 384},
        {"size.png", 10, 1000, 512, 5, 512},
        {"size.webp", 3000, 4000, 512, 384, 512},
        {"size.png", 100, 80, 512, 100, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) + " at "
                     + std::to_string(c.maxSize));
        // Rows share file names, so each write replaces the picture of the row before. A decoder
        // that kept results by path alone would return the previous row's size.
        test::writeImage(test::markedImage(c.width, c.height), dir / c.name);
        const auto bitmap = decodeImage(dir / c.name, c.maxSize);
        EXPECT_EQ(bitmap.width, c.expectedWidth);
        EXPECT_EQ(bitmap.height, c.expectedHeight);
    }
}

TEST(ImageDecoderTest, AlphaGreyAndDeepImagesBecomePlainRgb)
{
    TempDir dir;
    // The fourth band is alpha. At 0 the picture's own colour must vanish completely and leave the
    // white background.
    test::writeImage(test::solidImage(64, 48, {10, 200, 30, 0}), dir / "transparent.png");
    EXPECT_TRUE(test::isNear(test::pixelAt(decodeImage(dir / "transparent.png", 512), 0.5, 0.5), {255, 255, 255}, 1));

    test::writeImage(test::solidImage(64, 48, {10, 200, 30, 255}), dir / "opaque.png");
    EXPECT_TRUE(test::isNear(test::pixelAt(decodeImage(dir / "opaque.png", 512), 0.5, 0.5), {10, 200, 30}, 1));

    // solidImage labels its result sRGB whatever its bands, so the single band is relabelled as
    // grey before it is saved. The pixels stay the same.
    test::writeImage(test::solidImage(64, 48, {90}).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W)),
                     dir / "grey.png");
    EXPECT_TRUE(test::isNear(test::pixelAt(decodeImage(dir / "grey.png", 512), 0.5, 0.5), {90, 90, 90}, 1));

    // Multiplying by 257 spreads 8 bits over 16: 255 becomes 65535 and 100 becomes 25700, which
    // must come back as 100. libvips multiplies into floating point, so a second cast is needed to
    // get 16-bit samples again.
    const auto deep = (test::solidImage(64, 48, {100, 50, 200}).cast(VIPS_FORMAT_USHORT) * 257)
                          .cast(VIPS_FORMAT_USHORT)
                          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
    test::writeImage(deep, dir / "deep.png");
    EXPECT_TRUE(test::isNear(test::pixelAt(decodeImage(dir / "deep.png", 512), 0.5, 0.5), {100, 50, 200}, 1));

    // Print-shop JPEGs come in CMYK.
    test::solidImage(64, 48, {200, 40, 40}).icc_transform("cmyk").jpegsave((dir / "cmyk.jpg").c_str());
    // Makes sure the file really is CMYK; had the saver written RGB, the colour check below would
    // prove nothing. That check is loose because the colour goes through a print profile and JPEG
    // compression.
    EXPECT_EQ(vips::VImage::new_from_file((dir / "cmyk.jpg").c_str()).interpretation(), VIPS_INTERPRETATION_CMYK);
    EXPECT_TRUE(test::isNear(test::pixelAt(decodeImage(dir / "cmyk.jpg", 512), 0.5, 0.5), {200, 40, 40}, 20));
}

// Orientation 6 belongs to the raw file, while the preview is encoded from an image that was given
// none. The 1024 x 768 preview is therefore turned to 768 x 1024 and bounded to 384 x 512, which
// moves the red block from top-left to top-right.
TEST(ImageDecoderTest, RawUsesTheLargestPreviewTurnedByTheRawOrientation)
{
    TempDir dir;
    // The large preview is marked; the small thumbnail is plain blue, so the
    // result tells which one was used.
    const auto large = test::encode(test::markedImage(1024, 768), ".jpg");
    const auto small = test::encode(test::solidImage(160, 120, {20, 20, 220}), ".jpg");
    test::writeRawFile(dir / "shot.dng", large, 1024, 768, small, 6);

    const auto bitmap = decodeImage(dir / "shot.dng", 512);
    EXPECT_EQ(bitmap.width, 384);
    EXPECT_EQ(bitmap.height, 512);
    EXPECT_EQ(test::redCorner(bitmap), "top-right");

    // A raw file under another name of the TIFF family takes the same path.
    std::filesystem::copy_file(dir / "shot.dng", dir / "shot.NEF");
    // A height of 512 needs both the large preview and the turn: unturned it would be 384, and the
    // raw file's main image is only 96 x 64.
    EXPECT_EQ(decodeImage(dir / "shot.NEF", 512).height, 512);
}

TEST(ImageDecoderTest, RawWithoutPreviewIsATypedError)
{
    TempDir dir;
    // With both previews empty the file still holds a main image, but the decoder must report the
    // lack of a preview instead of showing that image.
    test::writeRawFile(dir / "bare.dng", {}, 0, 0, {}, 1);
    EXPECT_EQ(decodeError(dir / "bare.dng"), ImageIoError::noEmbeddedPreview);
}

TEST(ImageDecoderTest, DamagedFilesAreTypedErrorsNotCrashes)
{
    TempDir dir;
    // Noise compresses badly, so the encoded files are large and a cut at half or two thirds of
    // the length falls into pixel data, with the headers still intact.
    const auto jpeg = test::encode(test::texturedImage(1600, 1200), ".jpg");
    test::writeBytes(dir / "truncated.jpg", {jpeg.begin(), jpeg.begin() + jpeg.size() / 2});

    const auto png = test::encode(test::texturedImage(600, 400), ".png");
    test::writeBytes(dir / "truncated.png", {png.begin(), png.begin() + png.size() * 2 / 3});

    const auto heic = test::encode(test::texturedImage(600, 400), ".heic");
    test::writeBytes(dir / "truncated.heic", {heic.begin(), heic.begin() + heic.size() / 2});

    // A frame header no decoder accepts (3-bit samples). Damage inside the
    // entropy-coded data is another matter: the decoder resynchronises and
    // shows the rest, as every viewer does, and that is no error.
    auto badHeader = jpeg;
    // The search begins after the two-byte start marker. In the frame header the marker at i and i
    // + 1 is followed by a two-byte length, which puts the sample precision at i + 4; the loop
    // condition keeps that index inside the data.
    for (std::size_t i = 2; i + 4 < badHeader.size(); ++i) {
        if (badHeader[i] == 0xFF && badHeader[i + 1] == 0xC0) {
            badHeader[i + 4] = 3;
            break;
        }
    }
    test::writeBytes(dir / "badheader.jpg", badHeader);

    std::vector<std::uint8_t> noise(50000);
    // Computed rather than random, so that each run sees the same bytes. The first one is 0, not
    // the 0xFF that starts a JPEG, so the name noise.jpg is all that suggests one.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = std::uint8_t((i * 2654435761u) >> 11);
    test::writeBytes(dir / "noise.jpg", noise);
    test::writeBytes(dir / "empty.jpg", {});

    // Raw signatures followed by noise.
    auto withHead = [&](std::string head) {
        std::vector<std::uint8_t> bytes(head.begin(), head.end());
        bytes.insert(bytes.end(), noise.begin(), noise.begin() + 20000);
        return bytes;
    };
    test::writeBytes(dir / "noise.raf", withHead("FUJIFILMCCD-RAW 0201FF383501"));
    test::writeBytes(dir / "noise.orf", withHead("IIRO\x08"));
    // The explicit length of 12 is needed because the header contains zero bytes, at which a
    // string built from the bare literal would end.
    test::writeBytes(dir / "noise.cr2", withHead(std::string("II*\0\x10\0\0\0CR\x02\0", 12)));
    // The literal is split after \x18 and \x01 because the letters f and c that follow are
    // hexadecimal digits and would be read as part of the escape.
    test::writeBytes(dir / "noise.cr3", withHead(std::string("\0\0\0\x18" "ftypcrx \0\0\0\x01" "crx isom", 24)));

    // A raw file whose only preview is a damaged JPEG.
    test::writeRawFile(dir / "broken.dng", {jpeg.begin(), jpeg.begin() + 3000}, 1600, 1200, {}, 1);

    // A file that still begins like its format but cannot be decoded is corrupt; one without any
    // known signature, the empty file included, is unsupported, whatever its extension.
    const std::pair<const char*, ImageIoError> cases[] = {
        {"truncated.jpg", ImageIoError::corruptImage},   {"truncated.png", ImageIoError::corruptImage},
        {"truncated.heic", ImageIoError::corruptImage},  {"badheader.jpg", ImageIoError::corruptImage},
        {"noise.jpg", ImageIoError::unsupportedFormat},  {"empty.jpg", ImageIoError::unsupportedFormat},
        {"absent.jpg", ImageIoError::fileNotFound},      {"broken.dng", ImageIoError::corruptImage},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(decodeError(dir / name), expected);
    }
    // Whether Exiv2 finds these damaged or without preview, they fail cleanly.
    for (const char* name : {"noise.raf", "noise.orf", "noise.cr2", "noise.cr3"}) {
        SCOPED_TRACE(name);
        const auto error = decodeError(dir / name);
        EXPECT_TRUE(error == ImageIoError::corruptImage || error == ImageIoError::noEmbeddedPreview
                    || error == ImageIoError::unsupportedFormat);
    }
}

TEST(ImageDecoderTest, OversizedImagesAreRefused)
{
    TempDir dir;
    // The file itself is tiny. Only the properties handed in claim 30000 x 20000, or 600 million
    // pixels, so the refusal must come from those numbers and not from the pixels.
    test::writeImage(test::markedImage(64, 48), dir / "small.png");
    auto properties = readImageProperties(dir / "small.png");
    properties.width = 30000;
    properties.height = 20000;
    try {
        decodeImage(dir / "small.png", 512, properties);
        FAIL() << "decoded";
    } catch (const ImageIoException& error) {
        EXPECT_EQ(error.error(), ImageIoError::imageTooLarge);
    }
}

TEST(ImageDecoderTest, NamesThatLookLikeLoaderOptions)
{
    TempDir dir;
    // libvips reads a bracketed tail of a file name as loader options. Were "[shrink=8]" taken
    // that way, the 400-pixel picture would shrink to 50 and miss the expected width of 100.
    for (const char* name : {"photo[1].jpg", "photo [shrink=8]", "odd name,with=signs.png"}) {
        SCOPED_TRACE(name);
        // Saved under a plain name first, because the libvips saver treats brackets as options
        // too. After the rename, two of the names no longer tell the format truly or at all, so it
        // has to come from the content.
        test::writeImage(test::markedImage(400, 300), dir / "plain.jpg");
        std::filesystem::rename(dir / "plain.jpg", dir / name);
        const auto bitmap = decodeImage(dir / name, 100);
        EXPECT_EQ(bitmap.width, 100);
        EXPECT_EQ(test::redCorner(bitmap), "top-left");
    }
}

TEST(ImageDecoderTest, ManyThreadsDecodeTheSameAsOne)
{
    TempDir dir;
    const std::vector<std::string> names = {"t.jpg", "t.png", "t.heic", "t.webp"};
    std::vector<vision::Bitmap> expected;
    for (const auto& name : names) {
        test::writeImage(test::texturedImage(900, 600), dir / name);
        expected.push_back(decodeImage(dir / name, 256));
    }
    // One counter per thread, so no lock is needed; they are read only after the joins. The
    // expected bitmaps are complete before the first thread starts and are only read from then on.
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 6; ++round) {
                // Staggers the formats: thread 0 takes files 0, 1, 2, 3, 0, 1 while thread 1
                // starts at file 1. Different formats, and the same file, are thus decoded side by
                // side.
                const std::size_t i = std::size_t(t + round) % names.size();
                try {
                    if (decodeImage(dir / names[i], 256).rgb != expected[i].rgb)
                        ++mismatches[t];
                } catch (const ImageIoException&) {
                    // Must be caught here, since an exception that leaves a std::thread's function
                    // ends the whole process.
                    ++mismatches[t];
                }
            }
            // Called on the worker itself, after its last decode.
            releaseThreadResources();
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int count : mismatches)
        EXPECT_EQ(count, 0);
}


// Properties known from an earlier read do not vouch for what the path names
// now: a pipe or a device put there must fail at once, not block the worker.
TEST(ImageDecoderTest, PipesAndDevicesAreRefusedEvenWithKnownProperties)
{
    TempDir dir;
    test::writeImage(test::markedImage(64, 48), dir / "real.jpg");
    const auto properties = readImageProperties(dir / "real.jpg");
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/null", dir / "null.jpg");

    for (const char* name : {"pipe.jpg", "null.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(decodeError(dir / name), ImageIoError::unreadableFile);
        // Runs on a thread of its own so that the wait below can time out. Without the explicit
        // launch policy the call might be deferred until get().
        auto decoding = std::async(std::launch::async, [&] {
            try {
                decodeImage(dir / name, 256, properties);
            } catch (const ImageIoException& error) {
                return error.error();
            }
            // Reached when nothing was thrown; the value differs from the expected code, so the
            // check on the future fails.
            return ImageIoError::imageTooLarge;
        });
        // A decoder stuck opening the pipe is let go by a writer, so that the
        // failure shows instead of a hung test.
        if (decoding.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "decoding blocked";
            // A non-blocking open for writing succeeds on a pipe only while a reader has it open
            // or is waiting to, and otherwise fails at once. Closing it again gives the reader end
            // of file, so get() can return.
            const int fd = ::open((dir / name).c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        EXPECT_EQ(decoding.get(), ImageIoError::unreadableFile);
    }
}

TEST(ImageDecoderTest, ARegionIsThePartOfTheUprightPictureForEveryOrientation)
{
    // The upright corner where the stored top-left block shows, and the
    // corner region that is the fraction (x, y) away from it.
    struct Case {
        int orientation;
        double redX, redY;
    };
    const Case cases[] = {{1, 0, 0}, {2, 0.75, 0}, {3, 0.75, 0.75}, {4, 0, 0.75},
                          {5, 0, 0}, {6, 0.75, 0}, {7, 0.75, 0.75}, {8, 0, 0.75}};
    TempDir dir;
    for (const char* extension : {".jpg", ".png"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(extension) + " orientation " + std::to_string(c.orientation));
            const auto file = dir / ("r" + std::to_string(c.orientation) + extension);
            // The square size makes a quarter of each side 100 pixels in every orientation,
            // exactly the red block. The bound of 1000 is larger, so no scaling is involved.
            test::writeImage(test::markedImage(400, 400), file);
            test::editExif(file, [&](Exiv2::ExifData& e) { e["Exif.Image.Orientation"] = std::uint16_t(c.orientation); });
            const auto red = decodeImageRegion(file, {c.redX, c.redY, 0.25, 0.25}, 1000);
            EXPECT_EQ(red.width, 100);
            EXPECT_EQ(red.height, 100);
            EXPECT_TRUE(test::isRed(test::pixelAt(red, 0.5, 0.5)));
            // The diagonally opposite corner: for orientation 6 the red is at (0.75, 0) and this
            // region at (0, 0.75). It would be red if the region were placed before the turn.
            const auto grey = decodeImageRegion(file, {0.75 - c.redX, 0.75 - c.redY, 0.25, 0.25}, 1000);
            EXPECT_TRUE(test::isNear(test::pixelAt(grey, 0.5, 0.5), {128, 128, 128}, 12));
        }
    }
}

TEST(ImageDecoderTest, ARegionHasTheWantedPixelsAndNeverMoreThanTheFileHolds)
{
    TempDir dir;
    const auto file = dir / "large.jpg";
    test::writeImage(test::texturedImage(4000, 3000), file);
    struct Case {
        ImageRegion region;
        int maxPixelSize, width, height;
    };
    // Regions are fractions of the picture. In the last row 0.9 + 0.5 reaches past 1, so only 0.1
    // of each side remains: 400 x 300 of 4000 x 3000.
    const Case cases[] = {
        // 2000 x 1500 stored pixels, decoded at a quarter of the scale.
        {{0.25, 0.25, 0.5, 0.5}, 500, 500, 375},
        // More wanted than the file has: its own 400 x 300.
        {{0.45, 0.45, 0.1, 0.1}, 2000, 400, 300},
        // A part reaching out of the picture is cut at its edge.
        {{0.9, 0.9, 0.5, 0.5}, 4000, 400, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxPixelSize);
        const auto bitmap = decodeImageRegion(file, c.region, c.maxPixelSize);
        EXPECT_EQ(bitmap.width, c.width);
        EXPECT_EQ(bitmap.height, c.height);
        EXPECT_EQ(bitmap.rgb.size(), std::size_t(c.width) * c.height * 3);
    }
    try {
        // Starts exactly at the right edge, so cutting it there leaves no pixels, which is an
        // error and not an empty bitmap.
        decodeImageRegion(file, {1.0, 0.5, 0.2, 0.2}, 100);
        ADD_FAILURE() << "a region outside the picture decoded";
    } catch (const ImageIoException& error) {
        EXPECT_EQ(error.error(), ImageIoError::corruptImage);
    }
}

} // namespace
} // namespace pq::imageio
