#include "kit/analyzer.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace pq::kit {

namespace {

constexpr float kSceneLabelConfidence = 0.3f;
constexpr std::size_t kMaxSceneLabels = 3;

// Runs one request; an exception counts as a failed request and an error
// as no results.
template <class Observation, class Request>
std::optional<std::vector<Observation>> results(Request&& request) noexcept
{
    try {
        vision::RequestResult<Observation> result = request();
        return std::move(result.results);
    } catch (...) {
        return std::nullopt;
    }
}

bool isFinite(const vision::NormalizedRect& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

Rect toRect(const vision::NormalizedRect& r)
{
    return Rect{r.x, r.y, r.width, r.height};
}

} // namespace

PelloquintarAnalyzer::PelloquintarAnalyzer()
    : m_service(vision::openCvVisionService())
{
}

PelloquintarAnalyzer::PelloquintarAnalyzer(std::shared_ptr<const vision::VisionService> service)
    : m_service(std::move(service))
{
}

ImageInfo PelloquintarAnalyzer::analyze(const vision::Bitmap& image, const ImageInfo* existing) const
{
    ImageInfo info = existing ? *existing : ImageInfo{};
    info.analysisVersion = ImageInfo::currentAnalysisVersion;
    if (!m_service)
        return info;
    const vision::VisionService& service = *m_service;

    // 1. Feature print: the print and its revision come together or not at all.
    if (auto prints = results<vision::FeaturePrintObservation>([&] { return service.generateFeaturePrint(image); });
        prints && !prints->empty()) {
        info.featurePrint = std::move(prints->front().data);
        info.featurePrintRevision = prints->front().requestRevision;
    }

    // 2. Aesthetics, where the service offers it. A score that is not a
    // number could never be stored, so it counts as no result.
    bool aestheticsAvailable = false;
    try {
        aestheticsAvailable = service.aestheticsAvailable();
    } catch (...) {
    }
    if (aestheticsAvailable) {
        if (auto scores = results<vision::AestheticsObservation>([&] { return service.calculateAestheticsScores(image); });
            scores && !scores->empty() && std::isfinite(scores->front().overallScore)) {
            info.aestheticsScore = static_cast<double>(scores->front().overallScore);
            info.isUtility = scores->front().isUtility;
        }
    }

    // 3. Saliency: the union of the first observation's salient objects.
    if (auto saliency = results<vision::SaliencyObservation>([&] { return service.generateAttentionSaliency(image); });
        saliency && !saliency->empty()) {
        const auto& objects = saliency->front().salientObjects;
        if (objects && !objects->empty()
            && std::all_of(objects->begin(), objects->end(), [](const auto& o) { return isFinite(o.boundingBox); })) {
            Rect united = toRect(objects->front().boundingBox);
            for (std::size_t i = 1; i < objects->size(); ++i)
                united = united.united(toRect((*objects)[i].boundingBox));
            info.salientRect = united;
        }
    }

    // 4. Face rectangles, only while the record has none: present results
    // replace the list even when they hold no face.
    if (info.faceRects.empty()) {
        if (auto faces = results<vision::FaceObservation>([&] { return service.detectFaceRectangles(image); });
            faces && std::all_of(faces->begin(), faces->end(), [](const auto& f) { return isFinite(f.boundingBox); })) {
            std::vector<Rect> rects;
            rects.reserve(faces->size());
            for (const vision::FaceObservation& face : *faces)
                rects.push_back(toRect(face.boundingBox));
            info.faceRects = std::move(rects);
        }
    }

    // 5. Face capture quality: the best quality among the faces that have one.
    if (auto faces = results<vision::FaceObservation>([&] { return service.detectFaceCaptureQuality(image); })) {
        std::optional<float> best;
        for (const vision::FaceObservation& face : *faces)
            if (face.faceCaptureQuality && std::isfinite(*face.faceCaptureQuality) && (!best || *face.faceCaptureQuality > *best))
                best = face.faceCaptureQuality;
        if (best)
            info.faceCaptureQuality = static_cast<double>(*best);
    }

    // 6. Scene labels: at most three at confidence 0.3 or more, the most
    // confident first, ties in result order.
    if (auto labels = results<vision::ClassificationObservation>([&] { return service.classifyImage(image); })) {
        std::vector<const vision::ClassificationObservation*> kept;
        for (const vision::ClassificationObservation& label : *labels)
            if (label.confidence >= kSceneLabelConfidence)
                kept.push_back(&label);
        std::stable_sort(kept.begin(), kept.end(), [](const auto* a, const auto* b) { return a->confidence > b->confidence; });
        if (!kept.empty()) {
            std::vector<std::string> identifiers;
            for (std::size_t i = 0; i < kept.size() && i < kMaxSceneLabels; ++i)
                identifiers.push_back(kept[i]->identifier);
            info.sceneLabels = std::move(identifiers);
        }
    }

    return info;
}

} // namespace pq::kit
