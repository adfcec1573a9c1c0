// The analysis record of one image and the feature distance between two
// records. The JSON form is stored per photo by the catalog and the caches.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pq::kit {

struct Rect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    bool operator==(const Rect&) const = default;

    // Smallest rectangle holding both.
    Rect united(const Rect& other) const;
};

// Raised when a stored record cannot be read or written.
class ImageInfoJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ImageInfo {
    static constexpr std::int64_t currentAnalysisVersion = 2;

    double qualityScore = 0.0;
    std::vector<Rect> faceRects;
    bool isHidden = false;
    std::optional<bool> isFavorite;
    std::optional<double> aestheticsScore;
    std::optional<bool> isUtility;
    // Packed little-endian float32 components.
    std::optional<std::vector<std::uint8_t>> featurePrint;
    std::optional<std::int64_t> featurePrintRevision;
    std::optional<Rect> salientRect;
    std::optional<double> faceCaptureQuality;
    std::optional<std::vector<std::string>> sceneLabels;
    std::optional<std::int64_t> analysisVersion;

    // Throws ImageInfoJsonError on a non-finite float.
    nlohmann::json toJson() const;
    // Throws ImageInfoJsonError on a missing or ill-typed required key or an
    // ill-typed optional key; never yields a partial record.
    static ImageInfo fromJson(const nlohmann::json& object);

    // Euclidean distance of two prints of the same revision; nothing when the
    // two cannot be compared. Allocates nothing.
    static std::optional<double> featurePrintDistance(const ImageInfo* a, const ImageInfo* b);
};

// Packs float components into the stored byte form.
std::vector<std::uint8_t> packFeaturePrint(const float* values, std::size_t count);
std::vector<float> unpackFeaturePrint(const std::vector<std::uint8_t>& bytes);

std::string base64Encode(const std::vector<std::uint8_t>& bytes);
// Standard alphabet with padding; nothing on malformed text.
std::optional<std::vector<std::uint8_t>> base64Decode(const std::string& text);

} // namespace pq::kit
