/*
 * Tells image formats apart by their leading bytes and gives each type its identifier strings.
 * detectContentType checks the path, reads up to kSignatureLength bytes and hands them to
 * contentTypeFromSignature, which tries fixed signatures first and leaves "ftyp" containers to
 * fromFileTypeBox. The extension matters there only once a TIFF header has matched.
 * contentTypeFromExtension is a separate route that never opens the file. No state is kept between
 * calls except a constant table.
 */
#include "platform/imageio/contenttype.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/imageio/imageioerror.h"

namespace pq::imageio {

namespace {

std::string lowerExtension(std::string_view extension)
{
    // Only one leading dot goes: ".JPG" and "JPG" both give "jpg".
    if (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    std::string lower(extension);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        // Plain ASCII arithmetic keeps the result independent of the locale; other bytes pass
        // unchanged.
        return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
    });
    return lower;
}

bool startsWith(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view text)
{
    // The size test comes first, so a head too short for the text is a mismatch and memcmp never
    // reads past its end.
    return bytes.size() >= offset + text.size() && std::memcmp(bytes.data() + offset, text.data(), text.size()) == 0;
}

// Neither reader checks bounds: the caller must make sure that four bytes exist from `at`.
std::uint32_t bigEndian32(std::span<const std::uint8_t> b, std::size_t at)
{
    // Each byte is widened before shifting, since a promoted int could overflow at 24 bits. Bytes
    // 00 00 00 18 give 24.
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

std::uint32_t littleEndian32(std::span<const std::uint8_t> b, std::size_t at)
{
    return std::uint32_t(b[at + 3]) << 24 | std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 1]) << 8 | b[at];
}

// ISO base media files: the major brand and the compatible brands of the
// leading "ftyp" box decide between HEIF, AVIF and Canon's CR3.
std::optional<ContentType> fromFileTypeBox(std::span<const std::uint8_t> head)
{
    // Bytes 0 to 3 hold the box size, 4 to 7 "ftyp" and 8 to 11 the major brand, hence the minimum
    // of 12.
    if (head.size() < 12 || !startsWith(head, 4, "ftyp"))
        return std::nullopt;
    auto isOneOf = [](std::string_view brand, std::initializer_list<std::string_view> list) {
        return std::find(list.begin(), list.end(), brand) != list.end();
    };
    const std::string_view major(reinterpret_cast<const char*>(head.data()) + 8, 4);
    if (major == "crx ")
        return ContentType::cr3;
    if (isOneOf(major, {"avif", "avis"}))
        return ContentType::avif;
    if (isOneOf(major, {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs"}))
        return ContentType::heif;
    // These brands name only the general container, so the compatible brands must decide. Any
    // other major brand, such as a video's, is no image here.
    if (!isOneOf(major, {"mif1", "msf1", "miaf"}))
        return std::nullopt;
    // The size comes from the file, so it is capped at the bytes actually held to keep the loop
    // inside the head.
    const std::size_t boxEnd = std::min<std::size_t>(bigEndian32(head, 0), head.size());
    bool avif = false;
    // Compatible brands start at 16, after the minor version at 12. A box of 24 bytes has two, at
    // 16 and 20.
    for (std::size_t at = 16; at + 4 <= boxEnd; at += 4) {
        const std::string_view brand(reinterpret_cast<const char*>(head.data()) + at, 4);
        // An HEVC brand settles the matter at once, even after an AVIF one; AVIF is only
        // remembered until the list ends.
        if (isOneOf(brand, {"heic", "heix", "heim", "heis"}))
            return ContentType::heif;
        avif = avif || isOneOf(brand, {"avif", "avis"});
    }
    // With neither kind of brand listed, the generic container counts as HEIF.
    return avif ? ContentType::avif : ContentType::heif;
}

} // namespace

std::optional<ContentType> contentTypeFromSignature(std::span<const std::uint8_t> head, std::string_view extension)
{
    if (head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return ContentType::jpeg;
    if (startsWith(head, 0, "\x89PNG\r\n\x1a\n"))
        return ContentType::png;
    if (startsWith(head, 0, "GIF87a") || startsWith(head, 0, "GIF89a"))
        return ContentType::gif;
    // Bytes 4 to 7 hold the RIFF length and are skipped. "RIFF" alone also starts WAV and AVI
    // files.
    if (startsWith(head, 0, "RIFF") && startsWith(head, 8, "WEBP"))
        return ContentType::webp;
    if (startsWith(head, 0, "FUJIFILMCCD-RAW"))
        return ContentType::raf;
    if (startsWith(head, 0, "IIRO") || startsWith(head, 0, "IIRS") || startsWith(head, 0, "MMOR"))
        return ContentType::orf;
    // The explicit length keeps the NUL in the comparison; converting the bare literal would stop
    // at "IIU".
    if (startsWith(head, 0, std::string_view("IIU\0", 4)))
        return ContentType::rw2;
    // The TIFF header in little-endian and big-endian order. Several raw formats share it, so the
    // more specific tests come before the plain TIFF result.
    if (startsWith(head, 0, std::string_view("II*\0", 4)) || startsWith(head, 0, std::string_view("MM\0*", 4))) {
        // CR2 carries its own mark after the TIFF header, so it is recognised whatever the
        // extension.
        if (startsWith(head, 8, "CR\x02"))
            return ContentType::cr2;
        const std::string ext = lowerExtension(extension);
        if (ext == "dng")
            return ContentType::dng;
        if (ext == "nef" || ext == "nrw")
            return ContentType::nef;
        if (ext == "arw" || ext == "srf" || ext == "sr2")
            return ContentType::arw;
        return ContentType::tiff;
    }
    // "BM" alone is too common a start: also require a known header size.
    if (startsWith(head, 0, "BM") && head.size() >= 18) {
        // The header size sits at offset 14, so reading it takes the 18 bytes tested above. Bytes
        // 28 00 00 00 give 40, a known size.
        const std::uint32_t headerSize = littleEndian32(head, 14);
        constexpr std::array<std::uint32_t, 8> known{12, 16, 40, 52, 56, 64, 108, 124};
        if (std::find(known.begin(), known.end(), headerSize) != known.end())
            return ContentType::bmp;
    }
    return fromFileTypeBox(head);
}

std::optional<ContentType> contentTypeFromExtension(std::string_view extension)
{
    // The array size must match the number of rows: a larger one would add nameless entries that
    // an empty extension would match.
    static const std::array<std::pair<std::string_view, ContentType>, 26> table{{
        {"jpg", ContentType::jpeg}, {"jpeg", ContentType::jpeg}, {"jpe", ContentType::jpeg},
        {"jfif", ContentType::jpeg}, {"png", ContentType::png}, {"heic", ContentType::heif},
        {"heif", ContentType::heif}, {"hif", ContentType::heif}, {"avif", ContentType::avif},
        {"tif", ContentType::tiff}, {"tiff", ContentType::tiff}, {"webp", ContentType::webp},
        {"gif", ContentType::gif}, {"bmp", ContentType::bmp}, {"dib", ContentType::bmp},
        {"dng", ContentType::dng}, {"cr2", ContentType::cr2}, {"cr3", ContentType::cr3},
        {"nef", ContentType::nef}, {"nrw", ContentType::nef}, {"arw", ContentType::arw},
        {"srf", ContentType::arw}, {"sr2", ContentType::arw}, {"raf", ContentType::raf},
        {"orf", ContentType::orf}, {"rw2", ContentType::rw2},
    }};
    const std::string ext = lowerExtension(extension);
    for (const auto& [name, type] : table)
        if (name == ext)
            return type;
    return std::nullopt;
}

std::optional<ContentType> detectContentType(const std::filesystem::path& file)
{
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    // Tested before `error`, which may be set for a missing file too and would turn it into
    // unreadableFile.
    if (status.type() == std::filesystem::file_type::not_found)
        throw ImageIoException(ImageIoError::fileNotFound, file.string());
    // Checked before opening, because opening a pipe could block. status() follows symbolic links,
    // so a link to a regular file passes.
    if (error || !std::filesystem::is_regular_file(status))
        throw ImageIoException(ImageIoError::unreadableFile, file.string() + ": not a regular file");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ImageIoException(ImageIoError::unreadableFile, file.string() + ": cannot be opened");
    std::array<std::uint8_t, kSignatureLength> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    // A file shorter than the buffer sets eof and fail but not bad, so it is no error here.
    if (in.bad())
        throw ImageIoException(ImageIoError::unreadableFile, file.string() + ": read failed");
    // Only the bytes really read are passed on, so the buffer's zero filling is never taken for
    // file content. An empty file yields no type.
    return contentTypeFromSignature(std::span(head.data(), std::size_t(in.gcount())), file.extension().string());
}

std::string_view identifier(ContentType type)
{
    // Without a default label, compilers can warn when a new enumerator lacks a case; the return
    // below serves values outside the enumeration.
    switch (type) {
    case ContentType::jpeg: return "public.jpeg";
    case ContentType::png: return "public.png";
    case ContentType::heif: return "public.heic";
    case ContentType::avif: return "public.avif";
    case ContentType::tiff: return "public.tiff";
    case ContentType::webp: return "org.webmproject.webp";
    case ContentType::gif: return "com.compuserve.gif";
    case ContentType::bmp: return "com.microsoft.bmp";
    case ContentType::dng: return "com.adobe.raw-image";
    case ContentType::cr2: return "com.canon.cr2-raw-image";
    case ContentType::cr3: return "com.canon.cr3-raw-image";
    case ContentType::nef: return "com.nikon.raw-image";
    case ContentType::arw: return "com.sony.arw-raw-image";
    case ContentType::raf: return "com.fuji.raw-image";
    case ContentType::orf: return "com.olympus.raw-image";
    case ContentType::rw2: return "com.panasonic.rw2-raw-image";
    }
    return "public.image";
}

std::string_view mimeType(ContentType type)
{
    // The decoder also puts these strings into the details of its unsupportedFormat errors.
    switch (type) {
    case ContentType::jpeg: return "image/jpeg";
    case ContentType::png: return "image/png";
    case ContentType::heif: return "image/heic";
    case ContentType::avif: return "image/avif";
    case ContentType::tiff: return "image/tiff";
    case ContentType::webp: return "image/webp";
    case ContentType::gif: return "image/gif";
    case ContentType::bmp: return "image/bmp";
    case ContentType::dng: return "image/x-adobe-dng";
    case ContentType::cr2: return "image/x-canon-cr2";
    case ContentType::cr3: return "image/x-canon-cr3";
    case ContentType::nef: return "image/x-nikon-nef";
    case ContentType::arw: return "image/x-sony-arw";
    case ContentType::raf: return "image/x-fuji-raf";
    case ContentType::orf: return "image/x-olympus-orf";
    case ContentType::rw2: return "image/x-panasonic-rw2";
    }
    return "application/octet-stream";
}

bool isRawImage(ContentType type)
{
    // True sends decodeOpened to the embedded preview and makes decodeImageRegion refuse the file.
    // A new raw type must be listed here, or the default treats it as an ordinary image.
    switch (type) {
    case ContentType::dng:
    case ContentType::cr2:
    case ContentType::cr3:
    case ContentType::nef:
    case ContentType::arw:
    case ContentType::raf:
    case ContentType::orf:
    case ContentType::rw2:
        return true;
    default:
        return false;
    }
}

} // namespace pq::imageio
