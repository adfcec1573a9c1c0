/*
 * Reads a whole file, or standard input for "-", into a string, and reports open, stat and read
 * failures as a std::runtime_error that starts with the source's name. A path is opened first and
 * checked through its descriptor, so the file checked is the file read. Both routes share one read
 * loop, which enforces the size limit itself.
 */
#include "tools/cli/envelopefile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/atomicfile.h"

namespace pq::cli {

namespace {

const std::string kTooLarge = "larger than 256 MiB";
// Breaks the build if the limit changes while the message above still says 256.
static_assert(platform::kMaximumReadSize == 256LL * 1024 * 1024);

// Reads the descriptor to its end, refusing more than the limit.
std::string readAll(int fd, const std::string& name)
{
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(name + ": " + std::strerror(errno));
        }
        if (n == 0)
            return text;
        // Tested before appending, so exactly 256 MiB still passes. Standard input has no earlier
        // size check, and a file can grow after its own.
        if (static_cast<qint64>(text.size()) + n > platform::kMaximumReadSize)
            throw std::runtime_error(name + ": " + kTooLarge);
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace

std::string readWholeFile(const std::string& path)
{
    if (path == "-")
        return readAll(STDIN_FILENO, "standard input");
    // Non-blocking, so that opening a FIFO cannot wait for a writer; the
    // check below refuses it anyway.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error(path + ": " + std::strerror(errno));
    struct stat info {};
    std::string problem;
    if (::fstat(fd, &info) != 0)
        problem = std::strerror(errno);
    else if (S_ISDIR(info.st_mode))
        problem = std::strerror(EISDIR);
    else if (!S_ISREG(info.st_mode))
        problem = "not a regular file";
    else if (info.st_size > platform::kMaximumReadSize)
        problem = kTooLarge;
    if (problem.empty()) {
        try {
            std::string text = readAll(fd, path);
            ::close(fd);
            return text;
        } catch (...) {
            ::close(fd);
            // readAll leaves the descriptor open when it throws, hence the close before passing
            // the error on.
            throw;
        }
    }
    ::close(fd);
    throw std::runtime_error(path + ": " + problem);
}

} // namespace pq::cli
