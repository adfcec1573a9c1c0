// Private to this folder: the seams to Exiv2 and libvips shared by the
// property reader and the decoder. Library exceptions stop here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <exiv2/exiv2.hpp>
#include <vips/vips8>

#include "platform/imageio/contenttype.h"
#include "platform/imageio/imageproperties.h"
#include "platform/imageio/openedfile.h"

namespace pq::imageio::detail {

// Exiv2's reading of the file with its metadata loaded, or nothing when
// Exiv2 cannot read it: `failure` then says why, and `unknownType` whether
// Exiv2 does not know the kind of file at all (rather than finding it damaged).
// The image reads through the file, which must outlive it.
std::unique_ptr<Exiv2::Image> readMetadata(const OpenedFile& file, std::string& failure,
                                           bool* unknownType = nullptr);

// The properties libvips itself knows of an image, for files Exiv2 cannot
// read and for HEIF, whose size libvips reports after the file's transforms.
struct VipsHeader {
    int width = 0;
    int height = 0;
    int orientation = 1;
    std::vector<std::uint8_t> exif; // raw EXIF block, empty without one
};
// Throws ImageIoException (unsupportedFormat without a loader for the type,
// corruptImage when the header cannot be read).
VipsHeader readVipsHeader(const OpenedFile& file, ContentType type);

// Whether libvips reads this type here (loaders are optional modules).
bool hasVipsLoader(ContentType type);

// The whole file, for loaders that only read from memory. Throws
// ImageIoException (unreadableFile).
std::vector<std::uint8_t> readWholeFile(const OpenedFile& file);

// libvips' source over the file's descriptor (a duplicate of it: no second
// open), positioned at the start.
vips::VSource sourceOf(const OpenedFile& file);

// The properties of a file already open (readImageProperties without the
// open).
ImageProperties readProperties(const OpenedFile& file);

// Options every libvips load gets: stop at the first decoding error instead
// of filling the rest of a damaged image with grey.
vips::VOption* loadOptions();

} // namespace pq::imageio::detail
