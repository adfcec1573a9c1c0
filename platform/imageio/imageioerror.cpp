/*
 * Turns each error case into a fixed sentence for the user and builds the exception that carries
 * that sentence, the case and a separate technical detail.
 */
#include "platform/imageio/imageioerror.h"

namespace pq::imageio {

std::string_view message(ImageIoError error)
{
    switch (error) {
    case ImageIoError::fileNotFound:
        return "The file does not exist.";
    case ImageIoError::unreadableFile:
        return "The file cannot be read.";
    case ImageIoError::unsupportedFormat:
        return "The file is not an image in a supported format.";
    case ImageIoError::corruptImage:
        return "The image data is damaged or incomplete.";
    case ImageIoError::noEmbeddedPreview:
        return "The raw file holds no preview image that can be shown.";
    case ImageIoError::imageTooLarge:
        return "The image is too large to decode.";
    }
    // Reached only by a value outside the enumeration.
    return "The image cannot be read.";
}

// The base class copies the message into its own storage, so what() never includes the detail.
ImageIoException::ImageIoException(ImageIoError error, std::string detail)
    : std::runtime_error(std::string(message(error)))
    , m_error(error)
    , m_detail(std::move(detail))
{
}

} // namespace pq::imageio
