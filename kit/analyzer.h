// The image analyzer: one image in, its analysis record out, upgrading the
// record the photo already had. Runs the six requests of a vision service
// and merges what they report into the existing record.
//
// Threads: analyze() blocks its thread and keeps no state between calls;
// one analyzer may serve any number of threads at once. Call it off the
// GUI thread.
#pragma once

#include <memory>

#include "kit/imageinfo.h"
#include "platform/vision/bitmap.h"
#include "platform/vision/vision.h"

namespace pq::kit {

class PelloquintarAnalyzer {
public:
    // Analyses with the process's OpenCV vision service.
    PelloquintarAnalyzer();
    explicit PelloquintarAnalyzer(std::shared_ptr<const vision::VisionService> service);

    // Never throws: a request that fails or reports nothing leaves its fields
    // at the existing values (or the empty record's without one).
    ImageInfo analyze(const vision::Bitmap& image, const ImageInfo* existing) const;

private:
    std::shared_ptr<const vision::VisionService> m_service;
};

} // namespace pq::kit
