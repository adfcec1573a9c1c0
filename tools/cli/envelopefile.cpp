#include "tools/cli/envelopefile.h"

#include <cerrno>
#include <cstring>

namespace pq::cli {

std::string readWholeFile(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        throw std::runtime_error(path + ": " + std::strerror(errno));
    std::string text;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    const bool failed = std::ferror(file);
    const int error = errno;
    std::fclose(file);
    if (failed)
        throw std::runtime_error(path + ": " + std::strerror(error));
    return text;
}

} // namespace pq::cli
