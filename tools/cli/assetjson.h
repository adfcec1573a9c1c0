// Reads the developer harness's asset files: a JSON array of assets, each
// turned into a kit::PlainAsset. Shared by the subcommands that take assets.
//
// One asset: {"uri": text, "date": ISO-8601 text, and optionally
// "location": {"latitude", "longitude", "accuracy"}, "pixel_size": [w, h],
// "burst": text, "screenshot": bool, "panorama": bool, "info": analysis
// record, "camera_model", "city", "country": text, "prefers_as_keeper",
// "source_favorite": bool}. Optional keys may be null; other keys are refused
// so that a misspelt key does not pass unnoticed.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "kit/dedupableasset.h"

namespace pq::cli {

// Input that is not a list of assets. what() is one line naming the problem
// and where it is, e.g. `[2].date: expected an ISO-8601 date, got "noon"`.
class AssetJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The assets of a JSON text, in the text's order.
kit::AssetList readAssets(std::string_view json);

// The assets of a file, "-" being standard input; errors start with the
// file's name.
kit::AssetList readAssetFile(const std::string& path);

} // namespace pq::cli
