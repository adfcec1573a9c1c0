/*
 * Makes solid grey test images with libvips and edits EXIF data with Exiv2. Both image makers
 * start the libraries before any libvips call, then encode a three-band, 8-bit picture to a file
 * or to memory. setExif changes only the ExifData it is given, so its values reach a file through
 * editExif's write-back.
 */
#include "sources/folders/support/images.h"

#include <exiv2/exiv2.hpp>
#include <vips/vips8>

#include <QFile>

#include "platform/imageio/libraries.h"

namespace pq::sources::test {

void writeImage(const QString& path, int width, int height)
{
    imageio::startLibraries();
    vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3))
        .new_from_image({120, 120, 120})
        .cast(VIPS_FORMAT_UCHAR)
        .write_to_file(QFile::encodeName(path).constData());
}

QByteArray smallJpeg()
{
    imageio::startLibraries();
    void* buffer = nullptr;
    size_t size = 0;
    vips::VImage::black(16, 12, vips::VImage::option()->set("bands", 3))
        .new_from_image({90, 90, 90})
        .cast(VIPS_FORMAT_UCHAR)
        .write_to_buffer(".jpg", &buffer, &size);
    // QByteArray copies the bytes, so the buffer that libvips allocated through GLib can be freed
    // next.
    QByteArray bytes(static_cast<const char*>(buffer), qsizetype(size));
    g_free(buffer);
    return bytes;
}

void editExif(const QString& path, const std::function<void(Exiv2::ExifData&)>& edit)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    // The callback works on a copy; nothing reaches the file before setExifData and writeMetadata.
    Exiv2::ExifData exif = image->exifData();
    edit(exif);
    image->setExifData(exif);
    image->writeMetadata();
}

void setExif(Exiv2::ExifData& exif, const char* key, const char* text)
{
    const Exiv2::ExifKey exifKey(key);
    auto value = Exiv2::Value::create(exifKey.defaultTypeId());
    value->read(text);
    // Clones the value and appends it, without replacing an entry that has the same key.
    exif.add(exifKey, value.get());
}

} // namespace pq::sources::test
