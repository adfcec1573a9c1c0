// Our own global image descriptor, compared by Euclidean distance: centred,
// unit length times a calibrated scale, so that re-takes of one shot sit far
// below unrelated photos.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/vision/bitmap.h"

namespace pq::vision {

// Revision of the analysis the print comes from; prints of other revisions
// are never compared, and a record with one is analysed again. 1002: the
// aesthetics score judges focus at full size. 1003: the layout of each block
// is balanced, so panned and re-exposed burst frames stay close; the focus
// is an edge width against the image's size, measured where the detail is.
// 1004: the aesthetics score weighs focus and exposure only, the focus
// without the noise's share of the gradient. 1005: narrower cells, so crops
// and close-ups of a scene stand further from its burst frames. 1006: the
// print is shrunk along the directions in which frames of one burst differ
// most, so bursts that drift or re-meter hold together. 1007: the focus
// takes out the noise a gradient carries along an edge by the power it
// carries across it, so a noisier frame no longer reads as crisper. 1008:
// half that power, so a blur that takes texture along an edge away shows.
// 1009: the rest of the noise's power is taken out by its estimate, so a
// noisier frame reads no crisper. 1010: the estimate allows for noise spread
// over neighbouring pixels, as a camera's is, so its grain reads no crisper.
inline constexpr std::int64_t kFeaturePrintRevision = 1010;

// Components of the print, or nothing for an image without content (uniform,
// black, empty).
std::optional<std::vector<float>> computeFeaturePrint(const Bitmap& image);

} // namespace pq::vision
