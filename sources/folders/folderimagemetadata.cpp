#include "sources/folders/folderimagemetadata.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include "platform/imageio/imagedecoder.h"
#include "platform/imageio/imageproperties.h"

namespace pq::sources {

namespace {

std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Made once: a later change of the system's time zone does not move the
// dates already read against the ones still to come.
const QTimeZone& captureTimeZone()
{
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone;
}

std::optional<kit::Date> clockTimeInCaptureZone(const imageio::CaptureDate& date)
{
    const QDateTime moment(QDate(date.year, date.month, date.day), QTime(date.hour, date.minute, date.second),
                           captureTimeZone());
    if (!moment.isValid())
        return std::nullopt;
    return kit::Date{double(moment.toSecsSinceEpoch())};
}

} // namespace

std::optional<FolderImageMetadata> FolderImageMetadata::read(const QString& filePath)
{
    imageio::ImageProperties properties;
    try {
        properties = imageio::readImageProperties(nativePath(filePath));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (properties.width <= 0 || properties.height <= 0)
        return std::nullopt;

    FolderImageMetadata metadata;
    metadata.pixelSize = {double(properties.uprightWidth()), double(properties.uprightHeight())};
    if (properties.captureDate)
        metadata.captureDate = clockTimeInCaptureZone(*properties.captureDate);
    if (properties.gps)
        metadata.location = kit::GeoLocation{properties.gps->latitude, properties.gps->longitude, 0.0};
    if (properties.cameraModel)
        metadata.cameraModel = QString::fromStdString(*properties.cameraModel);
    if (properties.cameraMake)
        metadata.cameraMake = QString::fromStdString(*properties.cameraMake);
    return metadata;
}

std::optional<vision::Bitmap> folderThumbnail(const QString& filePath, double maxPixelSize)
{
    // NaN and anything below 1 ask for one pixel.
    const int size = maxPixelSize >= 1.0 ? int(std::min(maxPixelSize, double(std::numeric_limits<int>::max()))) : 1;
    try {
        return imageio::decodeImage(nativePath(filePath), size);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace pq::sources
