#include "tools/cli/imagefiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/imageio/contenttype.h"
#include "platform/imageio/imageioerror.h"

namespace pq::cli {

namespace fs = std::filesystem;

namespace {

bool isHidden(const fs::path& path)
{
    const std::string name = path.filename().string();
    return !name.empty() && name.front() == '.';
}

} // namespace

std::vector<fs::path> imageFilesBelow(const fs::path& folder, ImageFileMatch match)
{
    std::vector<fs::path> files;
    std::error_code error;
    auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (isHidden(it->path())) {
            if (it->is_directory(error))
                it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(error))
            continue;
        std::optional<imageio::ContentType> type;
        try {
            type = imageio::detectContentType(it->path());
        } catch (const imageio::ImageIoException&) {
        }
        if (!type && match == ImageFileMatch::signatureOrExtension)
            type = imageio::contentTypeFromExtension(it->path().extension().string());
        if (type)
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

double modificationTime(const fs::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return 0.0;
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
}

} // namespace pq::cli
