// The one error type of image decoding and property reading. Library errors
// (libvips, Exiv2) are translated into it and never leave this folder.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace pq::imageio {

enum class ImageIoError {
    fileNotFound,
    unreadableFile,
    unsupportedFormat,
    corruptImage,
    noEmbeddedPreview,
    imageTooLarge,
};

// The user message of each case.
std::string_view message(ImageIoError error);

class ImageIoException : public std::runtime_error {
public:
    // what() is the case's message; detail carries the library's own words
    // (for logs, never shown as is).
    explicit ImageIoException(ImageIoError error, std::string detail = {});

    ImageIoError error() const { return m_error; }
    const std::string& detail() const { return m_detail; }

private:
    ImageIoError m_error;
    std::string m_detail;
};

} // namespace pq::imageio
