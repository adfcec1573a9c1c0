// The classification request: a small vocabulary of scene labels, each
// computed from cues that can be measured in the pixels. Private to this
// folder.
//
//   people      faces confirmed by two cascades; stronger with eyes found
//               and with larger faces
//   document    many text-line-shaped edge clusters on a colourless ground
//               (pages, receipts, slides)
//   screenshot  large exactly uniform areas, as only rendered images have,
//               with some text
//   sky         smooth blue in the upper part, reaching the top edge; pale
//               smooth areas count as clouds only beside blue (an overcast
//               sky cannot be told from a pale wall)
//   vegetation  share of saturated green pixels
//   night       a dark frame with a dark upper part; stronger with small
//               bright light sources (cannot tell night from an unlit room)
//
// A confidence is how strongly the label's cue is present, from 0 (absent)
// to below 1; it is not a calibrated probability.
#pragma once

#include <vector>

#include "platform/vision/opencvsupport.h"

namespace pq::vision::detail {

inline constexpr const char* kLabelPeople = "people";
inline constexpr const char* kLabelDocument = "document";
inline constexpr const char* kLabelScreenshot = "screenshot";
inline constexpr const char* kLabelSky = "sky";
inline constexpr const char* kLabelVegetation = "vegetation";
inline constexpr const char* kLabelNight = "night";

// Every label of the vocabulary in the order above, each with its
// confidence. Throws VisionFailure when the face cascades cannot be loaded.
std::vector<ClassificationObservation> classify(const WorkingImage& image, ThreadModels& models);

} // namespace pq::vision::detail
