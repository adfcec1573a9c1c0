// The kinds of image file the application reads, told from a file's first
// bytes, with the extension deciding only among TIFF-based raw formats.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace pq::imageio {

enum class ContentType {
    jpeg,
    png,
    heif,
    avif,
    tiff,
    webp,
    gif,
    bmp,
    // Camera raw files: shown through their largest embedded preview.
    dng,
    cr2,
    cr3,
    nef,
    arw,
    raf,
    orf,
    rw2,
};

// Bytes of the file's start that the signature test looks at.
inline constexpr std::size_t kSignatureLength = 64;

// The type of a file that starts with `head`; `extension` (with or without
// the dot, any case) tells DNG, NEF and ARW from plain TIFF. Nothing when the
// bytes are no image signature we read, whatever the extension says.
std::optional<ContentType> contentTypeFromSignature(std::span<const std::uint8_t> head, std::string_view extension);

// The type an extension names; a cheap pre-filter for folder walks.
std::optional<ContentType> contentTypeFromExtension(std::string_view extension);

// Reads the file's first bytes. Throws ImageIoException (fileNotFound,
// unreadableFile) when the file cannot be opened as a regular file.
std::optional<ContentType> detectContentType(const std::filesystem::path& file);

// Uniform type identifier, e.g. "public.jpeg".
std::string_view identifier(ContentType type);
std::string_view mimeType(ContentType type);
bool isRawImage(ContentType type);

} // namespace pq::imageio
