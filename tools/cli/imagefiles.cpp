/*
 * Walks a folder recursively and collects the files that count as images, judged by their content
 * and, if the caller asks, by their extension when the content shows nothing. Each entry passes
 * the name checks before its file is opened, so skipped entries cost no read. File system errors
 * are taken as error codes instead of exceptions, and a separate helper turns a file's
 * modification time into fractional seconds.
 */
#include "tools/cli/imagefiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>

#include <QByteArray>
#include <QString>

#include "platform/imageio/contenttype.h"
#include "platform/imageio/imageioerror.h"
#include "sources/folders/folderwalkrules.h"

namespace pq::cli {

namespace fs = std::filesystem;

namespace {

// Goes by the last path component only, so "a/.git" is hidden but "a/.git/config" is not; the walk
// therefore has to stop at the hidden folder itself. The start folder is never tested and may be
// hidden.
bool isHidden(const fs::path& path)
{
    const std::string name = path.filename().string();
    return !name.empty() && name.front() == '.';
}

} // namespace

std::vector<fs::path> imageFilesBelow(const fs::path& folder, ImageFileMatch match, std::size_t* leftOut)
{
    std::vector<fs::path> files;
    std::size_t unrepresentable = 0;
    std::error_code error;
    auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, error);
    // The checks in the body write to the same error, but increment overwrites it before the
    // condition reads it again. Only a failure to open or advance the walk ends the loop, and the
    // files found so far are still returned.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (isHidden(it->path())) {
            if (it->is_directory(error))
                it.disable_recursion_pending();
            continue;
        }
        // A name the rest of the system cannot spell is left out, and said.
        const std::string name = it->path().filename().string();
        if (!sources::isRepresentableName(QByteArray(name.data(), qsizetype(name.size())))) {
            if (it->is_directory(error)) {
                it.disable_recursion_pending();
                // A folder counts once, whatever it holds, because its contents are not visited.
                ++unrepresentable;
            } else if (it->is_regular_file(error)) {
                ++unrepresentable;
            }
            continue;
        }
        if (!it->is_regular_file(error))
            continue;
        std::optional<imageio::ContentType> type;
        try {
            type = imageio::detectContentType(it->path());
        } catch (const imageio::ImageIoException&) {
        }
        // A throw above leaves the type empty, so a damaged "a.jpg" can still count here by its
        // extension.
        if (!type && match == ImageFileMatch::signatureOrExtension)
            type = imageio::contentTypeFromExtension(it->path().extension().string());
        if (type)
            files.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes repeated runs give the same list.
    std::sort(files.begin(), files.end());
    sources::logUnrepresentableNames(QString::fromStdString(folder.string()), unrepresentable);
    if (leftOut)
        *leftOut = unrepresentable;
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
