/*
 * Turns the model between its byte form and a FeaturePrintModel, and hands out the embedded one.
 * The parser reads front to back with one moving pointer and returns nothing at the first value
 * that fails a check, so a caller gets a whole model or none. The serializer writes the same
 * fields in the same order, so a change to the layout has to be made in both.
 */
#include "platform/vision/featureprint_model.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "platform/vision/featureprint.h"
#include "platform/vision/featureprint_descriptor.h"

namespace pq::vision {
namespace {

constexpr std::uint8_t kEmbeddedModel[] = {
#include "featureprint_model_bytes.inc"
};

constexpr char kMagic[4] = {'P', 'Q', 'F', 'P'};
constexpr std::size_t kHeaderSize = 16;

// Built byte by byte, so neither the host's byte order nor the alignment of p matters: 30 02 00 00
// (hex) reads as 0x230, which is 560.
std::uint32_t readU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

float readF32(const std::uint8_t* p) { return std::bit_cast<float>(readU32(p)); }

void writeU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

} // namespace

std::span<const std::uint8_t> featurePrintModelBytes() { return {kEmbeddedModel, sizeof kEmbeddedModel}; }

// The static is initialised once, even when threads race to the first call, and a failed parse is
// kept as well.
const std::optional<FeaturePrintModel>& featurePrintModel() {
    static const std::optional<FeaturePrintModel> model = [] {
        auto parsed = parseFeaturePrintModel(featurePrintModelBytes());
        // The parser takes any revision and size; the match with this build is checked here.
        if (parsed && (parsed->revision != kFeaturePrintRevision || parsed->mean.size() != kFeaturePrintDimensions))
            parsed.reset();
        return parsed;
    }();
    return model;
}

std::optional<FeaturePrintModel> parseFeaturePrintModel(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, 4) != 0) return std::nullopt;
    FeaturePrintModel model;
    model.revision = readU32(bytes.data() + 4);
    const std::size_t dimensions = readU32(bytes.data() + 8);
    model.scale = readF32(bytes.data() + 12);
    // Checked before the resize, so a false count cannot ask for more memory than the file's own
    // size, and `left` below cannot wrap.
    if (dimensions == 0 || bytes.size() < kHeaderSize + dimensions * 4) return std::nullopt;
    if (!std::isfinite(model.scale) || model.scale <= 0.0f) return std::nullopt;
    const std::uint8_t* p = bytes.data() + kHeaderSize;
    model.mean.resize(dimensions);
    for (float& v : model.mean) {
        v = readF32(p);
        p += 4;
        if (!std::isfinite(v)) return std::nullopt;
    }
    std::size_t left = std::size_t(bytes.data() + bytes.size() - p);
    if (left == 0) return model;
    if (left < 4) return std::nullopt;
    const std::size_t count = readU32(p);
    p += 4;
    left -= 4;
    // Each direction takes one factor and `dimensions` values: 2 directions of 560 need exactly 2
    // * 561 * 4 = 4488 bytes, and trailing bytes are refused.
    if (count == 0 || count > dimensions || left != count * (dimensions + 1) * 4) return std::nullopt;
    model.factors.resize(count);
    for (float& f : model.factors) {
        f = readF32(p);
        p += 4;
        // Written as a negation so that NaN, which fails every comparison, is refused too.
        if (!(f > 0.0f && f <= 1.0f)) return std::nullopt;
    }
    model.directions.resize(count * dimensions);
    for (float& v : model.directions) {
        v = readF32(p);
        p += 4;
        if (!std::isfinite(v)) return std::nullopt;
    }
    return model;
}

// `directions` must hold factors.size() * mean.size() values, or the parser refuses the result;
// without factors, directions are not written.
std::vector<std::uint8_t> serializeFeaturePrintModel(const FeaturePrintModel& model) {
    std::vector<std::uint8_t> out(kMagic, kMagic + 4);
    writeU32(out, std::uint32_t(model.revision));
    writeU32(out, std::uint32_t(model.mean.size()));
    writeU32(out, std::bit_cast<std::uint32_t>(model.scale));
    for (float v : model.mean) writeU32(out, std::bit_cast<std::uint32_t>(v));
    if (!model.factors.empty()) {
        writeU32(out, std::uint32_t(model.factors.size()));
        for (float v : model.factors) writeU32(out, std::bit_cast<std::uint32_t>(v));
        for (float v : model.directions) writeU32(out, std::bit_cast<std::uint32_t>(v));
    }
    return out;
}

} // namespace pq::vision
