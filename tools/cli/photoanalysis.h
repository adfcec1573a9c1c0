// Shared by the harness's photo commands: one file read, decoded at the
// analysis size and analysed, and a loop that spreads work over all cores.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "kit/analyzer.h"
#include "kit/imageinfo.h"
#include "platform/imageio/imageproperties.h"

namespace pq::cli {

// Long side of the images the analysis sees.
inline constexpr int kAnalysisPixelSize = 512;

struct AnalysedPhoto {
    std::optional<imageio::ImageProperties> properties;
    std::optional<kit::ImageInfo> info;
    std::string error; // the user message when reading or decoding failed
};

// Never throws for a bad file: its error is in the result.
AnalysedPhoto analysePhoto(const kit::PelloquintarAnalyzer& analyzer, const std::filesystem::path& file);

// Calls work(i) for every i below count, on one thread per core (fewer when
// there is less work), and returns when all are done. `work` must not throw.
void forEachOnAllCores(std::size_t count, const std::function<void(std::size_t)>& work);

} // namespace pq::cli
