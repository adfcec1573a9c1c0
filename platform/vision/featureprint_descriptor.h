// The raw global descriptor behind the feature print, before centring and
// scaling: texture, edge and colour blocks pooled on a soft 4x4 grid. The
// calibration tool fits the model on these raw vectors; computeFeaturePrint
// finishes them with the model. Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "platform/vision/bitmap.h"

namespace pq::vision {

inline constexpr std::size_t kFeaturePrintDimensions = 560;

// The raw descriptor (kFeaturePrintDimensions values, unit length), or
// nothing for an image without content.
std::optional<std::vector<float>> computeFeatureDescriptor(const Bitmap& image);

// Centres a raw descriptor on `mean`, brings it to unit length, keeps
// factors[k] of its component along each of the orthonormal `directions`
// (descriptor.size() values each) and multiplies by `scale`. Nothing when the
// centred vector has no length to speak of.
std::optional<std::vector<float>> finishFeatureDescriptor(std::span<const float> descriptor,
                                                          std::span<const float> mean, float scale,
                                                          std::span<const float> directions = {},
                                                          std::span<const float> factors = {});

} // namespace pq::vision
