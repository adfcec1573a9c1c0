/*
 * Opens a regular file once and serves reads by offset from its descriptor, to Exiv2 through an
 * adapter and to other code through readAt(). Such reads leave the descriptor's own position
 * alone; rewind() is for readers that depend on that position. The adapter has its own position,
 * read window and mapping but borrows the descriptor, so the OpenedFile must outlive every adapter
 * made from it.
 */
#include "platform/imageio/openedfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/imageio/imageioerror.h"

namespace pq::imageio::detail {

namespace {

// Exiv2's reading of a file that is already open: by offset from the
// descriptor, through a small window so that byte-by-byte marker scans do
// not cost a system call each. Read-only; mmap() maps the file as Exiv2's
// own file reader does (TIFF-based formats parse from a mapping).
class DescriptorIo final : public Exiv2::BasicIo {
public:
    DescriptorIo(const OpenedFile& file) : m_file(file) {}
    ~DescriptorIo() override { munmap(); }

    int open() override
    {
        m_position = 0;
        m_eof = false;
        return 0;
    }
    int close() override
    {
        // The descriptor belongs to OpenedFile and stays open, so closing drops just the mapping
        // and reads still work afterwards.
        munmap();
        return 0;
    }
    long write(const Exiv2::byte*, long) override { return 0; }
    long write(Exiv2::BasicIo&) override { return 0; }
    int putb(Exiv2::byte) override { return EOF; }
    void transfer(Exiv2::BasicIo&) override { throw Exiv2::Error(Exiv2::kerErrorMessage, "read-only image source"); }

    Exiv2::DataBuf read(long count) override
    {
        Exiv2::DataBuf buffer(std::max(count, 0L));
        const long got = read(buffer.pData_, count);
        buffer.size_ = got;
        return buffer;
    }

    // Each round copies from the window, reads a large remainder straight into out, or refills the
    // window and goes round again. With an empty window, a one-byte read fetches up to 4096 bytes
    // and the following small reads come from memory, while a 5000-byte read bypasses the window.
    long read(Exiv2::byte* out, long count) override
    {
        if (count <= 0)
            return 0;
        long total = 0;
        try {
            while (total < count) {
                const std::uint64_t at = m_position;
                if (at >= m_windowStart && at < m_windowStart + m_window.size()) {
                    const std::size_t offset = std::size_t(at - m_windowStart);
                    const std::size_t n = std::min<std::size_t>(m_window.size() - offset, std::size_t(count - total));
                    std::memcpy(out + total, m_window.data() + offset, n);
                    total += long(n);
                    m_position += n;
                    continue;
                }
                const std::size_t wanted = std::size_t(count - total);
                if (wanted >= kWindow) {
                    const std::size_t n = m_file.readAt(at, std::span(out + total, wanted));
                    total += long(n);
                    m_position += n;
                    if (n < wanted)
                        break;
                    continue;
                }
                m_window.resize(kWindow);
                const std::size_t n = m_file.readAt(at, std::span(m_window.data(), kWindow));
                // Cut to what was read, so the window does not claim bytes beyond the end of the
                // file.
                m_window.resize(n);
                m_windowStart = at;
                if (n == 0)
                    break;
            }
        } catch (const std::exception&) {
            // The failure is kept for error() instead of being thrown on; bytes copied before it
            // still count in the result.
            m_error = true;
        }
        if (total < count)
            m_eof = true;
        return total;
    }

    int getb() override
    {
        Exiv2::byte b = 0;
        return read(&b, 1) == 1 ? int(b) : EOF;
    }

    int seek(long offset, Position from) override
    {
        long long target = offset;
        if (from == cur)
            target += (long long)m_position;
        else if (from == end)
            target += (long long)m_file.size();
        if (target < 0)
            return 1;
        m_eof = false;
        // The end itself is a valid position; anything beyond is refused and the position stays
        // unchanged. In a 100-byte file, -4 from the end goes to 96, while 101 from the start
        // fails.
        if (std::uint64_t(target) > m_file.size()) {
            m_eof = true;
            return 1;
        }
        m_position = std::uint64_t(target);
        return 0;
    }

    Exiv2::byte* mmap(bool isWriteable) override
    {
        if (isWriteable)
            throw Exiv2::Error(Exiv2::kerErrorMessage, "read-only image source");
        if (m_mapping)
            return static_cast<Exiv2::byte*>(m_mapping);
        // The system call rejects a mapping of length zero, so an empty file gives null instead of
        // an error.
        if (m_file.size() == 0)
            return nullptr;
        void* mapped = ::mmap(nullptr, m_file.size(), PROT_READ, MAP_PRIVATE, m_file.descriptor(), 0);
        if (mapped == MAP_FAILED)
            throw Exiv2::Error(Exiv2::kerCallFailed, m_file.path().string(), std::strerror(errno), "mmap");
        m_mapping = mapped;
        return static_cast<Exiv2::byte*>(m_mapping);
    }

    int munmap() override
    {
        if (m_mapping) {
            ::munmap(m_mapping, m_file.size());
            // Cleared so that close() followed by the destructor does not unmap the same range
            // twice.
            m_mapping = nullptr;
        }
        return 0;
    }

    long tell() const override { return long(m_position); }
    size_t size() const override { return size_t(m_file.size()); }
    bool isopen() const override { return true; }
    int error() const override { return m_error ? 1 : 0; }
    bool eof() const override { return m_eof; }
    std::string path() const override { return m_file.path().string(); }

private:
    static constexpr std::size_t kWindow = 4096;

    const OpenedFile& m_file;
    std::uint64_t m_position = 0;
    bool m_eof = false;
    bool m_error = false;
    std::vector<std::uint8_t> m_window;
    std::uint64_t m_windowStart = 0;
    void* m_mapping = nullptr;
};

} // namespace

OpenedFile::OpenedFile(const std::filesystem::path& file) : m_path(file)
{
    // Not blocking: a pipe at the path must not hold the reader.
    m_fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) {
        // ENOTDIR means that a parent in the path is not a directory, so nothing can be at the
        // path either.
        if (errno == ENOENT || errno == ENOTDIR)
            throw ImageIoException(ImageIoError::fileNotFound, file.string());
        throw ImageIoException(ImageIoError::unreadableFile, file.string() + ": cannot be opened");
    }
    struct stat info {};
    // Checking the descriptor, not the path, tests the very file that was opened. The destructor
    // does not run when a constructor throws, hence the close here.
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        throw ImageIoException(ImageIoError::unreadableFile, file.string() + ": not a regular file");
    }
    m_size = std::uint64_t(info.st_size);
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
}

OpenedFile::~OpenedFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::size_t OpenedFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) const
{
    std::size_t total = 0;
    while (total < buffer.size()) {
        // pread() may deliver less than asked, so the loop goes on until the buffer is full or a
        // zero marks the end; a call interrupted by a signal is repeated.
        const ssize_t n = ::pread(m_fd, buffer.data() + total, buffer.size() - total, off_t(offset + total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw ImageIoException(ImageIoError::unreadableFile, m_path.string() + ": read failed");
        }
        if (n == 0)
            break;
        total += std::size_t(n);
    }
    return total;
}

void OpenedFile::rewind() const
{
    ::lseek(m_fd, 0, SEEK_SET);
}

// Every call gives a fresh adapter with its own position, so separate readers do not move each
// other's.
Exiv2::BasicIo::AutoPtr OpenedFile::exiv2Io() const
{
    return Exiv2::BasicIo::AutoPtr(new DescriptorIo(*this));
}

} // namespace pq::imageio::detail
