/*
 * Connects opened files to Exiv2 for metadata and to libvips for pixels and headers. readMetadata
 * reports trouble through its failure text, while readVipsHeader throws ImageIoException.
 * readVipsHeader first asks hasVipsLoader, then loads a BMP from memory through readWholeFile and
 * other types through sourceOf, both with loadOptions.
 */
#include "platform/imageio/backends.h"

#include <cstring>

#include "platform/imageio/imageioerror.h"

namespace pq::imageio::detail {

// Returns null on failure, with the reason in failure; no exception from Exiv2 gets out.
std::unique_ptr<Exiv2::Image> readMetadata(const OpenedFile& file, std::string& failure, bool* unknownType)
{
    if (unknownType)
        *unknownType = false;
    try {
        Exiv2::BasicIo::AutoPtr io = file.exiv2Io();
        // Exiv2 hands over an AutoPtr; release() moves its ownership into the unique_ptr.
        std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(io).release());
        if (!image) {
            failure = "Exiv2 cannot open the file";
            return {};
        }
        image->readMetadata();
        return image;
    } catch (const Exiv2::AnyError& error) {
        failure = error.what();
        // Set only for this one error code, so a caller can tell an unrecognised type from a
        // recognised file that fails to read.
        if (unknownType)
            *unknownType = error.code() == Exiv2::kerFileContainsUnknownImageType;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "Exiv2 failed";
    }
    return {};
}

// Makes a new set on each call, because the libvips call that receives it deletes it.
vips::VOption* loadOptions()
{
    return vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR);
}

bool hasVipsLoader(ContentType type)
{
    const char* loader = nullptr;
    switch (type) {
    case ContentType::jpeg: loader = "jpegload_source"; break;
    case ContentType::png: loader = "pngload_source"; break;
    case ContentType::heif:
    case ContentType::avif: loader = "heifload_source"; break;
    case ContentType::tiff: loader = "tiffload_source"; break;
    case ContentType::webp: loader = "webpload_source"; break;
    case ContentType::gif: loader = "gifload_source"; break;
    // Must be a buffer loader, since readVipsHeader loads BMP from memory.
    case ContentType::bmp: loader = "magickload_buffer"; break;
    // Raw previews are JPEG, or TIFF that Exiv2 builds from uncompressed strips.
    default: loader = "jpegload_buffer"; break;
    }
    return vips_type_find("VipsOperation", loader) != 0;
}

std::vector<std::uint8_t> readWholeFile(const OpenedFile& file)
{
    std::vector<std::uint8_t> data(static_cast<std::size_t>(file.size()));
    // Cuts the buffer to the bytes actually read, in case they are fewer than the size.
    data.resize(file.readAt(0, data));
    return data;
}

vips::VSource sourceOf(const OpenedFile& file)
{
    // libvips reads from the descriptor's current position, which earlier reads may have moved.
    file.rewind();
    return vips::VSource::new_from_descriptor(file.descriptor());
}

VipsHeader readVipsHeader(const OpenedFile& file, ContentType type)
{
    if (!hasVipsLoader(type))
        throw ImageIoException(ImageIoError::unsupportedFormat, "no libvips loader for " + std::string(mimeType(type)));
    try {
        // Declared before image so that it is destroyed after it: libvips does not copy the
        // buffer.
        std::vector<std::uint8_t> data;
        vips::VImage image;
        if (type == ContentType::bmp) {
            data = readWholeFile(file);
            image = vips::VImage::new_from_buffer(data.data(), data.size(), "", loadOptions());
        } else {
            image = vips::VImage::new_from_source(sourceOf(file), "", loadOptions());
        }
        VipsHeader header;
        header.width = image.width();
        header.height = image.height();
        // Without an integer orientation the header keeps its default.
        if (image.get_typeof(VIPS_META_ORIENTATION) == G_TYPE_INT)
            header.orientation = image.get_int(VIPS_META_ORIENTATION);
        if (image.get_typeof(VIPS_META_EXIF_NAME) != 0) {
            std::size_t length = 0;
            const auto* bytes = static_cast<const std::uint8_t*>(image.get_blob(VIPS_META_EXIF_NAME, &length));
            // JPEG and WebP hand over the block with its APP1 marker name.
            if (length >= 6 && std::memcmp(bytes, "Exif\0\0", 6) == 0) {
                bytes += 6;
                length -= 6;
            }
            // The blob belongs to image, so its bytes are copied before image goes away.
            header.exif.assign(bytes, bytes + length);
        }
        return header;
    } catch (const vips::VError& error) {
        throw ImageIoException(ImageIoError::corruptImage, error.what());
    }
}

} // namespace pq::imageio::detail
