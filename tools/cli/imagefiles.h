// The image files below a folder, for the subcommands that take one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace pq::cli {

enum class ImageFileMatch {
    signature,            // the content shows an image format
    signatureOrExtension, // or, for a file too damaged to show one, its extension names one
};

// Image files below the folder, sorted; hidden files and folders are left
// out, as are folders that cannot be read. Files and folders whose names are
// not valid UTF-8 are left out too, counted into `leftOut` and logged, as
// the folder source's walk does.
std::vector<std::filesystem::path> imageFilesBelow(const std::filesystem::path& folder, ImageFileMatch match,
                                                   std::size_t* leftOut = nullptr);

// The file's modification time in seconds since 1970; 0 when it cannot be read.
double modificationTime(const std::filesystem::path& file);

} // namespace pq::cli
