// The fitted model that finishes a raw descriptor into a feature print: the
// mean it is centred on, the directions along which frames of one burst
// differ most (their share of the print is shrunk) and the scale applied
// after it is brought to unit length. The model file is fitted by the
// calibration tool and embedded in the library at build time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pq::vision {

struct FeaturePrintModel {
    std::int64_t revision = 0;
    float scale = 1.0f;
    std::vector<float> mean;
    // Orthonormal, mean.size() values each, one after another; a print keeps
    // factors[k] of its component along direction k.
    std::vector<float> directions;
    std::vector<float> factors;
};

// The model file as embedded in the library.
std::span<const std::uint8_t> featurePrintModelBytes();

// The embedded model, parsed once; nothing when the embedded file is unusable
// for the current revision and size, and then no prints are made.
const std::optional<FeaturePrintModel>& featurePrintModel();

// File form: "PQFP", revision (uint32), dimensions (uint32), scale (float32),
// then the mean (float32 each); then, when there are directions, their count
// (uint32), the factors and the directions (float32 each); all little-endian.
std::optional<FeaturePrintModel> parseFeaturePrintModel(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> serializeFeaturePrintModel(const FeaturePrintModel& model);

} // namespace pq::vision
