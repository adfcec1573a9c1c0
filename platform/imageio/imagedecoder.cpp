#include "platform/imageio/imagedecoder.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "platform/imageio/backends.h"
#include "platform/imageio/imageioerror.h"
#include "platform/imageio/libraries.h"

namespace pq::imageio {

namespace {

struct BlobRelease {
    void operator()(VipsBlob* blob) const { vips_area_unref(reinterpret_cast<VipsArea*>(blob)); }
};
using Blob = std::unique_ptr<VipsBlob, BlobRelease>;

Blob copyToBlob(const void* data, std::size_t size)
{
    return Blob(vips_blob_copy(data, size));
}

// Fits the image into a square of the requested side, shrinking while
// loading where the format allows. Rotation is left to us: the orientation
// comes from the file's metadata, which libvips does not read for every
// container the way Exiv2 does. The thumbnail operation of libvips 8.14
// drops its own fail_on setting for sources and buffers, so it goes to the
// loader as an option string.
vips::VOption* thumbnailOptions(int maxPixelSize)
{
    return vips::VImage::option()
        ->set("height", maxPixelSize)
        ->set("size", VIPS_SIZE_DOWN)
        ->set("no_rotate", true)
        ->set("option_string", "fail_on=error");
}

// JPEG shrinks by 2, 4 or 8 inside the decoder, and most of its decoding
// time goes into the entropy-coded data whatever the scale, so the scale is
// what decides the cost: libvips' thumbnail keeps a factor of two in reserve
// for its final resize and decodes a 12-megapixel photo at 2000 x 1500 for a
// 512-pixel result. We take the largest scale whose result still reaches
// kMinimumSizeFraction of the requested size (4000 x 3000 decodes straight
// to 500 x 375) and resample only what is left above the requested size.
vips::VImage shrunkJpeg(const detail::OpenedFile& file, int maxPixelSize, const ImageProperties& properties)
{
    const int longSide = std::max(properties.width, properties.height);
    const double wanted = kMinimumSizeFraction * std::min(maxPixelSize, longSide);
    int shrink = 8;
    while (shrink > 1 && (longSide + shrink - 1) / shrink < wanted)
        shrink /= 2;
    vips::VImage image = vips::VImage::new_from_source(detail::sourceOf(file), "fail_on=error",
                                                       vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("shrink", shrink));
    const int loadedLongSide = std::max(image.width(), image.height());
    if (loadedLongSide > maxPixelSize)
        image = image.resize(double(maxPixelSize) / loadedLongSide, vips::VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3));
    return image;
}

vision::Bitmap toBitmap(vips::VImage image, int orientation)
{
    // CMYK has no formula to sRGB: it goes through a profile, the file's own
    // when it has one.
    if (image.interpretation() == VIPS_INTERPRETATION_CMYK)
        image = image.icc_transform("srgb", vips::VImage::option()->set("input_profile", "cmyk")->set("embedded", true));
    if (image.interpretation() != VIPS_INTERPRETATION_sRGB && vips_colourspace_issupported(image.get_image()))
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (image.has_alpha()) {
        const std::vector<double> white(std::size_t(image.bands() - 1), image.format() == VIPS_FORMAT_USHORT ? 65535.0 : 255.0);
        image = image.flatten(vips::VImage::option()->set("background", white));
    }
    if (image.format() != VIPS_FORMAT_UCHAR)
        image = image.cast(VIPS_FORMAT_UCHAR);
    if (image.bands() < 3)
        image = image.extract_band(0).bandjoin(std::vector<vips::VImage>{image.extract_band(0), image.extract_band(0)});
    else if (image.bands() > 3)
        image = image.extract_band(0, vips::VImage::option()->set("n", 3));
    // Decoding happens here; rotating a finished small image is cheap.
    image = image.copy_memory();
    if (orientation >= 2 && orientation <= 8) {
        image.set(VIPS_META_ORIENTATION, orientation);
        image = image.autorot();
    }
    std::size_t size = 0;
    void* pixels = image.write_to_memory(&size);
    std::unique_ptr<void, decltype(&g_free)> owner(pixels, &g_free);

    vision::Bitmap bitmap;
    bitmap.width = image.width();
    bitmap.height = image.height();
    const auto* bytes = static_cast<const std::uint8_t*>(pixels);
    bitmap.rgb.assign(bytes, bytes + size);
    if (bitmap.isEmpty() || bitmap.rgb.size() != std::size_t(bitmap.width) * bitmap.height * 3)
        throw ImageIoException(ImageIoError::corruptImage, "decoded image has an unexpected layout");
    return bitmap;
}

vision::Bitmap decodeRawPreview(const detail::OpenedFile& file, int maxPixelSize, int orientation)
{
    std::string failure;
    bool unknownToExiv2 = false;
    const auto image = detail::readMetadata(file, failure, &unknownToExiv2);
    if (!image)
        throw ImageIoException(unknownToExiv2 ? ImageIoError::unsupportedFormat : ImageIoError::corruptImage, failure);
    Exiv2::PreviewPropertiesList previews;
    try {
        previews = Exiv2::PreviewManager(*image).getPreviewProperties();
    } catch (const std::exception& error) {
        throw ImageIoException(ImageIoError::corruptImage, error.what());
    }
    if (previews.empty())
        throw ImageIoException(ImageIoError::noEmbeddedPreview, file.path().string());
    // The list runs from the smallest preview to the largest; a damaged
    // large one still leaves the smaller ones.
    for (auto it = previews.rbegin(); it != previews.rend(); ++it) {
        try {
            const Exiv2::PreviewImage preview = Exiv2::PreviewManager(*image).getPreviewImage(*it);
            const Blob blob = copyToBlob(preview.pData(), preview.size());
            // The preview's own orientation tag, if any, is not the file's.
            return toBitmap(vips::VImage::thumbnail_buffer(blob.get(), maxPixelSize, thumbnailOptions(maxPixelSize)), orientation);
        } catch (const vips::VError& error) {
            failure = error.what();
        } catch (const ImageIoException& error) {
            failure = error.detail();
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    throw ImageIoException(ImageIoError::corruptImage, failure);
}

// The file's picture, its properties known; the pixels come through the
// same open file.
vision::Bitmap decodeOpened(const detail::OpenedFile& file, int maxPixelSize, const ImageProperties& properties)
{
    maxPixelSize = std::max(maxPixelSize, 1);
    const ContentType type = properties.contentType;
    if (isRawImage(type))
        return decodeRawPreview(file, maxPixelSize, properties.orientation);
    if (std::int64_t(properties.width) * properties.height > kMaxImagePixels)
        throw ImageIoException(ImageIoError::imageTooLarge,
                               std::to_string(properties.width) + "x" + std::to_string(properties.height));
    if (!detail::hasVipsLoader(type))
        throw ImageIoException(ImageIoError::unsupportedFormat, "no libvips loader for " + std::string(mimeType(type)));
    try {
        vips::VImage thumbnail;
        if (type == ContentType::bmp) {
            // libvips reads BMP through ImageMagick, which loads from memory only.
            const auto data = detail::readWholeFile(file);
            const Blob fileBlob = copyToBlob(data.data(), data.size());
            thumbnail = vips::VImage::thumbnail_buffer(fileBlob.get(), maxPixelSize, thumbnailOptions(maxPixelSize));
            return toBitmap(thumbnail, properties.orientation);
        }
        if (type == ContentType::jpeg) {
            vision::Bitmap bitmap = toBitmap(shrunkJpeg(file, maxPixelSize, properties), properties.orientation);
            // The analysis cuts a full-size crop out of the file to judge focus.
            bitmap.source = vision::BitmapSource{file.path().string(), properties.orientation};
            return bitmap;
        }
        thumbnail = vips::VImage::thumbnail_source(detail::sourceOf(file), maxPixelSize, thumbnailOptions(maxPixelSize));
        return toBitmap(thumbnail, properties.orientation);
    } catch (const vips::VError& error) {
        throw ImageIoException(ImageIoError::corruptImage, error.what());
    }
}

} // namespace

vision::Bitmap decodeImage(const std::filesystem::path& file, int maxPixelSize)
{
    startLibraries();
    const detail::OpenedFile opened(file);
    return decodeOpened(opened, maxPixelSize, detail::readProperties(opened));
}

vision::Bitmap decodeImage(const std::filesystem::path& file, int maxPixelSize, const ImageProperties& properties)
{
    startLibraries();
    // The properties may be older than what the path names now: a pipe would
    // block the decoder and a device feed it without end.
    const detail::OpenedFile opened(file);
    return decodeOpened(opened, maxPixelSize, properties);
}

namespace {

// The stored-pixel rectangle (fractions) that the upright rectangle shows:
// the corners taken back through the orientation.
ImageRegion storedRegion(const ImageRegion& upright, int orientation)
{
    const auto back = [orientation](double u, double v) -> std::pair<double, double> {
        switch (orientation) {
        case 2: return {1 - u, v};
        case 3: return {1 - u, 1 - v};
        case 4: return {u, 1 - v};
        case 5: return {v, u};
        case 6: return {v, 1 - u};
        case 7: return {1 - v, 1 - u};
        case 8: return {1 - v, u};
        default: return {u, v};
        }
    };
    const auto [x0, y0] = back(upright.x, upright.y);
    const auto [x1, y1] = back(upright.x + upright.width, upright.y + upright.height);
    return {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
}

} // namespace

vision::Bitmap decodeImageRegion(const std::filesystem::path& file, const ImageRegion& region, int maxPixelSize)
{
    const ImageProperties properties = readImageProperties(file);
    startLibraries();
    maxPixelSize = std::max(maxPixelSize, 1);
    const ContentType type = properties.contentType;
    if (isRawImage(type) || type == ContentType::bmp)
        throw ImageIoException(ImageIoError::unsupportedFormat, "no regions of " + std::string(mimeType(type)));
    if (std::int64_t(properties.width) * properties.height > kMaxImagePixels)
        throw ImageIoException(ImageIoError::imageTooLarge,
                               std::to_string(properties.width) + "x" + std::to_string(properties.height));
    if (!detail::hasVipsLoader(type))
        throw ImageIoException(ImageIoError::unsupportedFormat, "no libvips loader for " + std::string(mimeType(type)));
    const auto clamp01 = [](double value) { return std::clamp(value, 0.0, 1.0); };
    ImageRegion upright{clamp01(region.x), clamp01(region.y), 0, 0};
    upright.width = clamp01(region.x + region.width) - upright.x;
    upright.height = clamp01(region.y + region.height) - upright.y;
    if (upright.width <= 0 || upright.height <= 0)
        throw ImageIoException(ImageIoError::corruptImage, "empty region");
    const ImageRegion stored = storedRegion(upright, properties.orientation);
    try {
        // The JPEG scale: the largest whose pixels still cover the wanted size.
        const double regionLongSide =
            std::max(stored.width * properties.width, stored.height * properties.height);
        int shrink = 1;
        if (type == ContentType::jpeg) {
            while (shrink < 8 && regionLongSide / (shrink * 2) >= maxPixelSize)
                shrink *= 2;
        }
        vips::VOption* options = vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL);
        if (shrink > 1)
            options->set("shrink", shrink);
        vips::VImage image = vips::VImage::new_from_source(vips::VSource::new_from_file(file.c_str()), "fail_on=error", options);
        // The region's size rounded once, so that a region starting half-way
        // into a pixel still has the pixels it covers, not one more.
        const int left = std::clamp(int(stored.x * image.width() + 1e-6), 0, image.width() - 1);
        const int top = std::clamp(int(stored.y * image.height() + 1e-6), 0, image.height() - 1);
        const int right = std::min(image.width(), left + std::max(1, int(std::lround(stored.width * image.width()))));
        const int bottom = std::min(image.height(), top + std::max(1, int(std::lround(stored.height * image.height()))));
        image = image.crop(left, top, right - left, bottom - top);
        const int longSide = std::max(image.width(), image.height());
        if (longSide > maxPixelSize)
            image = image.resize(double(maxPixelSize) / longSide, vips::VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3));
        return toBitmap(image, properties.orientation);
    } catch (const vips::VError& error) {
        throw ImageIoException(ImageIoError::corruptImage, error.what());
    }
}

} // namespace pq::imageio
