#include "platform/imageio/backends.h"

#include <cstring>
#include <fstream>

#include "platform/imageio/imageioerror.h"

namespace pq::imageio::detail {

std::unique_ptr<Exiv2::Image> readMetadata(const std::filesystem::path& file, std::string& failure, bool* unknownType)
{
    if (unknownType)
        *unknownType = false;
    try {
        std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(file.string()).release());
        if (!image) {
            failure = "Exiv2 cannot open the file";
            return {};
        }
        image->readMetadata();
        return image;
    } catch (const Exiv2::AnyError& error) {
        failure = error.what();
        if (unknownType)
            *unknownType = error.code() == Exiv2::kerFileContainsUnknownImageType;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "Exiv2 failed";
    }
    return {};
}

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
    case ContentType::bmp: loader = "magickload_buffer"; break;
    // Raw previews are JPEG, or TIFF that Exiv2 builds from uncompressed strips.
    default: loader = "jpegload_buffer"; break;
    }
    return vips_type_find("VipsOperation", loader) != 0;
}

std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in)
        throw ImageIoException(ImageIoError::unreadableFile, file.string() + ": cannot be opened");
    const std::streamoff size = in.tellg();
    if (size < 0)
        throw ImageIoException(ImageIoError::unreadableFile, file.string() + ": size unknown");
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(data.data()), size))
        throw ImageIoException(ImageIoError::unreadableFile, file.string() + ": read failed");
    return data;
}

VipsHeader readVipsHeader(const std::filesystem::path& file, ContentType type)
{
    if (!hasVipsLoader(type))
        throw ImageIoException(ImageIoError::unsupportedFormat, "no libvips loader for " + std::string(mimeType(type)));
    try {
        std::vector<std::uint8_t> data;
        vips::VImage image;
        if (type == ContentType::bmp) {
            data = readWholeFile(file);
            image = vips::VImage::new_from_buffer(data.data(), data.size(), "", loadOptions());
        } else {
            image = vips::VImage::new_from_source(vips::VSource::new_from_file(file.c_str()), "", loadOptions());
        }
        VipsHeader header;
        header.width = image.width();
        header.height = image.height();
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
            header.exif.assign(bytes, bytes + length);
        }
        return header;
    } catch (const vips::VError& error) {
        throw ImageIoException(ImageIoError::corruptImage, error.what());
    }
}

} // namespace pq::imageio::detail
