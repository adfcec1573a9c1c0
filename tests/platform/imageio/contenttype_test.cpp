/*
 * Checks how the type of an image is found from its first bytes, from its file extension and from
 * a file on disk. Small helpers build just enough of a header for the signature tests, which run
 * as tables of cases. The last two tests use real files in a temporary folder and cover a
 * misleading name, random content, a missing file and a folder. Throughout, unknown content gives
 * an empty result, while a file that cannot be read gives a typed exception.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/imageio/contenttype.h"
#include "platform/imageio/imageioerror.h"
#include "platform/imageio/support/testimages.h"

namespace pq::imageio {
namespace {

// A plain literal passed here ends at its first zero byte. Heads with zero bytes inside are
// therefore passed as a string_view with an explicit length.
std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// An ISO base media "ftyp" box with the given major and compatible brands.
std::vector<std::uint8_t> fileTypeBox(std::string_view major, std::vector<std::string_view> compatible)
{
    // The fixed part is 16 bytes: size, "ftyp", major brand and minor version, 4 each. Two
    // compatible brands make 24, written with the high byte first.
    const std::uint32_t size = std::uint32_t(16 + 4 * compatible.size());
    std::string box{char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    box += "ftyp";
    box += major;
    box += std::string("\0\0\0\0", 4);
    for (auto brand : compatible)
        box += brand;
    return bytesOf(box);
}

// Makes a 14-byte file header and room for a 40-byte info header. The size field at byte 14 is
// little-endian and only its low byte is set, so sizes up to 255 can be given.
std::vector<std::uint8_t> bmpHeader(std::uint32_t infoHeaderSize)
{
    std::vector<std::uint8_t> bytes(54, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    bytes[14] = std::uint8_t(infoHeaderSize);
    return bytes;
}

struct SignatureCase {
    const char* name;
    std::vector<std::uint8_t> head;
    const char* extension;
    std::optional<ContentType> expected;
};

// The extension matters only for plain TIFF signatures, which several raw formats share: the same
// bytes are tiff as "tif" and arw as "ARW". CR2 has a mark of its own at byte 8 and stays cr2 even
// when named "tif".
TEST(ContentTypeTest, SignatureDecidesAndExtensionOnlyRefinesTiff)
{
    using std::string_view;
    // The brand mif1 is shared by HEIF and AVIF files, so the compatible brands decide between
    // them. "BM" alone is not enough for a bitmap, nor "RIFF" for WebP, and two bytes are too few
    // for a JPEG.
    const std::vector<SignatureCase> cases = {
        {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0}, "jpg", ContentType::jpeg},
        {"jpeg named png", {0xFF, 0xD8, 0xFF, 0xE1}, ".png", ContentType::jpeg},
        {"png", bytesOf("\x89PNG\r\n\x1a\n...."), "", ContentType::png},
        {"gif87", bytesOf("GIF87a.."), "gif", ContentType::gif},
        {"gif89", bytesOf("GIF89a.."), "", ContentType::gif},
        {"webp", bytesOf(string_view("RIFF\x10\0\0\0WEBPVP8 ", 16)), "", ContentType::webp},
        {"riff but wave", bytesOf(string_view("RIFF\x10\0\0\0WAVEfmt ", 16)), "webp", std::nullopt},
        {"bmp", bmpHeader(40), "bmp", ContentType::bmp},
        {"bmp v5", bmpHeader(124), "", ContentType::bmp},
        {"BM text", bytesOf("BM is not a bitmap header at all, just text"), "bmp", std::nullopt},
        {"plain tiff", bytesOf(string_view("II*\0\x08\0\0\0\0\0\0\0", 12)), "tif", ContentType::tiff},
        {"big-endian tiff", bytesOf(string_view("MM\0*\0\0\0\x08\0\0\0\0", 12)), "", ContentType::tiff},
        {"dng by extension", bytesOf(string_view("II*\0\x08\0\0\0\0\0\0\0", 12)), ".DNG", ContentType::dng},
        {"nef by extension", bytesOf(string_view("MM\0*\0\0\0\x08\0\0\0\0", 12)), "nef", ContentType::nef},
        {"arw by extension", bytesOf(string_view("II*\0\x08\0\0\0\0\0\0\0", 12)), "ARW", ContentType::arw},
        {"cr2 by signature", bytesOf(string_view("II*\0\x10\0\0\0CR\x02\0", 12)), "tif", ContentType::cr2},
        {"orf", bytesOf("IIRO\x08\0\0\0"), "", ContentType::orf},
        {"rw2", bytesOf(string_view("IIU\0\x08\0\0\0", 8)), "", ContentType::rw2},
        {"raf", bytesOf("FUJIFILMCCD-RAW 0201"), "", ContentType::raf},
        {"heic", fileTypeBox("heic", {"mif1", "heic"}), "", ContentType::heif},
        {"mif1 with heic", fileTypeBox("mif1", {"mif1", "heic"}), "", ContentType::heif},
        {"avif", fileTypeBox("avif", {"mif1", "avif"}), "", ContentType::avif},
        {"mif1 with avif", fileTypeBox("mif1", {"mif1", "miaf", "avif"}), "", ContentType::avif},
        {"cr3", fileTypeBox("crx ", {"crx ", "isom"}), "cr3", ContentType::cr3},
        {"mp4 video", fileTypeBox("isom", {"isom", "mp41"}), "heic", std::nullopt},
        {"text named jpg", bytesOf("hello, world"), "jpg", std::nullopt},
        {"empty", {}, "jpg", std::nullopt},
        {"two bytes of jpeg", {0xFF, 0xD8}, "jpg", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(contentTypeFromSignature(c.head, c.extension), c.expected);
    }
}

TEST(ContentTypeTest, ExtensionsAnyCaseWithOrWithoutDot)
{
    // An empty extension and a lone dot are valid input and give no type, not an error.
    const std::vector<std::pair<const char*, std::optional<ContentType>>> cases = {
        {"jpg", ContentType::jpeg}, {".JPEG", ContentType::jpeg}, {"HEIC", ContentType::heif},
        {"tif", ContentType::tiff}, {".Cr3", ContentType::cr3}, {"nrw", ContentType::nef},
        {"rw2", ContentType::rw2}, {"txt", std::nullopt}, {"", std::nullopt}, {".", std::nullopt},
    };
    for (const auto& [extension, expected] : cases) {
        SCOPED_TRACE(extension);
        EXPECT_EQ(contentTypeFromExtension(extension), expected);
    }
}

TEST(ContentTypeTest, IdentifiersAndRawFlag)
{
    // TIFF is not counted as raw although DNG builds on it, so callers cannot derive the flag from
    // the container.
    EXPECT_EQ(identifier(ContentType::jpeg), "public.jpeg");
    EXPECT_EQ(identifier(ContentType::heif), "public.heic");
    EXPECT_EQ(mimeType(ContentType::png), "image/png");
    EXPECT_TRUE(isRawImage(ContentType::dng));
    EXPECT_TRUE(isRawImage(ContentType::cr3));
    EXPECT_FALSE(isRawImage(ContentType::tiff));
    EXPECT_FALSE(isRawImage(ContentType::heif));
}

TEST(ContentTypeTest, DetectsFromTheFileItself)
{
    test::TempDir dir;
    test::writeImage(test::markedImage(40, 30), dir / "picture.png");
    // The content is still PNG after the renaming, so a result of jpeg would mean the name was
    // believed.
    std::filesystem::rename(dir / "picture.png", dir / "picture.jpg");
    EXPECT_EQ(detectContentType(dir / "picture.jpg"), ContentType::png);

    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<std::uint8_t> noise(4096);
    for (auto& b : noise)
        b = std::uint8_t(random());
    noise[0] = 0x00; // never a signature by chance
    test::writeBytes(dir / "noise.jpg", noise);
    EXPECT_EQ(detectContentType(dir / "noise.jpg"), std::nullopt);
}

// If no exception comes, FAIL ends the test there. The folder does exist, so its error must be
// unreadableFile and not fileNotFound.
TEST(ContentTypeTest, MissingFileAndFolderAreTypedErrors)
{
    test::TempDir dir;
    try {
        detectContentType(dir / "absent.jpg");
        FAIL() << "no error";
    } catch (const ImageIoException& error) {
        EXPECT_EQ(error.error(), ImageIoError::fileNotFound);
        EXPECT_STREQ(error.what(), "The file does not exist.");
    }
    try {
        detectContentType(dir.path());
        FAIL() << "no error";
    } catch (const ImageIoException& error) {
        EXPECT_EQ(error.error(), ImageIoError::unreadableFile);
    }
}

} // namespace
} // namespace pq::imageio
