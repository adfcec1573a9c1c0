// Real image files for the folder tests: written with libvips, their EXIF
// set with Exiv2.
#pragma once

#include <functional>

#include <QByteArray>
#include <QString>

namespace Exiv2 {
class ExifData;
}

namespace pq::sources::test {

// A small grey JPEG (or PNG, by the extension) of the size.
void writeImage(const QString& path, int width, int height);
// The bytes of a small JPEG, for many quick copies.
QByteArray smallJpeg();

// Loads the file's EXIF, lets `edit` change it and writes it back.
void editExif(const QString& path, const std::function<void(Exiv2::ExifData&)>& edit);
// Sets one value from its text form, in the tag's own type ("48/1 0/1 0/1"
// for a rational triple).
void setExif(Exiv2::ExifData& exif, const char* key, const char* text);

} // namespace pq::sources::test
