// Private to this folder: one image file opened once, for everything read
// from it (its signature, its metadata through Exiv2, its header and pixels
// through libvips), so that a photo costs one open however many libraries
// look at it. Reads go by offset (pread), so the libraries never share a
// file position.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include <exiv2/exiv2.hpp>

namespace pq::imageio::detail {

class OpenedFile {
public:
    // Throws ImageIoException: fileNotFound when nothing is at the path,
    // unreadableFile when it is no regular file (a pipe is never waited on)
    // or cannot be opened.
    explicit OpenedFile(const std::filesystem::path& file);
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    int descriptor() const { return m_fd; }
    std::uint64_t size() const { return m_size; }

    // Up to buffer.size() bytes from the offset; fewer at the end of the
    // file. Throws ImageIoException (unreadableFile) when the read fails.
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const;
    // Positions the descriptor at the start, for a reader that goes by the
    // descriptor's own position (libvips).
    void rewind() const;
    // Exiv2's view of the file; reads through this file's descriptor.
    Exiv2::BasicIo::AutoPtr exiv2Io() const;

private:
    std::filesystem::path m_path;
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

} // namespace pq::imageio::detail
