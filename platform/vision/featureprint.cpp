/*
 * Computes a raw descriptor and finishes it with the model, stopping at the first step that yields
 * nothing.
 */
#include "platform/vision/featureprint.h"

#include "platform/vision/featureprint_descriptor.h"
#include "platform/vision/featureprint_model.h"

namespace pq::vision {

std::optional<std::vector<float>> computeFeaturePrint(const Bitmap& image) {
    const auto& model = featurePrintModel();
    if (!model) return std::nullopt;
    auto descriptor = computeFeatureDescriptor(image);
    if (!descriptor) return std::nullopt;
    // Still yields nothing when the model's lengths don't fit the descriptor or subtracting the
    // mean leaves almost zero.
    return finishFeatureDescriptor(*descriptor, model->mean, model->scale, model->directions, model->factors);
}

} // namespace pq::vision
