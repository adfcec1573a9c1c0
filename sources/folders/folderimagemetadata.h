// What an image file in a folder tells about its photo, read from the file's
// metadata without decoding pixels: the upright pixel size, the capture
// date, the capture position and the camera model. Also the small decode of
// a folder photo for the thumbnail loader.
//
// No state besides the time zone fixed at the first read; safe on any
// thread, also at the same time.
#pragma once

#include <optional>

#include <QString>

#include "kit/date.h"
#include "platform/vision/bitmap.h"

namespace pq::sources {

struct FolderImageMetadata {
    // After the orientation is applied; both above zero.
    kit::PixelSize pixelSize;
    // The EXIF moment of capture (or, only when the file has none, of
    // digitising) read as a clock time in the time zone that was current at
    // the first read; any recorded offset is not applied.
    std::optional<kit::Date> captureDate;
    std::optional<kit::GeoLocation> location;
    // As written in the file.
    std::optional<QString> cameraModel;
    std::optional<QString> cameraMake;

    // None when the file cannot be read as an image or has no pixel size.
    static std::optional<FolderImageMetadata> read(const QString& filePath);

    bool operator==(const FolderImageMetadata&) const = default;
};

// The photo upright, scaled so that its long side is at most the size
// (raised to 1 when below); none when it cannot be decoded.
std::optional<vision::Bitmap> folderThumbnail(const QString& filePath, double maxPixelSize);

} // namespace pq::sources
